/*
 * Checks the `config` command by comparing its output with what the config help functions print
 * for the same settings. The test pins the framing, order and headings, not the help text itself.
 * The fixture sets an example URL and a source address so that both can be found in the sections
 * that use them. run clears the captured output before each call. Further tests cover extra words
 * and the help and completion records.
 */
#include "commands/config_command.h"

#include <gtest/gtest.h>

#include "commands/test_fixture.h"

#include "config/config_help.h"
#include "util/format.h"

namespace cvn::commands {
namespace {

class ConfigCommandTest : public testing::CommandTest {
 protected:
  ConfigCommandTest() {
    context.settings.ExampleProductionURL = "https://api.example.net";
    context.settings.AllowedSourceAddresses = {"192.0.2.1"};
  }
  std::string run(const std::vector<std::string>& words) {
    out.clear();
    (void)ConfigHandler().Run(words, handler);
    return out.str();
  }
};

TEST_F(ConfigCommandTest, ShowsTheFileStructureWithBrownHeadings) {
  const std::string brown = "\033[38;5;130m";
  output::StringSink structure, example, api;
  config::PrintConfigurationHelp(structure, context.settings, brown, 0);
  config::PrintExampleConfig(example, context.settings, brown, 0);
  config::PrintAPIHelp(api, context.settings, brown);

  // The expected page is built from the same helpers with the same colour and indent the command
  // passes. A change in the order of sections, a heading or a separating newline therefore fails
  // here, while changes inside the help text do not.
  EXPECT_EQ(run({"config"}),
            "\033[38;5;202mConsole Configuration File\n\033[0m\n" + structure.str() + "\n" + brown +
                "Environment Variables:\033[0m\n\n" +
                "   ENV                                           Which environment to switch to "
                "on startup eg: staging or production.\n"
                "   CLIENT_ID                                     The client_id to assume on "
                "startup.\n" +
                example.str() + "\n" + api.str());
  // These confirm that the fixture's URL reaches the structure section and its source address
  // reaches the API section.
  EXPECT_NE(structure.str().find("eg: 'https://api.example.net'"), std::string::npos);
  EXPECT_NE(api.str().find("-m Job -i 192.0.2.1\n"), std::string::npos);
}

TEST_F(ConfigCommandTest, IgnoresFurtherWords) {
  // A second word, even an empty one, matches no route and prints nothing.
  EXPECT_EQ(run({"config", "show"}), "");
  EXPECT_EQ(run({"config", ""}), "");
}

TEST_F(ConfigCommandTest, HelpAndCompletion) {
  ConfigHandler config;
  shell::Help help = config.HelpAll();
  ASSERT_EQ(help.Commands.size(), 1u);
  EXPECT_EQ(help.Commands[0].Command, "config");
  EXPECT_EQ(help.Commands[0].FullCommand, "config");
  EXPECT_EQ(help.Commands[0].CommandParams, "config");
  EXPECT_EQ(help.Commands[0].Description, "Configuration help + examples");
  EXPECT_TRUE(help.Commands[0].LongDescription.empty());
  EXPECT_TRUE(help.Commands[0].Commands.empty());

  // With no parameters in its route, the completer offers only the fixed word, with no dynamic
  // values and no children.
  shell::CompletionItem item = config.Completer(handler);
  EXPECT_EQ(item.name, "config");
  EXPECT_FALSE(item.dynamic());
  EXPECT_TRUE(item.children.empty());
}

}  // namespace
}  // namespace cvn::commands
