/*
 * Tests each stage of shell completion with tables of cases: naming the shell, unquoting words,
 * building the prompt line for each shell, formatting the candidates for each shell, and a full
 * answer from a command tree. The last fixture installs the server and env handlers and fills the
 * cache with three servers. Completing server names therefore needs no request, which its final
 * assertion checks. Each table loop streams the failing input so a mismatch names its case.
 */
#include "commands/shell_completion.h"

#include <gtest/gtest.h>

#include "cache/server_list_store.h"
#include "commands/env_command.h"
#include "commands/server_command.h"
#include "commands/test_fixture.h"

namespace cvn::commands {
namespace {

using Shell = CompletionShell;

// Only exact lowercase names are accepted; a capital letter or a trailing space is rejected.
TEST(CompletionShellTest, OnlyTheThreeShellsAreNamed) {
  struct Case {
    std::string_view name;
    std::optional<Shell> shell;
  } cases[] = {
      {"bash", Shell::Bash},   {"zsh", Shell::Zsh}, {"fish", Shell::Fish},
      {"Bash", std::nullopt},  {"1", std::nullopt}, {"tcsh", std::nullopt},
      {"bash ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(completionShell(c.name), c.shell) << c.name;
}

// The cases follow POSIX quoting: an unterminated quote runs to the end, '\'' joins single-quoted
// pieces, and quotes can open in the middle of a word.
TEST(ShellUnquoteTest, QuotesAndEscapesAsAShellReadsThem) {
  struct Case {
    std::string typed;
    std::string plain;
  } cases[] = {
      {"", ""},
      {"server", "server"},
      {R"(Kiwi\ Coffee)", "Kiwi Coffee"},
      {R"("Kiwi Coffee")", "Kiwi Coffee"},
      {R"("Kiwi Co)", "Kiwi Co"},  // still being typed
      {"'Kiwi Co", "Kiwi Co"},
      {R"('it'\''s')", "it's"},
      {R"("a \"b\" \$c \d")", R"(a "b" $c \d)"},  // only four escapes inside double quotes
      {R"('a\b')", R"(a\b)"},                     // none inside single quotes
      {R"(a\)", "a"},                             // a lone backslash at the end
      {R"(O"'"Brien)", "O'Brien"},
  };
  for (const auto& c : cases) EXPECT_EQ(shellUnquote(c.typed), c.plain) << c.typed;
}

// Each expected line spells the no-break space as its UTF-8 bytes C2 A0. The literal is split
// after \xA0 because a following 'C' is a hex digit and would otherwise be read into the escape.
TEST(CompletionLineTest, WordsKeepTheirSpacesAsNoBreakSpaces) {
  struct Case {
    Shell shell;
    std::vector<std::string> words;
    std::string line;
  } cases[] = {
      {Shell::Bash, {}, ""},
      {Shell::Bash, {""}, ""},
      {Shell::Bash, {"ser"}, "ser"},
      {Shell::Bash, {"server", ""}, "server "},
      {Shell::Bash,
       {"client", R"(Kiwi\ Co)"},
       "client Kiwi\xC2\xA0"
       "Co"},
      {Shell::Bash, {R"("client")", "'x y'"}, "client x\xC2\xA0y"},
      // zsh hands every word over plain: a backslash is part of the name.
      {Shell::Zsh,
       {"client", R"(Kiwi Co\)"},
       "client Kiwi\xC2\xA0"
       "Co\\"},
      // fish: the earlier words plain, the last one as typed.
      {Shell::Fish,
       {R"(a\b)", R"("Kiwi Co)"},
       "a\\b Kiwi\xC2\xA0"
       "Co"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(completionLine(c.shell, c.words), c.line) << ::testing::PrintToString(c.words);
  }
}

TEST(FormatCandidatesTest, EachShellGetsItsOwnForm) {
  // Candidates arrive with no-break spaces, as names with spaces travel through the line;
  // formatCandidates turns them back into spaces.
  const std::string kiwi =
      "Kiwi\xC2\xA0"
      "Coffee\xC2\xA0Roasters";
  // typed is only the word's first characters; for bash its leading quote decides the quoting of
  // every candidate.
  struct Case {
    Shell shell;
    std::vector<std::string> candidates;
    std::string typed;
    std::string text;
  } cases[] = {
      {Shell::Bash, {}, "", ""},
      {Shell::Bash, {"server", "shortcuts"}, "s", "server\nshortcuts\n"},
      {Shell::Bash, {kiwi}, "Kiw", "Kiwi\\ Coffee\\ Roasters\n"},
      {Shell::Bash, {kiwi}, "\"Kiw", "\"Kiwi Coffee Roasters\"\n"},
      {Shell::Bash, {kiwi}, "'Kiw", "'Kiwi Coffee Roasters'\n"},
      {Shell::Bash, {"O'Brien & Co"}, "O", "O\\'Brien\\ \\&\\ Co\n"},
      {Shell::Bash, {"O'Brien"}, "'O", "'O'\\''Brien'\n"},
      {Shell::Bash, {"say \"$x\""}, "\"s", "\"say \\\"\\$x\\\"\"\n"},
      {Shell::Bash, {"a*b?", "~x", "#y"}, "", "a\\*b\\?\n\\~x\n\\#y\n"},
      {Shell::Bash,
       {"web1.acme.co.nz", "10.0.0.1/24", "a-b_c@d"},
       "",
       "web1.acme.co.nz\n10.0.0.1/24\na-b_c@d\n"},
      {Shell::Zsh, {kiwi, "O'Brien"}, "Kiw", "Kiwi Coffee Roasters\nO'Brien\n"},
      {Shell::Fish, {kiwi}, "\"Kiw", "Kiwi Coffee Roasters\n"},
      // A candidate that cannot stand on a line of its own is left out; the rest are kept.
      {Shell::Bash, {"evil\nrm -rf", "ok", "tab\there", "", "bell\a"}, "", "ok\n"},
      {Shell::Fish, {"evil\nname", "fine"}, "", "fine\n"},
  };
  for (const auto& c : cases) {
    // The message shows both the candidates and the typed word, since the output depends on both.
    EXPECT_EQ(formatCandidates(c.shell, c.candidates, c.typed), c.text)
        << ::testing::PrintToString(c.candidates) << " after " << c.typed;
  }
}

// The fixture installs two command handlers and fills a cache, so completion of server names can
// be checked without any API reply.
class CompleteForShellTest : public testing::CommandTest {
 protected:
  CompleteForShellTest() {
    install<ServerHandler>();
    install<EnvHandler>();
    // The fixture's cache is set up for the single stage "test", the same stage the servers are
    // added under below.
    cache::Cache& store = useCache({"test"});
    std::vector<cache::ServerListStore::Entry> servers;
    int id = 1;
    for (const char* name : {"web1.acme.co.nz", "web2.acme.co.nz", "db1.acme.co.nz"}) {
      cache::ServerListStore::Entry entry;
      // IDs count up from 1, so the three servers get "1", "2" and "3".
      entry.ID = std::to_string(id++);
      entry.Name = name;
      servers.push_back(entry);
    }
    // An empty return from Add is taken to mean every entry was stored.
    EXPECT_TRUE(store.servers().Add("test", servers).empty());
  }
};

// An empty word lists the top-level commands. A known server name followed by a partial word lists
// that server's subcommands, and an unknown server or command gives nothing. For bash a quoted
// server name is unquoted before it is matched.
TEST_F(CompleteForShellTest, AnswersFromTheTreeAndTheCache) {
  struct Case {
    Shell shell;
    std::vector<std::string> words;
    std::string text;
  } cases[] = {
      {Shell::Bash, {"ser"}, "server\n"},
      {Shell::Bash, {""}, "env\nserver\n"},
      {Shell::Bash, {"server", "web"}, "web1.acme.co.nz\nweb2.acme.co.nz\n"},
      {Shell::Zsh, {"server", "d"}, "db1.acme.co.nz\n"},
      {Shell::Fish, {"server", "db1.acme.co.nz", "re"}, "reboot\nrescue\n"},
      {Shell::Bash, {"server", "\"db1.acme.co.nz\"", "sh"}, "show\nshutdown\n"},
      {Shell::Bash, {"server", "nosuch", "sh"}, ""},
      {Shell::Bash, {"nosuch", ""}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(completeForShell(handler, c.shell, c.words), c.text)
        << ::testing::PrintToString(c.words);
  }
  // The server names come from the cache alone; the fake API records no request.
  EXPECT_TRUE(api.server.requests().empty()) << "completion from the cache asks the API nothing";
}

}  // namespace
}  // namespace cvn::commands
