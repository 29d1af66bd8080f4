// An address from the API that is no IP address or host name never reaches ssh or
// ssh-keygen: the real binary against the sandbox serving a server whose address carries a
// command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "e2e/harness.h"

namespace cvn::e2e {
namespace {

using Json = nlohmann::json;

class HostileAddress : public ::testing::Test {
 protected:
  HostileAddress()
      : address("$(touch " + home.path() + "/pwned) -oProxyCommand=x"), sandbox(data()) {
    home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
    // Records its arguments; run through a shell by mistake, the address would leave "pwned".
    program = home.path() + "/fake-ssh";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << home.path()
                           << "/ssh-args'\n";
    ::chmod(program.c_str(), 0755);
  }

  // The sandbox's fixtures with web1.acme.co.nz's addresses replaced by `address`.
  std::vector<std::string> data() {
    const std::string dir = home.path() + "/data";
    std::filesystem::copy(std::string(CVN_SOURCE_DIR) + "/sandbox/data", dir);
    const std::string path = dir + "/servers.json";
    Json doc = Json::parse(std::ifstream(path));
    for (Json& s : doc["return"]["data"]) {
      if (s["name"] != "web1.acme.co.nz") continue;
      s["primary_ip"] = address;
      for (Json& ip : s["ips"]) ip["ip_addr"] = address;
    }
    std::ofstream(path, std::ios::trunc) << doc.dump();
    return {"--data", dir};
  }

  ScriptResult script(const std::vector<std::string>& args) {
    return runScript(home.path(), args,
                     {{"CVN_SSH_PROGRAM", program}, {"CVN_SSH_KEYGEN_PROGRAM", program}});
  }

  TempHome home;
  std::string address;
  Sandbox sandbox;
  std::string program;
};

TEST_F(HostileAddress, IsRefusedAndNothingRuns) {
  const std::string refusal =
      "ERROR: refusing to connect to \"" + address + "\": not an IP address or host name\n";
  for (const char* scriptMode : {"0", "1"}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"server", "web1.acme.co.nz", "ssh"},
          std::vector<std::string>{"server", "web1.acme.co.nz", "ssh", "known-hosts"}}) {
      SCOPED_TRACE(args.back() + " SCRIPT=" + scriptMode);
      ScriptResult r = runScript(home.path(), args,
                                 {{"SCRIPT", scriptMode},
                                  {"CVN_SSH_PROGRAM", program},
                                  {"CVN_SSH_KEYGEN_PROGRAM", program}});
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_NE(r.err.find(refusal), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "") << r.out;
      EXPECT_FALSE(std::filesystem::exists(home.path() + "/ssh-args"));
      EXPECT_FALSE(std::filesystem::exists(home.path() + "/pwned"));
    }
  }
  // Another server's address still reaches ssh.
  ScriptResult r = script({"server", "db1.acme.co.nz", "ssh"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(std::filesystem::exists(home.path() + "/ssh-args"));
}

}  // namespace
}  // namespace cvn::e2e
