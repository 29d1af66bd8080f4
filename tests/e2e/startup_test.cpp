// Start-up against the sandbox: key information, priming of the server list and the
// environment switch, observed through the real binary and its cache file.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/http.h"
#include "api/test_server.h"
#include "e2e/harness.h"

namespace cvn::e2e {
namespace {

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
      {"no such command", {"nosuch"}, 2},
      {"a line no pattern takes", {"server", "web1.acme.co.nz", "rebot"}, 2},
      {"a request that fails", {"server", "no-such-server"}, 1},
      {"a refused environment change", {"env", "delete", "production"}, 1},
      {"a switch to an environment the configuration lacks", {"env", "nope"}, 1},
      {"a help page of nothing", {"help", "nosuch"}, 1},
      {"the list of environments", {"env", "list"}, 0},
      {"the cache's size", {"cache", "size"}, 0},
      {"a refresh of the cache", {"cache", "refresh"}, 0},
  };
  for (const auto& c : cases) {
    for (const char* script : {"0", "1"}) {
      ScriptResult r = runScript(home.path(), c.args, {{"SCRIPT", script}});
      EXPECT_EQ(r.status, c.status) << c.name << " SCRIPT=" << script << "\n" << r.out << r.err;
    }
  }
}

// A single command does not wait for the start-up key request: its own request goes out
// while the key request is still unanswered. What the key request has to say still comes
// first: here it fails (its reply breaks off) only after the command's request has arrived.
TEST(ScriptMode, TheCommandsRequestGoesOutWhileTheKeyRequestIsOpen) {
  api::testing::TestServer server;
  std::mutex mu;
  std::condition_variable arrived;
  bool serverAsked = false;
  server.on("/Admin/1.0/server/get_server.json",
            [&](const httplib::Request&, httplib::Response& res) {
              {
                std::lock_guard lock(mu);
                serverAsked = true;
              }
              arrived.notify_all();
              res.status = 404;
              res.set_content(R"({"msg":"Server Not Found","status":false})", "application/json");
            });
  bool overlapped = false;
  server.on("/1.1/api/get_info.json", [&](const httplib::Request&, httplib::Response& res) {
    {
      std::unique_lock lock(mu);
      overlapped = arrived.wait_for(lock, std::chrono::seconds(5), [&] { return serverAsked; });
    }
    // Half of the declared body, then the connection closes.
    res.set_content_provider(64, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
      sink.write("{\"msg\":", 7);
      return false;
    });
  });
  TempHome home;
  home.writeDefaultConfig(server.url(), Sandbox::kKey);
  ScriptResult r = runScript(home.path(), {"server", "nosuch.example", "ip"});
  EXPECT_TRUE(overlapped);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const std::string key = "ERROR: Unable to get info about the API key: ";
  const std::string command = "ERROR[Server not found]:";
  EXPECT_EQ(r.err.rfind(key, 0), 0u) << r.err;
  EXPECT_NE(r.err.find(command), std::string::npos) << r.err;
  EXPECT_LT(r.err.find(key), r.err.find(command)) << r.err;
}

TEST(ScriptMode, AFailedKeyLookupAloneDoesNotFail) {
  TempHome home;
  home.writeDefaultConfig("http://127.0.0.1:9");
  EXPECT_EQ(runScript(home.path(), {"config"}).status, 0);
  EXPECT_EQ(runScript(home.path(), {"nosuch"}).status, 2);
}

// A mistyped sub-command runs nothing: the command's usage on standard error, nothing on
// standard output, status 2.
TEST(ScriptMode, ALineNoPatternTakesPrintsTheUsage) {
  Sandbox sandbox;
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  for (const char* script : {"0", "1"}) {
    ScriptResult r =
        runScript(home.path(), {"server", "web1.acme.co.nz", "rebot"}, {{"SCRIPT", script}});
    EXPECT_EQ(r.status, 2) << script;
    EXPECT_EQ(r.out, "") << script;
    EXPECT_EQ(r.err.rfind("\033[38;5;202mUsage:\033[0m\n", 0), 0u) << script << "\n" << r.err;
    EXPECT_NE(r.err.find("\n  server <name> reboot\n"), std::string::npos) << r.err;
  }
  ScriptResult r = runScript(home.path(), {"nosuch", "words"}, {{"SCRIPT", "1"}});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "command not found: \"nosuch words\"\n");
}

