// Start-up against the sandbox: key information, priming of the server list and the
// environment switch, observed through the real binary and its cache file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace cvn::e2e {
namespace {

// Runs the sqlite3 shell on the console's cache database.
std::string sql(const TempHome& home, const std::string& statement) {
  std::string command = "sqlite3 '" + home.configDir() + "/cache/cache.db' \"" + statement + "\"";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

TEST(Startup, KeyInformationFailureIsLoggedAndStartupGoesOn) {
  TempHome home;
  home.writeDefaultConfig("http://127.0.0.1:9");
  ScriptResult r = runScript(home.path(), {"config"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("ERROR: Unable to get info about the API key: "), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("Console Configuration File"), std::string::npos);
}

TEST(Startup, InteractiveStartPrimesTheCurrentEnvironmentAndSwitchPrimesTheNew) {
  Sandbox sandbox;
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  Pty pty(home.path());
  ASSERT_TRUE(pty.waitFor("Type `help` for commands."));
  pty.markAfter("Type `help` for commands.");
  ASSERT_TRUE(pty.waitFor("\033[97m>\033[0m "));
  pty.send("env staging\r");
  ASSERT_TRUE(pty.waitFor("Switching environment to: "));
  pty.markAfter("Switching environment to: ");
  ASSERT_TRUE(pty.waitFor("\033[97m>\033[0m "));
  pty.send("quit\r");  // waits for the running pass
  ASSERT_EQ(pty.waitExit(), 0);
  EXPECT_EQ(sql(home, "SELECT count(*) FROM production_servers"), "40\n");
  EXPECT_EQ(sql(home, "SELECT count(*) FROM staging_servers"), "40\n");
  EXPECT_EQ(sql(home, "SELECT parent_name FROM production_servers WHERE name = 'web1.acme.co.nz'"),
            "hv01.akl.corvane.net\n");
}

TEST(Startup, ScriptModeDoesNotPrime) {
  Sandbox sandbox;
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  // A command that opens the cache, so that its tables exist.
  ScriptResult r = runScript(home.path(), {"server", "web1.acme.co.nz"}, {{"SCRIPT", "1"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(sql(home, "SELECT count(*) FROM production_servers"), "0\n");
}

TEST(Startup, CommandsThatNeedNoCacheLeaveItUnopened) {
  Sandbox sandbox;
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  ScriptResult help = runScript(home.path(), {"help"}, {{"SCRIPT", "1"}});
  EXPECT_EQ(help.status, 0);
  EXPECT_FALSE(std::filesystem::exists(home.configDir() + "/cache/cache.db"));
  // The first command that reads the cache makes every environment's tables.
  ScriptResult server = runScript(home.path(), {"server", "web1.acme.co.nz"}, {{"SCRIPT", "1"}});
  EXPECT_EQ(server.status, 0) << server.err;
  EXPECT_EQ(sql(home, "SELECT count(*) FROM staging_servers"), "0\n");
}

TEST(ScriptMode, ExitStatusTellsWhetherTheCommandFailed) {
  Sandbox sandbox;
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"a command that succeeds", {"server", "web1.acme.co.nz"}, 0},
      {"a help page", {"env"}, 0},
      {"an empty first word", {"", "help"}, 0},
      {"no such command", {"nosuch"}, 1},
      {"a request that fails", {"server", "no-such-server"}, 1},
      {"a refused environment change", {"env", "delete", "production"}, 1},
  };
  for (const auto& c : cases) {
    for (const char* script : {"0", "1"}) {
      ScriptResult r = runScript(home.path(), c.args, {{"SCRIPT", script}});
      EXPECT_EQ(r.status, c.status) << c.name << " SCRIPT=" << script << "\n" << r.out << r.err;
    }
  }
}

TEST(ScriptMode, AFailedKeyLookupAloneDoesNotFail) {
  TempHome home;
  home.writeDefaultConfig("http://127.0.0.1:9");
  EXPECT_EQ(runScript(home.path(), {"config"}).status, 0);
  EXPECT_EQ(runScript(home.path(), {"nosuch"}).status, 1);
}

TEST(ScriptMode, AnEnvironmentMissingFromTheConfigurationIsNamed) {
  Sandbox sandbox;
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  ScriptResult r = runScript(home.path(), {"server", "web1.acme.co.nz"}, {{"ENV", "prodution"}});
  EXPECT_NE(r.err.find("environment prodution is not in the configuration file"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("unsupported protocol scheme"), std::string::npos) << r.err;
}

TEST(ScriptMode, ClosedInputEndsThePromptLine) {
  Sandbox sandbox;
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  ScriptResult r = runScript(home.path(), {"env", "add"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Environment name: "), std::string::npos) << r.out;
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n') << r.out;
  EXPECT_NE(r.err.find("Error: EOF\n"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace cvn::e2e
