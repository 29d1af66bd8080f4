/*
 * Tests the help command against a handler holding the changelog, shortcuts, help and quit
 * commands plus two fake commands whose help trees are built here. Each test runs one line through
 * the fixture's `run` and compares the whole printed text, ANSI colour escapes included, with a
 * string assembled from the same pieces: the title, the banner and `pad` for the 45-column usage
 * field. The tests also check the outcome each line ends with, that unknown paths end NotFound
 * with nothing logged, and the completion branch the help command builds from the registered
 * commands' help trees.
 */
#include "commands/help_command.h"

#include <gtest/gtest.h>

#include "commands/test_fixture.h"

#include <memory>

#include "commands/changelog.h"
#include "commands/quit_exit.h"
#include "commands/shortcuts.h"
#include "output/banner.h"
#include "util/strings.h"

namespace cvn::commands {
namespace {

// A command that only describes itself: enough for the help pages and the completion branch.
class FakeCommand : public shell::Command {
 public:
  explicit FakeCommand(shell::Help help) : help_(std::move(help)) {}
  // The help command's completion branch is built from `HelpAll`, not from this item: the branch
  // test finds add, delete and list under env, never "fake".
  shell::CompletionItem Completer(shell::Handler&) override { return shell::staticItem("fake"); }
  shell::Help HelpAll() override { return help_; }
  Outcome Run(const std::vector<std::string>&, shell::Handler&) override { return Outcome::Done(); }

