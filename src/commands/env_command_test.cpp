/*
 * Tests the env command through a CommandTest fixture. Each test runs a command line, then checks
 * the captured log and err text, the printed output, the Outcome, the config file on disk and the
 * in-memory context. SetUp saves a configuration holding production and staging, seeds the cache
 * with three names, installs EnvHandler and attaches a scripted editor whose answers feed Question
 * and ReadValue in order. The add tests point the SSH program at a small shell script, so the
 * remote create and modify steps run locally with controlled results.
 */
#include "commands/env_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/test_fixture.h"
#include "config/config.h"
#include "shell/line_editor.h"

namespace cvn::commands {
namespace {

using testing::AnsweringEditor;

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so comparisons against an earlier reading catch any byte
// change.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts ".bak" files directly inside dir without recursing. Tests use it to show that a refused
// delete left no backup behind.
int backups(const std::string& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".bak") ++n;
  }
  return n;
}

class EnvCommand : public testing::CommandTest {
 protected:
  // The configuration is saved once here, so every test starts with a real file that configText
  // and backups can inspect.
  void SetUp() override {
    context.config.Version = 1;
    context.config.Path = home.path() + "/config.yml";
    context.config.Environments["production"] = {"https://api.example.test", "P"};
    context.config.Environments["staging"] = {"https://staging.example.test", "S"};
    // The sink receives whatever Save reports and is discarded.
    output::StringSink ignored;  // "nothing to back up"
    ASSERT_TRUE(config::Save(context.config, ignored).ok());
    useCache({"production", "staging", "test"});
    install<EnvHandler>();
    // After this, every prompt answer comes from editor.answers rather than from a terminal.
    handler.SetTerm(&editor);
  }

  std::string configText() { return readText(context.config.Path); }

  // A stand-in ssh that answers the create command as the instance's console does and ends
  // the modify command with `modifyStatus`.
  void fakeSsh(int modifyStatus) {
    // The script branches on its sixth argument. A reseller:create command prints two table rows
    // carrying a reseller ID and a key, a reseller:modify command exits with modifyStatus, and any
    // other command falls through and exits 0.
    std::string path = home.path() + "/ssh";
    std::ofstream(path) << "#!/bin/sh\ncase \"$6\" in\n"
                        << "  *reseller:create*) echo '| ResellerID | 314 |'; "
                           "echo '| Client Key | 5eed0abc |';;\n"
                        << "  *reseller:modify*) exit " << modifyStatus << ";;\nesac\n";
    // Owner-only permissions that include execute, so the command can run the file directly.
    fs::permissions(path, fs::perms::owner_all);
    context.settings.SSHProgram = path;
  }

  AnsweringEditor editor;
};

// Covers the three reasons a delete is refused. In each case the message must go to err alone, no
// question may be read, and the file must stay byte-identical with no backup made.
TEST_F(EnvCommand, DeleteRefusesWithoutAskingOrWriting) {
  struct Case {
    const char* name;
    std::string line;
    Outcome outcome;
  } cases[] = {
      {"production", "Error: Environment production is required and cannot be deleted\n",
       Outcome::Refused()},
      {"test", "Error: Environment test is the current environment, switch to another one first\n",
       Outcome::Refused()},
      {"nosuch", "Error: Environment nosuch does not exist\n", Outcome::NotFound()},
  };
  const std::string before = configText();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    err.clear();
    // The cases share one fixture, so the counters and answers are reset each time to keep one
    // case from leaking into the next.
    editor.reads = 0;
    editor.answers = {"y"};
    // "test" is re-added before every case and pointed at the fixture's API server.
    context.config.Environments["test"] = {api.server.url(), "KEY"};
    run(std::string("env delete ") + c.name);
    // Where a script hears it too.
    EXPECT_EQ(err.str(), c.line);
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(editor.reads, 0);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(configText(), before);
    EXPECT_EQ(backups(home.path()), 0);
    EXPECT_TRUE(context.config.Environments.count("production"));
  }
}

