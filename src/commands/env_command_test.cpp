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

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int backups(const std::string& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".bak") ++n;
  }
  return n;
}

class EnvCommand : public testing::CommandTest {
 protected:
  void SetUp() override {
    context.config.Version = 1;
    context.config.Path = home.path() + "/config.yml";
    context.config.Environments["production"] = {"https://api.example.test", "P"};
    context.config.Environments["staging"] = {"https://staging.example.test", "S"};
    output::StringSink ignored;  // "nothing to back up"
    ASSERT_TRUE(config::Save(context.config, ignored).ok());
    useCache({"production", "staging", "test"});
    install<EnvHandler>();
    handler.SetTerm(&editor);
  }

  std::string configText() { return readText(context.config.Path); }

  // A stand-in ssh that answers the create command as the instance's console does and ends
  // the modify command with `modifyStatus`.
  void fakeSsh(int modifyStatus) {
    std::string path = home.path() + "/ssh";
    std::ofstream(path) << "#!/bin/sh\ncase \"$6\" in\n"
                        << "  *reseller:create*) echo '| ResellerID | 314 |'; "
                           "echo '| Client Key | 5eed0abc |';;\n"
                        << "  *reseller:modify*) exit " << modifyStatus << ";;\nesac\n";
    fs::permissions(path, fs::perms::owner_all);
    context.settings.SSHProgram = path;
  }

  AnsweringEditor editor;
};

TEST_F(EnvCommand, DeleteRefusesWithoutAskingOrWriting) {
  struct Case {
    const char* name;
    std::string line;
  } cases[] = {
      {"production", "Error: Environment production is required and cannot be deleted\n"},
      {"test", "Error: Environment test is the current environment, switch to another one first\n"},
      {"nosuch", "Error: Environment nosuch does not exist\n"},
  };
  const std::string before = configText();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    editor.reads = 0;
    editor.answers = {"y"};
    context.config.Environments["test"] = {api.server.url(), "KEY"};
    run(std::string("env delete ") + c.name);
    EXPECT_EQ(log.str(), c.line);
    EXPECT_EQ(editor.reads, 0);
    EXPECT_TRUE(context.commandFailed);
    EXPECT_EQ(configText(), before);
    EXPECT_EQ(backups(home.path()), 0);
    EXPECT_TRUE(context.config.Environments.count("production"));
  }
}

TEST_F(EnvCommand, DeleteKeepsWhatAnotherConsoleSavedMeanwhile) {
  // Another console, started from the same file, adds an environment after this one read it.
  config::Config other = context.config;
  other.Environments["foo"] = {"https://foo.example.test", "F"};
  output::StringSink otherOut;
  ASSERT_TRUE(config::Save(other, otherOut).ok());

  editor.answers = {"y"};
  run("env delete staging");
  EXPECT_EQ(log.str(), "");
  EXPECT_FALSE(context.commandFailed);
  std::string saved = configText();
  EXPECT_EQ(saved.find("staging:"), std::string::npos) << saved;
  EXPECT_NE(saved.find("foo:"), std::string::npos) << saved;
  EXPECT_TRUE(context.config.Environments.count("foo"));
  EXPECT_FALSE(context.config.Environments.count("staging"));
}

TEST_F(EnvCommand, AddNamesTheNewEnvironment) {
  fakeSsh(0);
  editor.answers = {"qa", "qa.example.test", "77", "y"};
  run("env add");
  EXPECT_NE(log.str().find("Added environment qa (https://qa.example.test)\n"), std::string::npos)
      << log.str();
  EXPECT_EQ(log.str().find("Error"), std::string::npos) << log.str();
  EXPECT_FALSE(context.commandFailed);
  EXPECT_NE(configText().find("qa:\n    url: https://qa.example.test\n    api-key: 5eed0abc\n"),
            std::string::npos)
      << configText();
}

TEST_F(EnvCommand, AFailedModifyNamesTheResellerLeftBehind) {
  fakeSsh(1);
  editor.answers = {"qa", "qa.example.test", "77", "y"};
  const std::string before = configText();
  run("env add");
  EXPECT_NE(log.str().find("Error: unable to add the admin permissions to the API Key\n"
                           "Reseller 314 was created on qa.example.test but not stored: finish "
                           "or remove it there by hand\n"),
            std::string::npos)
      << log.str();
  EXPECT_EQ(log.str().find("Added environment"), std::string::npos);
  EXPECT_TRUE(context.commandFailed);
  EXPECT_EQ(configText(), before);
  EXPECT_FALSE(context.config.Environments.count("qa"));
}

TEST_F(EnvCommand, AFailedCreateNamesNoReseller) {
  context.settings.SSHProgram = "/bin/false";
  editor.answers = {"qa", "qa.example.test", "77", "y"};
  run("env add");
  EXPECT_NE(log.str().find("Error: unable to create the API Key\n"), std::string::npos)
      << log.str();
  EXPECT_EQ(log.str().find("Reseller"), std::string::npos) << log.str();
  EXPECT_TRUE(context.commandFailed);
}

}  // namespace
}  // namespace cvn::commands