 private:
  shell::Help help_;
};

// A first-level entry with its own usage and three sub-commands, each with a FullCommand and
// CommandParams. The long description holds "\n" breaks, which the page test expects each indented
// by one space, so its empty line prints as a lone space.
shell::Help envHelp() {
  return shell::Help{
      .Commands = {
          {.Command = "env",
           .FullCommand = "env",
           .CommandParams = "env <environment>",
           .Description = "Add, Delete and switch between environments production/staging/demo etc",
           .LongDescription =
               "Switch between different environments. You can configure different environments "
               "eg: production, staging, etc in\nthe configuration file, located at "
               "'~/.cvn-console/config.yml'.\n\nThis configuration file has only one required "
               "environment which is the 'production' environment.",
           .Commands =
               {
                   {.Command = "add",
                    .FullCommand = "env add",
                    .CommandParams = "env add",
                    .Description = "Add a new environment to the console.",
                    .LongDescription =
                        "Adds a new MyCvn instances to cvn-console. This will prompt you for the "
                        "requiredinformation to add a new\nreseller to MyCvn and then add it to "
                        "the configuration file located at '~/.cvn-console/config.yml'."},
                   {.Command = "delete",
                    .FullCommand = "env delete",
                    .CommandParams = "env delete <environment>",
                    .Description = "Remove and environment from the console.",
                    .LongDescription = "Remove an environment from cvn-console."},
                   {.Command = "list",
                    .FullCommand = "env list",
                    .CommandParams = "env list",
                    .Description = "List all configured environments",
                    .LongDescription =
                        "List all configured environments. This will list all environments "
                        "configured in the configuration file\nlocated at "
                        "'~/.cvn-console/config.yml'."},
               }},
      }};
}

// The first-level entry has no usage of its own, and one nested entry has no FullCommand.
shell::Help serverHelp() {
  // The nested order, reboot then containers, is kept as written in both the list page and the
  // completion branch. Only the first level of the branch is sorted.
  return shell::Help{
      .Commands = {
          {.Command = "server",
           .FullCommand = "server",
           .Description = "Server commands",
           .Commands =
               {
                   {.Command = "reboot",
                    .FullCommand = "server reboot",
                    .CommandParams = "server <name> reboot",
                    .Description = "Reboot a server"},
                   {.Command = "containers",
                    .FullCommand = "server containers",
                    .CommandParams = "server <name> containers",
                    .Description = "List the container stacks",
                    .Commands = {{.Command = "name",
                                  .Description = "Select one stack",
                                  .Commands = {{.Command = "dockerfile",
                                                .FullCommand = "server containers name dockerfile",
                                                .CommandParams = "server <name> containers name "
                                                                 "<name> dockerfile",
                                                .Description = "Show the compose file"}}}}},
               }},
      }};
}

// Right-pads with spaces up to `width`. The count is clamped to zero, so a longer text comes back
// unchanged. For example, pad("env add", 45) appends 38 spaces.
std::string pad(const std::string& text, size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// Renders the banner into a string so that expectations can start with its exact bytes. Both the
// main page and the list page begin with it.
std::string banner() {
  output::StringSink sink;
  output::Banner(sink, "2.9");
  return sink.str();
}

// Heads every single-command page. The unknown-path messages are printed without it.
const std::string kTitle = "\033[33mCorvane Console Help\n\033[0m\n";
// Closes both the main page and the list page, followed by one more empty line.
const std::string kClientIdNote =
    "\t\033[90m* Commands use the client_id in the prompt and operate inside clients "
    "accounts.\033[0m\n";

// Commands are registered in the order changelog, env, server, shortcuts, help, quit, yet the
// pages list them as changelog, env, help, quit, server, shortcuts. The order therefore comes from
// the sorted command words. Quit gets a callback that does nothing.
class HelpCommandTest : public testing::CommandTest {
 protected:
  HelpCommandTest() {
    install<ChangelogHandler>();
    handler.Register("env", std::make_unique<FakeCommand>(envHelp()));
    handler.Register("server", std::make_unique<FakeCommand>(serverHelp()));
    install<ShortcutsHandler>();
    install<HelpHandler>();
    install<QuitHandler>([](int) {});
  }
};

// A page shows FullCommand and Description on the first line, then a Usage block with
// CommandParams, then a Description block with each LongDescription line indented by one space,
// then one empty line.
TEST_F(HelpCommandTest, PageOfSubCommand) {
  EXPECT_EQ(run("help env delete"),
            kTitle +
                "\033[97menv delete\033[0m - \033[90mRemove and environment from the "
                "console.\n\033[0m"
                "\n\n\033[38;5;202mUsage:\033[0m\n\n \033[97menv delete <environment>\033[0m\n"
                "\n\n\033[38;5;202mDescription:\033[0m\n\n Remove an environment from "
                "cvn-console.\n"
                "\n");
}

// Sub-entries are listed under "Sub Commands" by their FullCommand, padded to 45 columns, each
// followed by its Description.
TEST_F(HelpCommandTest, PageWithMultiLineDescriptionAndSubCommands) {
  EXPECT_EQ(
      run("help env"),
      kTitle +
          "\033[97menv\033[0m - \033[90mAdd, Delete and switch between environments "
          "production/staging/demo etc\n\033[0m"
          "\n\n\033[38;5;202mUsage:\033[0m\n\n \033[97menv <environment>\033[0m\n"
          "\n\n\033[38;5;202mDescription:\033[0m\n\n"
          " Switch between different environments. You can configure different environments eg: "
          "production, staging, etc in\n"
          " the configuration file, located at '~/.cvn-console/config.yml'.\n"
          " \n"
          " This configuration file has only one required environment which is the 'production' "
          "environment.\n"
          "\n\n\033[38;5;202mSub Commands:\n\033[0m\n" +
          "  " + pad("env add", 45) + " Add a new environment to the console.\n" + "  " +
          pad("env delete", 45) + " Remove and environment from the console.\n" + "  " +
          pad("env list", 45) + " List all configured environments\n" + "\n");
}

TEST_F(HelpCommandTest, PageWithoutUsageFallsBackToCommandWord) {
  // "name" has neither FullCommand nor CommandParams: the word titles the page, no usage
  // block, and its children are listed by their full paths.
  EXPECT_EQ(run("help server containers name"),
            kTitle + "\033[97mname\033[0m - \033[90mSelect one stack\n\033[0m" +
                "\n\n\033[38;5;202mSub Commands:\n\033[0m\n" + "  " +
                pad("server containers name dockerfile", 45) + " Show the compose file\n" + "\n");
}

// The first entry named help has a usage but no long description, so its page has no Description
// block.
TEST_F(HelpCommandTest, HelpOfHelp) {
  EXPECT_EQ(run("help help"),
            kTitle +
                "\033[97mhelp\033[0m - \033[90mShow the full summary of commands\n\033[0m"
                "\n\n\033[38;5;202mUsage:\033[0m\n\n \033[97mhelp\033[0m\n"
                "\n");
}

// Two messages. A first word that names no command is quoted back, and the match is
// case-sensitive, so "Env" fails. A later word that matches no sub-entry, or a word left over
// after a leaf, gives the plain message. Both go to standard output, which is why the log stays
// empty.
TEST_F(HelpCommandTest, UnknownPaths) {
  struct Case {
    std::string line;
    std::string want;
  };
  const Case cases[] = {
      {"help env frobnicate", "Unknown command.\n"},
      {"help env delete staging", "Unknown command.\n"},
      // The first entry named help has no sub-entries.
      {"help help list", "Unknown command.\n"},
      {"help frobnicate", "Unknown command `frobnicate`\n"},
      {"help Env", "Unknown command `Env`\n"},
      // A line ending in a space has an empty second word.
      {"help ", "Unknown command ``\n"},
      {"help  env", "Unknown command ``\n"},
  };
  // Each line is checked for both its text and its NotFound outcome.
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.line), c.want) << c.line;
    EXPECT_EQ(outcome, Outcome::NotFound()) << c.line;
  }
  EXPECT_EQ(log.str(), "");
}