// Saves a second copy of the configuration with an extra "foo" entry to the same path. After
// "staging" is deleted, both the file and the in-memory configuration must still contain foo and
// no longer contain staging.
TEST_F(EnvCommand, DeleteKeepsWhatAnotherConsoleSavedMeanwhile) {
  // Another console, started from the same file, adds an environment after this one read it.
  config::Config other = context.config;
  other.Environments["foo"] = {"https://foo.example.test", "F"};
  output::StringSink otherOut;
  ASSERT_TRUE(config::Save(other, otherOut).ok());

  editor.answers = {"y"};
  run("env delete staging");
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(outcome, Outcome::Done());
  std::string saved = configText();
  EXPECT_EQ(saved.find("staging:"), std::string::npos) << saved;
  EXPECT_NE(saved.find("foo:"), std::string::npos) << saved;
  EXPECT_TRUE(context.config.Environments.count("foo"));
  EXPECT_FALSE(context.config.Environments.count("staging"));
}

TEST_F(EnvCommand, AddNamesTheNewEnvironment) {
  fakeSsh(0);
  // The answers follow the prompt order: name, host, contact ID and confirmation.
  editor.answers = {"qa", "qa.example.test", "77", "y"};
  run("env add");
  EXPECT_NE(log.str().find("Added environment qa (https://qa.example.test)\n"), std::string::npos)
      << log.str();
  EXPECT_EQ(log.str().find("Error"), std::string::npos) << log.str();
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(outcome, Outcome::Done());
  // The key that the script printed must be stored under the new name's entry in the saved YAML.
  EXPECT_NE(configText().find("qa:\n    url: https://qa.example.test\n    api-key: 5eed0abc\n"),
            std::string::npos)
      << configText();
}

// Starting from 0644, 0640 or 0600, the file must end at 0600 after an add. The note is printed
// only when the mode actually had to change.
TEST_F(EnvCommand, AddKeepsTheNewKeyFromOtherUsers) {
  struct {
    fs::perms before;
    fs::perms after;
    bool note;
  } cases[] = {
      {fs::perms(0644), fs::perms(0600), true},
      {fs::perms(0640), fs::perms(0600), true},
      {fs::perms(0600), fs::perms(0600), false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.before));
    fakeSsh(0);
    fs::permissions(context.config.Path, c.before);
    // Each case uses a fresh name (qa1, qa2, qa3), because every successful add persists and a
    // repeated name would be refused.
    const std::string name = "qa" + std::to_string(++n);
    editor.answers = {name, name + ".example.test", "77", "y"};
    std::string printed = run("env add");
    EXPECT_EQ(outcome, Outcome::Done()) << printed << err.str();
    EXPECT_EQ(fs::status(context.config.Path).permissions(), c.after);
    const std::string note =
        "Note: " + context.config.Path + " is now readable only by you (chmod 600).\n";
    EXPECT_EQ(printed.find(note) != std::string::npos, c.note) << printed;
    EXPECT_NE(configText().find("api-key: 5eed0abc"), std::string::npos);
  }
}

// "-qa_1..example" passes the host pattern, which only checks characters, but is rejected later as
// not being a host name. The script would create a "ran" file if it were executed, so the file's
// absence shows that SSH never started.
TEST_F(EnvCommand, AHostThatIsNoHostNameStartsNoSSH) {
  // The stand-in would leave a mark if it ran.
  std::string path = home.path() + "/ssh";
  std::ofstream(path) << "#!/bin/sh\ntouch '" << home.path() << "/ran'\n";
  fs::permissions(path, fs::perms::owner_all);
  context.settings.SSHProgram = path;
  editor.answers = {"qa", "-qa_1..example", "77", "y"};
  std::string printed = run("env add");
  // The rejection comes after the user confirms, so the outcome is Failed rather than Refused.
  EXPECT_EQ(outcome, Outcome::Failed());
  EXPECT_EQ(printed,
            "Error: refusing to connect to \"-qa_1..example\": not an IP address or host name\n");
  EXPECT_EQ(err.str(), "Error: unable to create the API Key\n");
  EXPECT_FALSE(fs::exists(home.path() + "/ran"));
  EXPECT_FALSE(context.config.Environments.count("qa"));
}