// An ENV the configuration lacks ends the run at once, before anything is asked of the API,
// with one line naming it: a script never reads an empty answer as the server's address.
TEST(ScriptMode, AnEnvironmentMissingFromTheConfigurationEndsTheRun) {
  Sandbox sandbox;
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  for (const char* script : {"0", "1"}) {
    ScriptResult r = runScript(home.path(), {"server", "web1.acme.co.nz", "ip"},
                               {{"ENV", "nope"}, {"SCRIPT", script}});
    EXPECT_EQ(r.status, 1) << script;
    EXPECT_EQ(r.out, "") << script;
    EXPECT_EQ(r.err, "ERROR: environment \"nope\" is not in the configuration\n") << script;
  }
  // Nothing reached the API, not even the start-up question about the key.
  auto seen = api::http::get(sandbox.url() + "/_sandbox/requests?path=.json",
                             std::chrono::seconds(5), nullptr);
  EXPECT_NE(seen.body.find("\"count\":0"), std::string::npos) << seen.body;
}

TEST(Startup, AnEnvironmentMissingFromTheConfigurationEndsAnInteractiveRun) {
  TempHome home;
  home.writeDefaultConfig();
  Pty pty(home.path(), {{"ENV", "prodution"}});
  EXPECT_EQ(pty.waitExit(), 1) << pty.output();
  EXPECT_NE(pty.output().find("ERROR: environment \"prodution\" is not in the configuration\r\n"),
            std::string::npos)
      << pty.output();
  EXPECT_EQ(pty.output().find("Type `help` for commands."), std::string::npos) << pty.output();
}

// With the API down a refresh fails: it never says "Complete", and a script hears why.
TEST(ScriptMode, ARefreshThatFailsSaysSo) {
  const std::string prefix = "\033[38;5;202m> \033[96mCache\033[0m: ";
  struct Case {
    const char* name;
    std::vector<std::string> sandbox;  // empty: no API at all
    bool api;
  } cases[] = {
      {"API unreachable", {}, false},
      {"first page refused", {"--fail-page", "1"}, true},
      {"a later page refused", {"--servers", "600", "--fail-page", "2"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Sandbox> sandbox;
    if (c.api) sandbox.emplace(c.sandbox);
    TempHome home;
    home.writeDefaultConfig(sandbox ? sandbox->url() : "http://127.0.0.1:9", Sandbox::kKey);
    ScriptResult script = runScript(home.path(), {"cache", "refresh"}, {{"SCRIPT", "1"}});
    EXPECT_EQ(script.status, 1);
    EXPECT_EQ(script.out, prefix + "Refreshing cache\n" + prefix + "Failed\n");
    EXPECT_EQ(script.err.rfind("Unable to prime cache:  ", 0), 0u) << script.err;
    EXPECT_EQ(std::count(script.err.begin(), script.err.end(), '\n'), 1) << script.err;

    // Without SCRIPT=1 the console log shows the failures as they happen.
    ScriptResult plain = runScript(home.path(), {"cache", "refresh"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, prefix + "Refreshing cache\n" + prefix + "Failed\n");
    EXPECT_NE(plain.err.find("Unable to prime cache:  "), std::string::npos) << plain.err;
  }
}

TEST(ScriptMode, CacheSizeIsOneJsonLine) {
  TempHome home;
  home.writeDefaultConfig();
  ScriptResult r = runScript(home.path(), {"cache", "size"}, {{"SCRIPT", "1"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string dir = home.configDir() + "/cache";
  // The size is whatever the cache directory holds by then.
  EXPECT_EQ(r.out.rfind(R"({"bytes":)", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(R"(","directory":")" + dir + "\"}\n"), std::string::npos) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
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