// Every page, including the help of a command installed by its handler, ends Done and writes
// nothing to the error stream.
TEST_F(HelpCommandTest, EveryPageIsDone) {
  for (const char* line :
       {"help", "help list", "help list everything", "help env", "help env delete", "help help",
        "help server containers name", "help quit"}) {
    EXPECT_NE(run(line), "") << line;
    EXPECT_EQ(outcome, Outcome::Done()) << line;
  }
  EXPECT_EQ(err.str(), "");
}

TEST_F(HelpCommandTest, ListIgnoresFurtherWords) {
  EXPECT_EQ(run("help list everything"), run("help list"));
}

// One group per command word in sorted order, separated by empty lines. Inside a group the usages
// come depth-first in tree order. An entry without CommandParams gets no line, but its children
// still do. The help group carries its nested "help list" entry.
TEST_F(HelpCommandTest, ListHelp) {
  auto line = [](const std::string& usage, const std::string& description) {
    // One list line: a 4-space indent, a colour escape and a space, the usage padded to 45
    // columns, a reset, then the description.
    return "    \033[97m " + pad(usage, 45) + "\033[0m " + description + "\n";
  };
  std::string want =
      banner() +
      "\033[38;5;202m  Command List:\n\n\033[90m     Use `help <command>` for more detail on each "
      "command.\033[0m\n" +
      "\n" +
      line("changelog [full|recent]", "Print out the most recent/all entries from the changelog") +
      "\n" +
      line("env <environment>",
           "Add, Delete and switch between environments production/staging/demo etc") +
      line("env add", "Add a new environment to the console.") +
      line("env delete <environment>", "Remove and environment from the console.") +
      line("env list", "List all configured environments") + "\n" +
      line("help", "Show the full summary of commands") +
      line("help <command> [command]", "Show detailed help about `command`") +
      line("help list", "Lists all commands") + "\n" + line("quit", "Exit the application") + "\n" +
      // No line for the bare server entry nor for "name"; their children are listed.
      line("server <name> reboot", "Reboot a server") +
      line("server <name> containers", "List the container stacks") +
      line("server <name> containers name <name> dockerfile", "Show the compose file") + "\n" +
      line("shortcuts", "Interactive mode shortcut keys") + "\n" + "\n" + kClientIdNote + "\n";
  EXPECT_EQ(run("help list"), want);
}

