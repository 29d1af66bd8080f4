// What a script sees: for each command line and the world it runs in, the exit status,
// standard output and standard error of the real binary in script mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "api/test_server.h"
#include "e2e/harness.h"

namespace cvn::e2e {
namespace {

// The worlds a line can run in.
enum class World {
  Sandbox,          // the sandbox with its fixtures
  ApiDown,          // nothing listens at the API's address
  ServerFails,      // get_server answers HTTP 500
  ServerRateLimit,  // every API request is refused as rate-limited
  ServerMalformed,  // get_server answers a body that does not decode
  HugeNumbers,      // every request, the start-up key request included, is answered with an
                    // envelope holding numbers too large for a double
};

struct Row {
  std::string name;
  World world;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // SCRIPT, ENV, ...
  int status;
  // Standard output: exactly this, unless `json` asks for one line of JSON instead.
  std::string out;
  bool json = false;
  // Text standard error must hold (empty: anything); text neither stream may hold.
  std::string errHolds;
  std::string neverShown;
};

const std::map<std::string, std::string> kScript = {{"SCRIPT", "1"}};

std::vector<Row> rows() {
  const std::map<std::string, std::string> text;
  return {
      // Not found.
      {"UnknownServer", World::Sandbox, {"server", "nosuch.example"}, kScript, 1, ""},
      {"UnknownServerAddress", World::Sandbox, {"server", "nosuch.example", "ip"}, kScript, 1, ""},
      {"UnknownClientShow", World::Sandbox, {"client", "nosuchname", "show"}, kScript, 1, ""},
      {"UnknownClientText",
       World::Sandbox,
       {"client", "nosuchname", "show"},
       text,
       1,
       "",
       false,
       "Client not found",
       "Postal"},
      {"UnknownZone", World::Sandbox, {"dns", "nosuch.co.nz", "show"}, kScript, 1, ""},
      {"NetworkNotInVlan",
       World::Sandbox,
       {"ip", "vlan", "100", "network", "10.0.0.0/8"},
       text,
       1,
       "Network Not Found\n"},
      {"NoSuchContainer",
       World::Sandbox,
       {"server", "cldcon1.acme.co.nz", "containers", "name", "nope"},
       text,
       1,
       "",
       false,
       "Container not found"},
      {"ClientWordThatIsNoId", World::Sandbox, {"client", "acme2"}, kScript, 1, ""},
      // Lines nothing takes.
      {"MistypedSubCommand",
       World::Sandbox,
       {"server", "web1.acme.co.nz", "rebot"},
       kScript,
       2,
       "",
       false,
       "server <name> reboot"},
      {"UnknownCommand", World::Sandbox, {"nosuch"}, kScript, 2, "command not found: \"nosuch\"\n"},
      // The current environment must exist.
      {"UnknownEnvironment",
       World::Sandbox,
       {"server", "web1.acme.co.nz", "ip"},
       {{"SCRIPT", "1"}, {"ENV", "nope"}},
       1,
       "",
       false,
       "nope"},
      // The API cannot be reached.
      {"ApiDownUnknownServer", World::ApiDown, {"server", "nosuch.example"}, kScript, 1, ""},
      {"ApiDownCacheRefresh",
       World::ApiDown,
       {"cache", "refresh"},
       kScript,
       1,
       "\033[38;5;202m> \033[96mCache\033[0m: Refreshing cache\n"
       "\033[38;5;202m> \033[96mCache\033[0m: Failed\n",
       false,
       "",
       "Complete"},
      // No record, no request in its name: never every client's stacks.
      {"ServerFailsContainers",
       World::ServerFails,
       {"server", "cldcon1.acme.co.nz", "containers"},
       kScript,
       1,
       ""},
      {"RateLimitedContainers",
       World::ServerRateLimit,
       {"server", "cldcon1.acme.co.nz", "containers"},
       kScript,
       1,
       ""},
      {"MalformedContainers",
       World::ServerMalformed,
       {"server", "cldcon1.acme.co.nz", "containers"},
       kScript,
       1,
       ""},
      // Views that are for machines print one line of JSON.
      {"ClientServersJson",
       World::Sandbox,
       {"client", "100231", "list", "servers"},
       kScript,
       0,
       "",
       true},
      {"ClientZonesJson",
       World::Sandbox,
       {"client", "100231", "list", "dns"},
       kScript,
       0,
       "",
       true},
      {"ClientDomainsJson",
       World::Sandbox,
       {"client", "100231", "list", "srs"},
       kScript,
       0,
       "",
       true},
      {"ClientSubAccountsJson",
       World::Sandbox,
       {"client", "100231", "list", "sub-accounts"},
       kScript,
       0,
       "",
       true},
      {"ClientContactsJson",
       World::Sandbox,
       {"client", "100231", "list", "contacts"},
       kScript,
       0,
       "",
       true},
      {"EnvListJson", World::Sandbox, {"env", "list"}, kScript, 0, "", true, "", "sandbox-key"},
      {"CacheSizeJson", World::Sandbox, {"cache", "size"}, kScript, 0, "", true},
      {"VersionJson", World::Sandbox, {"version"}, kScript, 0, "", true},
      // Numbers no double holds: the replies are failures with words, never the end of the
      // process; a line that needs no reply still works.
      {"HugeNumbersVersion", World::HugeNumbers, {"version"}, kScript, 0, "", true},
      {"HugeNumbersVersionText",
       World::HugeNumbers,
       {"version"},
       text,
       0,
       "\033[33mCorvane Console\033[90m / written by Corvane Platform Team "
       "<platform@corvane.net>\033[0m\n\n\033[38;5;107mInstalled Version: \033[0m2.9\n"
       "\033[32mServer Version: \033[0mUnknown (Unable to get latest version information from "
       "server).\n",
       false,
       "",
       "terminate"},
      {"HugeNumbersServer",
       World::HugeNumbers,
       {"server", "web1.acme.co.nz"},
       text,
       1,
       "",
       false,
       "ERROR: json: number 1e400 is out of range"},
      {"HugeNumbersClient",
       World::HugeNumbers,
       {"client", "100231", "show"},
       kScript,
       1,
       "",
       false,
       "ERROR: json: number 1e400 is out of range\n"},
      {"HugeNumbersClientServers",
       World::HugeNumbers,
       {"client", "100231", "list", "servers"},
       kScript,
       1,
       ""},
      {"HugeNumbersZone",
       World::HugeNumbers,
       {"dns", "acme.co.nz"},
       text,
       1,
       "",
       false,
       "ERROR[Unable to list DNS zones]:\033[0m json: number 1e400 is out of range"},
      {"HugeNumbersWhois",
       World::HugeNumbers,
       {"srs", "acme.co.nz"},
       text,
       1,
       "",
       false,
       "ERROR[Domain not found]:\033[0m json: number 1e400 is out of range"},
  };
}

// A stand-in for the API whose every answer is an envelope holding numbers too large for a
// double, under keys the console reads and under keys it ignores.
api::testing::TestServer& hugeNumbers() {
  static api::testing::TestServer server;
  server.fallback([](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"msg":"Success","status":true,"return":{"data":[],"n":1e400},)"
                    R"("ignored":-1e400})",
                    "application/json");
  });
  return server;
}