// The create step reports reseller 314, then the modify step exits with status 1. The err text
// must name that reseller and its host, and the file must stay unchanged.
TEST_F(EnvCommand, AFailedModifyNamesTheResellerLeftBehind) {
  fakeSsh(1);
  editor.answers = {"qa", "qa.example.test", "77", "y"};
  const std::string before = configText();
  run("env add");
  EXPECT_EQ(err.str(),
            "Error: unable to add the admin permissions to the API Key\n"
            "Reseller 314 was created on qa.example.test but not stored: finish "
            "or remove it there by hand\n");
  EXPECT_EQ(log.str().find("Added environment"), std::string::npos);
  EXPECT_EQ(outcome, Outcome::Failed());
  EXPECT_EQ(configText(), before);
  EXPECT_FALSE(context.config.Environments.count("qa"));
}

TEST_F(EnvCommand, AFailedCreateNamesNoReseller) {
  // The create step itself fails here, so no reseller ID exists and no line asking the user to
  // finish by hand may appear.
  context.settings.SSHProgram = "/bin/false";
  editor.answers = {"qa", "qa.example.test", "77", "y"};
  run("env add");
  EXPECT_EQ(err.str(), "Error: unable to create the API Key\n");
  EXPECT_EQ(log.str().find("Reseller"), std::string::npos) << log.str();
  EXPECT_EQ(outcome, Outcome::Failed());
}

// Each case stops at a different prompt. With no answers left, the error is "EOF", and the contact
// ID's error is expected on the returned output rather than on err.
TEST_F(EnvCommand, AddRefusesBadAnswersAndADeclinedQuestion) {
  fakeSsh(0);
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    std::string err;
    std::string out;
  } cases[] = {
      {"bad name", {"Qa"}, "Error: Must be lower case with no spaces, a-z, 0-9, _ and -\n", ""},
      {"existing name",
       {"staging"},
       "Error: Environment staging (https://staging.example.test) already exists\n",
       ""},
      {"host in use",
       {"qa", "staging.example"},
       "Error: Environment staging (https://staging.example.test) already exists\n",
       ""},
      {"no answer", {}, "Error: EOF\n", ""},
      // The contact id's error has always been printed on standard output.
      {"bad contact", {"qa", "qa.example.test", "x"}, "", "Error: Must be a number\n"},
      {"declined", {"qa", "qa.example.test", "77", "n"}, "", "Aborting...\n"},
  };
  // Every refusal in the loop must leave the file as it was before the loop.
  const std::string before = configText();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    err.clear();
    editor.answers = c.answers;
    EXPECT_EQ(run("env add"), c.out);
    EXPECT_EQ(err.str(), c.err);
    EXPECT_EQ(outcome, Outcome::Refused());
    EXPECT_EQ(configText(), before);
  }
}

TEST_F(EnvCommand, SwitchingToAConfiguredName) {
  // The list_servers reply is an empty page. The test waits on PrimeWait so that the primer's pass
  // has finished before it is inspected.
  api.server.reply("/Admin/1.0/server/list_servers.json",
                   R"({"msg":"","status":true,"return":{"current_page":1,"total_pages":0,)"
                   R"("data":[]}})");
  context.config.Environments["staging"] = {api.server.url(), "KEY"};
  EXPECT_EQ(run("env staging"), "");
  context.PrimeWait.wait();
  EXPECT_EQ(outcome, Outcome::Done());
  EXPECT_EQ(log.str(), "\033[33mSwitching environment to: \033[0mstaging\033[0m\n");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(context.environment, "staging");
  EXPECT_EQ(api.env.get("ENV"), "staging");
  EXPECT_EQ(primer->lastPass().environment, "staging");
  EXPECT_TRUE(primer->lastPass().complete());
}