// Each command word's first-level Description is summarised, with help itself left out of the
// groups and shown under its own Help Commands section instead.
TEST_F(HelpCommandTest, MainHelp) {
  auto summary = [](const std::string& word, const std::string& description) {
    // Right-aligns the word in ten columns. "env" gets 7 spaces and "shortcuts" gets one.
    return "    \033[38;5;130m" + std::string(10 - word.size(), ' ') + word +
           "\033[0m: " + description + "\n";
  };
  std::string want =
      banner() +
      "\033[90m  Use tab to auto-complete commands, partial strings will be looked up "
      "on-demand.\033[0m\n" +
      "\n" + "\033[38;5;202m  Help:\n\033[0m\n" +
      "  These are the main command groups, each group will have one or more commands "
      "underneath\n  use 'help <command>' to get more help and view the sub "
      "commands.\n\n\033[0m\n" +
      "\033[38;5;202m  Commands Groups:\n\n\033[90m     Use `help <command>` for more detail on "
      "each command.\033[0m\n" +
      "\n" + summary("changelog", "Print out the most recent/all entries from the changelog") +
      summary("env", "Add, Delete and switch between environments production/staging/demo etc") +
      summary("quit", "Exit the application") + summary("server", "Server commands") +
      summary("shortcuts", "Interactive mode shortcut keys") + "\n\n" +
      "\033[38;5;202m  Help Commands:\n\033[0m\n" + "    \033[97m " + pad("help", 45) +
      "\033[0m Show the full summary of commands\n" + "    \033[97m " +
      pad("help <command> [command]", 45) + "\033[0m Show detailed help about `command`\n" +
      "    \033[97m " + pad("help list", 45) + "\033[0m Lists all commands\n" + "\n" + "\n" +
      kClientIdNote + "\n";
  EXPECT_EQ(run("help"), want);
}

// HideBanner is set, yet `rfind(banner(), 0) == 0` still finds the full banner at the very start
// of the main page.
TEST_F(HelpCommandTest, MainHelpShowsFullBannerWhateverTheConfiguration) {
  context.config.HideBanner = true;
  EXPECT_EQ(run("help").rfind(banner(), 0), 0u);
}

// Keeps only the item names, so completion trees compare as plain word lists.
std::vector<std::string> names(const std::vector<shell::CompletionItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.name);
  return out;
}

// At the first level the branch holds the other command words with "list" sorted in among them,
// between env and quit. Help itself is left out. Deeper levels follow the help trees, including
// "name", which has no FullCommand.
TEST_F(HelpCommandTest, CompletionBranchFollowsSortedKeys) {
  shell::CompletionItem help = HelpHandler().Completer(handler);
  EXPECT_EQ(help.name, "help");
  ASSERT_EQ(names(help.children),
            (std::vector<std::string>{"changelog", "env", "list", "quit", "server", "shortcuts"}));
  EXPECT_EQ(names(help.children[1].children), (std::vector<std::string>{"add", "delete", "list"}));
  // children[2] is "list", which takes no further word.
  EXPECT_TRUE(help.children[2].children.empty());
  const shell::CompletionItem& server = help.children[4];
  ASSERT_EQ(names(server.children), (std::vector<std::string>{"reboot", "containers"}));
  ASSERT_EQ(names(server.children[1].children), (std::vector<std::string>{"name"}));
  EXPECT_EQ(names(server.children[1].children[0].children),
            (std::vector<std::string>{"dockerfile"}));

  // Completion runs through the handler's whole tree, so "help " is followed by the branch checked
  // above.
  shell::CompletionItem root = handler.Completer();
  EXPECT_EQ(shell::complete(root, "help s"), (std::vector<std::string>{"server", "shortcuts"}));
  EXPECT_EQ(shell::complete(root, "help env d"), (std::vector<std::string>{"delete"}));
  EXPECT_EQ(shell::complete(root, "help server containers name "),
            (std::vector<std::string>{"dockerfile"}));
}

using HelpCompletion = testing::CommandTest;

// With only changelog beside help, "list" sorts after it. Help itself is still not offered.
TEST_F(HelpCompletion, ListGoesLastWhenNoCommandSortsAfterIt) {
  install<ChangelogHandler>();
  install<HelpHandler>();
  EXPECT_EQ(names(HelpHandler().Completer(handler).children),
            (std::vector<std::string>{"changelog", "list"}));
}

// Both entries are named "help", as the completer built from them shows. Only the second one nests
// "help list".
TEST_F(HelpCompletion, HelpHasTwoEntriesAndNoLongDescriptions) {
  shell::Help help = HelpHandler().HelpAll();
  ASSERT_EQ(help.Commands.size(), 2u);
  EXPECT_EQ(help.Commands[0].CommandParams, "help");
  EXPECT_EQ(help.Commands[1].CommandParams, "help <command> [command]");
  ASSERT_EQ(help.Commands[1].Commands.size(), 1u);
  EXPECT_EQ(help.Commands[1].Commands[0].FullCommand, "help list");
  EXPECT_EQ(names(help.GenerateCompleter()), (std::vector<std::string>{"help", "help"}));
}

}  // namespace
}  // namespace cvn::commands