std::string worldUrl(World world, std::map<World, std::unique_ptr<Sandbox>>& sandboxes) {
  if (world == World::ApiDown) return "http://127.0.0.1:9";
  if (world == World::HugeNumbers) return hugeNumbers().url();
  auto& sandbox = sandboxes[world];
  if (!sandbox) {
    std::vector<std::string> options;
    if (world == World::ServerFails) options = {"--fail-path", "server/get_server.json=500"};
    if (world == World::ServerRateLimit) options = {"--rate-limit", "1000"};
    if (world == World::ServerMalformed) options = {"--malformed-path", "server/get_server.json"};
    sandbox = std::make_unique<Sandbox>(options);
  }
  return sandbox->url();
}

TEST(ScriptOutcomes, EachLineAndWorldGiveTheirStatusAndOutput) {
  std::map<World, std::unique_ptr<Sandbox>> sandboxes;
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    TempHome home;
    home.writeDefaultConfig(worldUrl(row.world, sandboxes), Sandbox::kKey);
    ScriptResult r = runScript(home.path(), row.args, row.env);
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    if (row.json) {
      EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
      EXPECT_FALSE(nlohmann::json::parse(r.out, nullptr, false).is_discarded()) << r.out;
    } else {
      EXPECT_EQ(r.out, row.out);
    }
    if (!row.errHolds.empty()) {
      EXPECT_NE(r.err.find(row.errHolds), std::string::npos) << r.err;
    }
    if (!row.neverShown.empty()) {
      EXPECT_EQ(r.out.find(row.neverShown), std::string::npos) << r.out;
      EXPECT_EQ(r.err.find(row.neverShown), std::string::npos) << r.err;
    }
  }
}

// A stand-in ssh that writes its arguments, one per line, and ends with status 3.
class SshStandIn : public ::testing::Test {
 protected:
  SshStandIn() {
    home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
    program = home.path() + "/fake-ssh";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << home.path()
                           << "/ssh-args\nexit 3\n";
    ::chmod(program.c_str(), 0755);
  }
  Sandbox sandbox;
  TempHome home;
  std::string program;
};

TEST_F(SshStandIn, TheRemoteCommandArrivesAsTypedAndItsStatusPassesThrough) {
  ScriptResult r =
      runScript(home.path(), {"ssh", "192.0.2.55", "ls -la /tmp"}, {{"CVN_SSH_PROGRAM", program}});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  std::string args = home.readFile("ssh-args");
  EXPECT_NE(args.find("\nls -la /tmp\n"), std::string::npos) << args;
  EXPECT_EQ(args.find("\xc2\xa0"), std::string::npos) << args;
}

TEST(FreeText, AQuotedNoteKeepsItsSpaces) {
  Sandbox sandbox;
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  ScriptResult added =
      runScript(home.path(), {"ip", "info", "203.0.113.72", "add-note", "quoted note"}, kScript);
  EXPECT_EQ(added.status, 0) << added.out << added.err;
  ScriptResult shown = runScript(home.path(), {"ip", "info", "203.0.113.72"}, kScript);
  EXPECT_NE(shown.out.find("\"quoted note\""), std::string::npos) << shown.out;
}

}  // namespace
}  // namespace cvn::e2e