// Neither a capitalised form of a configured name nor an unknown word may switch. The current
// environment stays "test", and no request may reach the API server.
TEST_F(EnvCommand, SwitchingToANameTheConfigurationLacksIsRefused) {
  for (const char* name : {"nope", "Production", "add-on"}) {
    SCOPED_TRACE(name);
    err.clear();
    EXPECT_EQ(run(std::string("env ") + name), "");
    EXPECT_EQ(outcome, Outcome::Refused());
    EXPECT_EQ(err.str(), std::string("Error: Environment ") + name + " does not exist\n");
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(context.environment, "test");
    EXPECT_EQ(api.env.get("ENV"), "test");
  }
  EXPECT_TRUE(api.server.requests().empty());
}

TEST_F(EnvCommand, DeclinedDeleteKeepsTheEnvironment) {
  const std::string before = configText();
  // Four answers that must all abort: "n", an empty line, "yes" and end of input.
  for (const std::vector<std::string>& answers :
       {std::vector<std::string>{"n"}, {""}, {"yes"}, {}}) {
    editor.answers = answers;
    log.clear();
    run("env delete staging");
    EXPECT_EQ(outcome, Outcome::Refused());
    EXPECT_EQ(log.str(), "Aborting...\n");
    EXPECT_EQ(configText(), before);
  }
}

// In text mode, names are right-aligned to the widest one ("production" has 10 characters, so
// "staging" gets three spaces) and shown with their URLs only. In script mode, JSON goes to the
// returned output with a "current" flag, and the log stays empty.
TEST_F(EnvCommand, ListShowsNamesAndAddressesNeverKeys) {
  EXPECT_EQ(run("env list"), "");
  EXPECT_EQ(outcome, Outcome::Done());
  const std::string url = "(\033[38;5;130murl: \033[0m";
  EXPECT_EQ(log.str(),
            "\033[38;5;202mConfigured Environments:\n\033[0m\n"
            "\033[97mproduction:\033[0m " +
                url +
                "https://api.example.test)\n"
                "\033[97m   staging:\033[0m " +
                url +
                "https://staging.example.test)\n"
                "\033[97m      test:\033[0m " +
                url + api.server.url() + ")\n\n");

  log.clear();
  context.script = true;
  EXPECT_EQ(run("env list"),
            R"([{"name":"production","url":"https://api.example.test","current":false},)"
            R"({"name":"staging","url":"https://staging.example.test","current":false},)"
            R"({"name":"test","url":")" +
                api.server.url() +
                R"(","current":true}])"
                "\n");
  EXPECT_EQ(outcome, Outcome::Done());
  EXPECT_EQ(log.str(), "");
}

// Bare "env" and "env delete" print help on the returned output and report Done. Any line with
// extra words prints the four-route usage on err and reports Usage.
TEST_F(EnvCommand, BareLevelsShowHelpAndOtherLinesTheUsage) {
  struct Case {
    const char* line;
    Outcome outcome;
    std::string out;  // a piece of standard output; empty: nothing
  } cases[] = {
      {"env", Outcome::Done(), "\033[97menv\033[0m - \033[90mAdd, Delete and switch"},
      {"env delete", Outcome::Done(), "\033[97menv delete\033[0m - "},
      {"env list now", Outcome::Usage(), ""},
      {"env staging now", Outcome::Usage(), ""},
      {"env delete a b", Outcome::Usage(), ""},
  };
  for (const Case& c : cases) {
    err.clear();
    std::string printed = run(c.line);
    EXPECT_EQ(outcome, c.outcome) << c.line;
    if (c.out.empty()) {
      EXPECT_EQ(printed, "") << c.line;
      EXPECT_EQ(err.str(),
                "\033[38;5;202mUsage:\033[0m\n  env <environment>\n  env add\n"
                "  env delete <environment>\n  env list\n")
          << c.line;
    } else {
      EXPECT_NE(printed.find(c.out), std::string::npos) << c.line << "\n" << printed;
      EXPECT_EQ(err.str(), "") << c.line;
    }
  }
  // None of the lines in the loop may have changed the current environment.
  EXPECT_EQ(context.environment, "test");
}

}  // namespace
}  // namespace cvn::commands
