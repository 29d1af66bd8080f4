// The server command of the real binary against the sandbox, in script mode.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/harness.h"

namespace cvn::e2e {
namespace {

class ServerScript : public ::testing::Test {
 protected:
  ServerScript() { home.writeDefaultConfig(sandbox.url(), Sandbox::kKey); }

  ScriptResult script(const std::vector<std::string>& args) {
    return runScript(home.path(), args, {{"SCRIPT", "1"}});
  }

  Sandbox sandbox;
  TempHome home;
};

TEST_F(ServerScript, PrimaryAddressAloneForScripts) {
  ScriptResult r = script({"server", "cldcon1.acme.co.nz", "ip"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "203.0.113.20\n");
}

TEST_F(ServerScript, DetailViewIsOneJsonLine) {
  ScriptResult r = script({"server", "cldcon1.acme.co.nz"});
  EXPECT_EQ(r.status, 0);
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
  auto json = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << r.out;
  EXPECT_EQ(json.value("name", ""), "cldcon1.acme.co.nz") << r.out;
}

TEST_F(ServerScript, UnknownServerPrintsNothingOnStandardOutput) {
  ScriptResult r = script({"server", "nosuch.example", "ip"});
  EXPECT_EQ(r.out, "");
}

TEST_F(ServerScript, ChildrenOfAHypervisorAfterPriming) {
  // Script mode does not prime: a refresh fills the server list the children come from.
  ASSERT_EQ(script({"cache", "refresh"}).status, 0);
  ScriptResult r = script({"server", "hv04.akl.corvane.net", "children"});
  auto json = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(json.is_array()) << r.out;
  EXPECT_EQ(json.size(), 12u) << r.out;
}

}  // namespace
}  // namespace cvn::e2e
