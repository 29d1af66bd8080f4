// The env command on a pseudo-terminal and in script mode, against the sandbox.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "e2e/harness.h"

namespace cvn::e2e {
namespace {

namespace fs = std::filesystem;

// The end of every main prompt, whatever the environment, so waits use it rather than a full
// prompt.
const std::string kPromptEnd = "\033[97m>\033[0m ";

class EnvTest : public ::testing::Test {
 protected:
  Sandbox sandbox;
  TempHome home;

  // Production and dev both point at the sandbox with the same key. Staging points at a host the
  // tests never reach, with a different key.
  void SetUp() override {
    home.writeConfig(
        "version: 1\nenvironments:\n  production:\n    url: " + sandbox.url() +
        "\n    api-key: sandbox-key\n  dev:\n    url: " + sandbox.url() +
        "\n    api-key: sandbox-key\n  staging:\n    url: http://staging.example.test\n"
        "    api-key: k2\n");
  }

  // Waits for the prompt that follows `after` in the output.
  static void waitPrompt(Pty& pty, const std::string& after) {
    // An ASSERT inside a void helper only returns from the helper, so the calling test carries on
    // after a failure here.
    ASSERT_TRUE(pty.waitFor(after)) << pty.sinceMark();
    // Marking after `after` makes the prompt found next the one that follows it, not an earlier
    // one.
    pty.markAfter(after);
    ASSERT_TRUE(pty.waitFor(kPromptEnd)) << pty.sinceMark();
  }

