// The demo's pieces: `env add` through the sandbox's stand-in for ssh, which answers the
// instance console's reseller commands by creating a key the sandbox accepts.
#include <gtest/gtest.h>

#include <string>

#include "api/http.h"
#include "e2e/harness.h"

namespace cvn::e2e {
namespace {

const std::string kStandIn = std::string(CVN_SOURCE_DIR) + "/sandbox/remote-console";

// The value of `key` under the environment `env` of a configuration file.
std::string keyOf(const std::string& config, const std::string& env) {
  size_t at = config.find("  " + env + ":");
  if (at == std::string::npos) return "";
  size_t key = config.find("api-key: ", at);
  if (key == std::string::npos) return "";
  key += 9;
  return config.substr(key, config.find('\n', key) - key);
}

TEST(Demo, EnvAddCreatesAKeyTheSandboxAccepts) {
  Sandbox sandbox;
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  Pty pty(home.path(), {{"CVN_SSH_PROGRAM", kStandIn}, {"CVN_SANDBOX_URL", sandbox.url()}});
  ASSERT_TRUE(pty.waitFor("Type `help` for commands.")) << pty.output();
  pty.send("env add\r");
  for (const char* answer : {"dev", "dev.sandbox.test", "5"}) {
    ASSERT_TRUE(pty.waitFor(": \033[0m")) << pty.output();
    pty.markAfter(": \033[0m");
    pty.send(std::string(answer) + "\r");
  }
  ASSERT_TRUE(pty.waitFor("[y/n] ")) << pty.output();
  pty.mark();
  pty.send("y\r");
  // Back at the prompt with nothing reported as failed.
  ASSERT_TRUE(pty.waitFor(">\033[0m ")) << pty.sinceMark();
  EXPECT_EQ(pty.sinceMark().find("Error"), std::string::npos) << pty.sinceMark();
  pty.send("quit\r");
  EXPECT_EQ(pty.waitExit(), 0);

  std::string config = home.readFile(".cvn-console/config.yml");
  EXPECT_NE(config.find("url: https://dev.sandbox.test"), std::string::npos) << config;
  std::string key = keyOf(config, "dev");
  ASSERT_EQ(key.size(), 32u) << config;

  auto ask = [&](const std::string& apiKey) {
    return api::http::get(sandbox.url() + "/1.1/api/get_info.json?apikey=" + apiKey, 5s, nullptr);
  };
  auto accepted = ask(key);
  EXPECT_EQ(accepted.status, 200) << accepted.body;
  EXPECT_EQ(ask("0123456789abcdef0123456789abcdef").status, 401);
}

}  // namespace
}  // namespace cvn::e2e