  // A stand-in ssh: answers the create command like the instance's console would, after
  // `delay` seconds.
  std::string fakeSsh(const std::string& delay = "0") {
    std::string path = home.path() + "/ssh";
    // The script creates ssh-started so a test can tell that it has begun, then sleeps `delay`. If
    // its sixth argument contains reseller:create, it prints two table rows, and the console is
    // expected to save the Client Key value 5eed0abc as the API key.
    std::ofstream(path) << "#!/bin/sh\ntouch " << home.path() << "/ssh-started\nsleep " << delay
                        << "\ncase \"$6\" in *reseller:create*) echo '| ResellerID | 314 |'; "
                           "echo '| Client Key | 5eed0abc |';; esac\n";
    // Owner read, write and execute only, which is enough for the console to run the script.
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
};

TEST_F(EnvTest, SwitchingLogsPrimesAndRecoloursThePrompt) {
  Pty pty(home.path());
  ASSERT_TRUE(pty.waitFor("(\033[31mproduction\033[97m)"));
  waitPrompt(pty, "Type `help` for commands.");
  pty.mark();
  pty.send("env staging\r");
  waitPrompt(pty, "\033[33mSwitching environment to: \033[0mstaging\033[0m\r\n");
  EXPECT_NE(pty.sinceMark().find("(\033[36mstaging\033[97m)"), std::string::npos);
  pty.mark();
  // "env dev now" matches no pattern, so the usage is printed, ending with "  env list". The
  // environment stays staging and nothing is switched.
  pty.send("env dev now\r");  // no pattern takes it: the usage, and the environment stays
  ASSERT_TRUE(pty.waitFor("  env list\r\n")) << pty.sinceMark();
  ASSERT_TRUE(pty.waitFor("(\033[36mstaging\033[97m)")) << pty.sinceMark();
  EXPECT_EQ(pty.sinceMark().find("Switching"), std::string::npos);
  pty.mark();
  pty.send("env nope\r");  // not configured: refused, and the environment stays
  waitPrompt(pty, "Error: Environment nope does not exist\r\n");
  EXPECT_NE(pty.sinceMark().find("(\033[36mstaging\033[97m)"), std::string::npos);
  EXPECT_EQ(pty.sinceMark().find("Switching"), std::string::npos);
  pty.send("quit\r");
  EXPECT_EQ(pty.waitExit(), 0);
}

// In script mode the list is a single JSON line ordered dev, production, staging. "current"
// follows ENV when it is set and production otherwise. URLs are included but keys never are.
TEST_F(EnvTest, ListInScriptModeIsOneJsonLine) {
  for (const std::map<std::string, std::string>& env :
       {std::map<std::string, std::string>{{"SCRIPT", "1"}}, {{"SCRIPT", "1"}, {"ENV", "dev"}}}) {
    ScriptResult r = runScript(home.path(), {"env", "list"}, env);
    bool dev = env.count("ENV") > 0;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, R"([{"name":"dev","url":")" + sandbox.url() + R"(","current":)" +
                         (dev ? "true" : "false") + R"(},{"name":"production","url":")" +
                         sandbox.url() + R"(","current":)" + (dev ? "false" : "true") +
                         R"(},{"name":"staging","url":"http://staging.example.test",)"
                         R"("current":false}])"
                         "\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(EnvTest, ASwitchToANameTheConfigurationLacksFails) {
  for (const char* script : {"0", "1"}) {
    // With SCRIPT both 0 and 1, the refusal ends with 1 and appears only on stderr.
    ScriptResult r = runScript(home.path(), {"env", "nope"}, {{"SCRIPT", script}});
    EXPECT_EQ(r.status, 1) << script;
    EXPECT_EQ(r.out, "") << script;
    EXPECT_EQ(r.err, "Error: Environment nope does not exist\n") << script;
  }
}

// Without SCRIPT the human-readable list goes to stderr. Names are right-aligned to the longest
// one, "production" with 10 characters, so "dev" gets 7 leading spaces and "staging" 3.
TEST_F(EnvTest, ListAlignsNamesAndNeverShowsKeys) {
  ScriptResult r = runScript(home.path(), {"env", "list"});
  EXPECT_EQ(r.status, 0);
  std::string url = "(\033[38;5;130murl: \033[0m";
  EXPECT_NE(r.err.find("\033[38;5;202mConfigured Environments:\n\033[0m\n"
                       "\033[97m       dev:\033[0m " +
                       url + sandbox.url() +
                       ")\n"
                       "\033[97mproduction:\033[0m " +
                       url + sandbox.url() +
                       ")\n"
                       "\033[97m   staging:\033[0m " +
                       url + "http://staging.example.test)\n\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("sandbox-key"), std::string::npos);
  EXPECT_EQ(r.err.find("k2"), std::string::npos);
}

TEST_F(EnvTest, BareLevelsPrintTheirHelpPages) {
  // A level given without its argument prints that level's help page, with the description and the
  // usage line.
  ScriptResult r = runScript(home.path(), {"env", "delete"}, {{"SCRIPT", "1"}});
  EXPECT_NE(r.out.find("\033[97menv delete\033[0m - \033[90mRemove and environment from the "
                       "console.\n\033[0m"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" \033[97menv delete <environment>\033[0m"), std::string::npos);
}

// Answering "no" aborts and leaves staging in place. " Y ", with surrounding spaces and a capital,
// counts as yes. Staging is then removed, dev is kept, and exactly one backup named config.yml.*
// is left, readable and writable by the owner only. The answers never enter the history.
TEST_F(EnvTest, DeleteAsksFirst) {
  Pty pty(home.path());
  waitPrompt(pty, "Type `help` for commands.");
  pty.mark();
  pty.send("env delete staging\r");
  ASSERT_TRUE(pty.waitFor("\033[33mAre you sure you want to delete staging?\033[0m [N/y]: "))
      << pty.sinceMark();
  pty.send("no\r");
  waitPrompt(pty, "Aborting...");
  EXPECT_NE(home.readFile(".cvn-console/config.yml").find("staging:"), std::string::npos);

  pty.mark();
  pty.send("env delete staging\r");
  ASSERT_TRUE(pty.waitFor("[N/y]: "));
  pty.send(" Y \r");
  ASSERT_TRUE(pty.waitFor(kPromptEnd)) << pty.sinceMark();
  pty.send("quit\r");
  EXPECT_EQ(pty.waitExit(), 0);
  std::string saved = home.readFile(".cvn-console/config.yml");
  EXPECT_EQ(saved.find("staging:"), std::string::npos) << saved;
  EXPECT_NE(saved.find("dev:"), std::string::npos);
  int backups = 0;
  for (const auto& e : fs::directory_iterator(home.configDir())) {
    // rfind with position 0 only tests whether the file name starts with "config.yml.".
    if (e.path().filename().string().rfind("config.yml.", 0) == 0) {
      ++backups;
      EXPECT_EQ(fs::status(e.path()).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
    }
  }
  EXPECT_EQ(backups, 1);
  // The question's answers never enter the history.
  EXPECT_EQ(home.readFile(".cvn-console/history.db"),
            "env delete staging\nenv delete staging\nquit\n");
}

TEST_F(EnvTest, AddCreatesTheKeyOverSshAndSaves) {
  Pty pty(home.path(), {{"CVN_SSH_PROGRAM", fakeSsh()}});
  waitPrompt(pty, "Type `help` for commands.");
  pty.mark();
  pty.send("env add\r");
  ASSERT_TRUE(pty.waitFor("\033[33m Environment name: \033[0m")) << pty.sinceMark();
  pty.send("qa\r");
  ASSERT_TRUE(pty.waitFor("\033[33m         Hostname: \033[0m")) << pty.sinceMark();
  pty.send("qa.example.test\r");
  ASSERT_TRUE(pty.waitFor("\033[33m       Contact ID: \033[0m")) << pty.sinceMark();
  pty.send("77\r");
  ASSERT_TRUE(pty.waitFor("Preparing to create API key on host qa.example.test"));
  ASSERT_TRUE(pty.waitFor("Are you sure you want to create a reseller on qa.example.test? [y/n] "));
  pty.send("y\r");
  ASSERT_TRUE(pty.waitFor(kPromptEnd));
  pty.send("quit\r");
  ASSERT_EQ(pty.waitExit(), 0);
  std::string saved = home.readFile(".cvn-console/config.yml");
  EXPECT_NE(saved.find("  qa:\n    url: https://qa.example.test\n    api-key: 5eed0abc\n"),
            std::string::npos)
      << saved;
  EXPECT_EQ(home.readFile(".cvn-console/history.db"), "env add\nquit\n");
}

// Each case starts a fresh console and feeds one answer per prompt. A refused answer prints its
// error and returns to the main prompt, so later prompts never appear. A hostname such as
// "staging.example" is refused because it clashes with the configured staging environment.
TEST_F(EnvTest, AddRefusesBadAndExistingNames) {
  struct {
    std::vector<std::string> answers;
    std::string error;
  } cases[] = {
      {{"Dev"}, "Error: Must be lower case with no spaces, a-z, 0-9, _ and -"},
      {{"dev"}, "Error: Environment dev (" + sandbox.url() + ") already exists"},
      {{"qa", "staging.example"},
       "Error: Environment staging (http://staging.example.test) already exists"},
      {{"qa", "Bad Host"}, "Error: Must value hostname or IP address"},
      {{"qa", "qa.example.test", "12a"}, "Error: Must be a number"},
  };
  for (const auto& c : cases) {
    Pty pty(home.path(), {{"CVN_SSH_PROGRAM", fakeSsh()}});
    waitPrompt(pty, "Type `help` for commands.");
    pty.send("env add\r");
    for (const auto& answer : c.answers) {
      ASSERT_TRUE(pty.waitFor(": \033[0m")) << pty.sinceMark();
      pty.markAfter(": \033[0m");
      pty.send(answer + "\r");
    }
    waitPrompt(pty, c.error);
    // Ctrl-C on the empty prompt ends the console; its exit status is not checked here.
    pty.send("\x03");
    pty.waitExit();
  }
}

TEST_F(EnvTest, CtrlCDuringACommandReturnsToThePrompt) {
  Pty pty(home.path(), {{"CVN_SSH_PROGRAM", fakeSsh("30")}});
  waitPrompt(pty, "Type `help` for commands.");
  pty.send("env add\r");
  for (const char* answer : {"qa", "qa.example.test", "5"}) {
    ASSERT_TRUE(pty.waitFor(": \033[0m"));
    pty.markAfter(": \033[0m");
    pty.send(std::string(answer) + "\r");
  }
  ASSERT_TRUE(pty.waitFor("[y/n] "));
  pty.send("y\r");
  // Interrupt only once the stand-in is running, as an operator would.
  for (int i = 0; i < 500 && !fs::exists(home.path() + "/ssh-started"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(fs::exists(home.path() + "/ssh-started"));
  // The stand-in is a shell script: give it time to start its sleep, since a shell that is
  // between fork and exec swallows the interrupt.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pty.mark();
  // The command reports it could not create the key and returns to the prompt. The console keeps
  // running and qa is never saved.
  pty.send("\x03");  // the ssh stand-in is sleeping: the command is interrupted
  ASSERT_TRUE(pty.waitFor("Error: unable to create the API Key", std::chrono::seconds(10)))
      << pty.sinceMark();
  pty.markAfter("Error: unable to create the API Key");
  ASSERT_TRUE(pty.waitFor(kPromptEnd));
  EXPECT_TRUE(pty.running());
  EXPECT_EQ(home.readFile(".cvn-console/config.yml").find("qa:"), std::string::npos);
  pty.send("\x04");
  EXPECT_EQ(pty.waitExit(), 0);
}

}  // namespace
}  // namespace cvn::e2e

namespace cvn::e2e {
namespace {

// Lines logged by a background task while the operator types are printed above the prompt,
// which comes back with the half-typed text.
TEST(ConsoleLog, BackgroundLinesKeepThePromptAndTypedText) {
  // Each request takes 600ms and a page fails, so the start-up cache priming reports its failure
  // while the operator is still typing. The error line must print above the prompt, the prompt
  // must come back with "hel", and typing "p" then Enter runs help.
  Sandbox sandbox({"--latency-ms", "600", "--fail-page", "1"});
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  Pty pty(home.path());
  ASSERT_TRUE(pty.waitFor("Type `help` for commands."));
  pty.markAfter("Type `help` for commands.");
  ASSERT_TRUE(pty.waitFor(kPromptEnd));
  pty.send("hel");
  ASSERT_TRUE(pty.waitFor("Unable to prime cache:  ", std::chrono::seconds(10))) << pty.sinceMark();
  pty.markAfter("Unable to prime cache:  ");
  ASSERT_TRUE(pty.waitFor(kPromptEnd + "hel")) << pty.sinceMark();
  pty.mark();
  pty.send("p\r");
  EXPECT_TRUE(pty.waitFor("Commands Groups")) << pty.sinceMark();
}

}  // namespace
}  // namespace cvn::e2e
