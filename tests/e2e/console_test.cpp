// The console binary in script mode and on a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "e2e/harness.h"

namespace cvn::e2e {
namespace {

// The full prompt for the production environment, escape codes included. Interactive tests wait
// for it to know that the console is reading a new command line, so any change to the prompt's
// glyph or colours must be copied here.
const std::string kRedPrompt =
    "\033[38;5;202m✖ Corvane\033[97m(\033[31mproduction\033[97m)\033[0m\033[97m>\033[0m ";
// Only the environment part of the prompt. It is used where a test checks which environment is
// current without depending on the rest of the prompt.
const std::string kCyanStaging = "\033[97m(\033[36mstaging\033[97m)";

// One row of the script-mode table: the arguments given to the binary, a fragment stdout must
// contain, the exit status and the exact stderr.
struct ScriptCase {
  std::string name;
  std::vector<std::string> args;
  std::string stdoutHas;  // empty: stdout must be empty
  int status;
  // Defaults to empty, so a case that names no stderr requires the binary to write nothing there.
  std::string stderrIs = "";
  // Lets gtest print a failing parameter by its case name instead of dumping the struct's bytes.
  friend void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }
};

class ScriptModeTest : public ::testing::TestWithParam<ScriptCase> {};

// Each case gets a fresh home with the default configuration and runs with SCRIPT=1. Stdout is
// searched for the fragment when one is given, and must be exactly empty otherwise. Stderr is
// always compared whole.
TEST_P(ScriptModeTest, RunsOneCommand) {
  const ScriptCase& c = GetParam();
  TempHome home;
  home.writeDefaultConfig();
  ScriptResult r = runScript(home.path(), c.args, {{"SCRIPT", "1"}});
  EXPECT_EQ(r.status, c.status) << r.err;
  if (c.stdoutHas.empty()) {
    EXPECT_EQ(r.out, "");
  } else {
    EXPECT_NE(r.out.find(c.stdoutHas), std::string::npos) << r.out;
  }
  EXPECT_EQ(r.err, c.stderrIs);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptModeTest,
    ::testing::Values(
        ScriptCase{"Help", {"help"}, "\033[38;5;202m  Commands Groups:", 0},
        ScriptCase{
            "UnknownQuotesWholeLine", {"ver", "sion"}, "command not found: \"ver sion\"\n", 2},
        ScriptCase{"EmptyFirstArgumentPrintsNothing", {"", "help"}, "", 0},
        ScriptCase{"LeadingSpaceBecomesNbsp", {" help"}, "command not found: \"\\u00a0help\"\n", 2},
        ScriptCase{"SpacesInsideAnArgumentStayOneWord",
                   {"nope", "Acme Ltd"},
                   "command not found: \"nope Acme\\u00a0Ltd\"\n",
                   2},
        ScriptCase{"UnmatchedPatternPrintsTheUsage",
                   {"changelog", "latest"},
                   "",
                   2,
                   "\033[38;5;202mUsage:\033[0m\n  changelog [full|recent]\n"},
        ScriptCase{"HelpOfNothing", {"help", "nosuch"}, "Unknown command `nosuch`\n", 1},
        ScriptCase{"ShortcutsIgnoreExtraWords",
                   {"shortcuts", "anything"},
                   "Interactive mode Shortcuts",
                   0},
        ScriptCase{"ChangelogTwoReleases", {"changelog"}, "You can view the full changelog", 0}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

TEST(ScriptMode, HundredSpacesAtMostBecomeNbsp) {
  TempHome home;
  home.writeDefaultConfig();
  std::string arg = "x" + std::string(150, ' ') + "y";
  // Unlike the table above, this runs without SCRIPT; only stdout is searched.
  ScriptResult r = runScript(home.path(), {arg});
  std::string expectedWord = "x";
  for (int i = 0; i < 100; ++i) expectedWord += "\\u00a0";
  EXPECT_NE(r.out.find("command not found: \"" + expectedWord + std::string(50, ' ') + "y\""),
            std::string::npos)
      << r.out;
}

TEST(ScriptMode, NoTitleWhenOutputIsNoTerminal) {
  TempHome home;
  home.writeDefaultConfig();
  // `cvn-console config > file` gives the file the page alone.
  for (const std::map<std::string, std::string>& env :
       {std::map<std::string, std::string>{}, {{"SCRIPT", "1"}}}) {
    ScriptResult r = runScript(home.path(), {"config"}, env);
    EXPECT_EQ(r.out.find("\033]0;"), std::string::npos) << r.out;
    EXPECT_FALSE(r.out.empty());
  }
  // On a terminal the title is set.
  Pty pty(home.path(), {}, {"config"});
  EXPECT_EQ(pty.waitExit(), 0);
  EXPECT_NE(pty.output().find("\033]0;cvn-console (v"), std::string::npos) << pty.output();
}

TEST(ScriptMode, RunsWithoutAHistoryFile) {
  TempHome home;
  home.writeDefaultConfig();
  // A history file that cannot be opened (a directory in its place).
  std::filesystem::create_directories(home.configDir() + "/history.db");
  ScriptResult r = runScript(home.path(), {"help"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Help:"), std::string::npos) << r.out;
}

TEST(ScriptMode, MissingConfigPrintsHelpAndEndsWithZero) {
  TempHome home;
  // With no configuration written at all, help still ends with 0 and says where config.yml should
  // be created.
  ScriptResult r = runScript(home.path(), {"help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\033[91m Please create the config file: \033[0m" + home.configDir() +
                       "/config.yml"),
            std::string::npos)
      << r.out;
}

TEST(ScriptMode, BrokenConfigEndsWithOne) {
  TempHome home;
  // This configuration has only a staging environment, so help ends with 1 and names production as
  // missing.
  home.writeConfig("version: 1\nenvironments:\n  staging:\n    url: http://x\n    api-key: k\n");
  ScriptResult r = runScript(home.path(), {"help"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Production missing from configuration file"), std::string::npos);
}

// Each test in this fixture gets its own temporary home, with the default configuration written
// before the test body runs.
class Interactive : public ::testing::Test {
 protected:
  TempHome home;
  void SetUp() override { home.writeDefaultConfig(); }
};

// The banner's last line comes before the first prompt. Ctrl-D (0x04) on an empty line prints
// "exit" and ends with 0.
TEST_F(Interactive, PromptShowsProductionInRedAndCtrlDSaysExit) {
  Pty pty(home.path());
  ASSERT_TRUE(pty.waitFor("Type `help` for commands.")) << pty.output();
  ASSERT_TRUE(pty.waitFor(kRedPrompt)) << pty.output();
  pty.mark();
  pty.send("\x04");
  EXPECT_TRUE(pty.waitFor("exit")) << pty.output();
  EXPECT_EQ(pty.waitExit(), 0);
}

// Ctrl-D at a yes/no question counts as the answer, not as the end of input. Later empty lines and
// a command must run normally, with no "exit" printed, until "quit".
TEST_F(Interactive, CtrlDAtAQuestionLeavesLaterPromptsAlone) {
  Pty pty(home.path());
  ASSERT_TRUE(pty.waitFor(kRedPrompt)) << pty.output();
  pty.send("env delete staging\r");
  ASSERT_TRUE(pty.waitFor("[N/y]: ")) << pty.output();
  pty.send("\x04");
  ASSERT_TRUE(pty.waitFor(kRedPrompt)) << pty.output();
  pty.mark();
  // Two empty lines are sent so that any leftover end-of-input state would show up before the real
  // command runs.
  pty.send("\r");
  pty.send("\r");
  pty.send("zzz\r");
  ASSERT_TRUE(pty.waitFor("command not found: \"zzz\"")) << pty.sinceMark();
  EXPECT_EQ(pty.sinceMark().find("exit"), std::string::npos) << pty.sinceMark();
  pty.send("quit\r");
  EXPECT_EQ(pty.waitExit(), 0);
  // Ctrl-D answered "no": staging is still configured.
  EXPECT_NE(home.readFile(".cvn-console/config.yml").find("staging"), std::string::npos);
}

TEST_F(Interactive, EachPastedLineRunsAsItsOwnCommand) {
  Pty pty(home.path());
  ASSERT_TRUE(pty.waitFor(kRedPrompt)) << pty.output();
  pty.mark();
  // Bracketed paste: ESC[200~ and ESC[201~ wrap two lines that each end with a carriage return.
  // Each line must run on its own and in order, never joined into one command containing a
  // newline.
  pty.send("\x1b[200~zz1\rzz2\r\x1b[201~\r");
  ASSERT_TRUE(pty.waitFor("command not found: \"zz2\"")) << pty.sinceMark();
  std::string seen = pty.sinceMark();
  size_t first = seen.find("command not found: \"zz1\"");
  EXPECT_NE(first, std::string::npos) << seen;
  EXPECT_LT(first, seen.find("command not found: \"zz2\""));
  EXPECT_EQ(seen.find("zz1\nzz2"), std::string::npos) << seen;
  pty.send("quit\r");
  EXPECT_EQ(pty.waitExit(), 0);
  // Each line is its own history entry.
  std::string history = home.readFile(".cvn-console/history.db");
  EXPECT_NE(history.find("zz1\n"), std::string::npos) << history;
  EXPECT_NE(history.find("zz2\n"), std::string::npos) << history;
}

// At the value prompt "Environment name:", two Tabs and Up arrow (ESC[A) must do nothing: no
// command list appears and neither "shortcuts" nor "env add" is recalled. Ctrl-C then cancels the
// question. Up arrow at the main prompt must still recall "env add", which shows the command
// entered history.
TEST_F(Interactive, ValuePromptsOfferNoCompletionNorCommandHistory) {
  Pty pty(home.path());
  ASSERT_TRUE(pty.waitFor(kRedPrompt)) << pty.output();
  pty.send("shortcuts\r");
  ASSERT_TRUE(pty.waitFor(kRedPrompt)) << pty.output();
  pty.send("env add\r");
  ASSERT_TRUE(pty.waitFor("Environment name: ")) << pty.output();
  pty.mark();
  pty.send("\t\t");
  pty.send("\x1b[A");
  // Nothing appears: no command list, no recalled line.
  EXPECT_FALSE(pty.waitFor("env add", 700ms)) << pty.sinceMark();
  EXPECT_EQ(pty.sinceMark().find("shortcuts"), std::string::npos) << pty.sinceMark();
  EXPECT_EQ(pty.sinceMark().find("help"), std::string::npos) << pty.sinceMark();
  pty.send("\x03");
  ASSERT_TRUE(pty.waitFor(kRedPrompt)) << pty.sinceMark();
  // The main prompt still walks the history.
  pty.mark();
  pty.send("\x1b[A");
  EXPECT_TRUE(pty.waitFor("env add")) << pty.sinceMark();
  // The first Ctrl-C discards the recalled line; the second, on an empty prompt, ends the console.
  pty.send("\x03");
  pty.send("\x03");
  EXPECT_EQ(pty.waitExit(), 0);
}

// The sandbox hangs the server-list request, so the console's start-up priming pass never
// finishes. Both "quit" and Ctrl-D must leave the console waiting for that pass, which waitExit's
// -1 after 500ms shows. A Ctrl-C then ends the wait and the console exits with 0.
TEST(Leaving, CtrlCEndsTheWaitForAHungPriming) {
  Sandbox sandbox({"--hang-path", "/Admin/1.0/server/list_servers.json"});
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  for (const char* leave : {"quit\r", "\x04"}) {
    Pty pty(home.path());
    ASSERT_TRUE(pty.waitFor(kRedPrompt)) << pty.output();
    pty.send(leave);
    // The start-up pass hangs: the console waits for it.
    EXPECT_EQ(pty.waitExit(500ms), -1);
    pty.send("\x03");
    EXPECT_EQ(pty.waitExit(3s), 0) << pty.output();
  }
}

TEST_F(Interactive, EnvFromProcessEnvironmentWins) {
  // ENV in the process environment takes precedence over the default production, so the first
  // prompt already shows staging.
  Pty pty(home.path(), {{"ENV", "staging"}});
  EXPECT_TRUE(pty.waitFor(kCyanStaging)) << pty.output();
}

// Ctrl-C with text typed echoes ^C and throws the text away without running it, so no "Command
// List" appears. The console keeps running, and a second Ctrl-C on the empty prompt ends it with
// 0.
TEST_F(Interactive, CtrlCDiscardsTypedLineThenEndsOnEmptyPrompt) {
  Pty pty(home.path());
  ASSERT_TRUE(pty.waitFor(kRedPrompt));
  pty.mark();
  pty.send("help lis");
  ASSERT_TRUE(pty.waitFor("help lis"));
  pty.send("\x03");
  ASSERT_TRUE(pty.waitFor("^C"));
  // Marking after the echoed ^C ensures the prompt found next is the one printed after the
  // interrupt.
  pty.markAfter("^C");
  ASSERT_TRUE(pty.waitFor(kRedPrompt)) << pty.sinceMark();
  EXPECT_TRUE(pty.running());
  EXPECT_EQ(pty.sinceMark().find("Command List"), std::string::npos);
  pty.mark();
  pty.send("\x03");
  EXPECT_EQ(pty.waitExit(), 0);
}

// Ctrl-Z (0x1a) must not suspend the console: the next line still runs and the process stays
// alive.
TEST_F(Interactive, CtrlZIsDroppedAndCommandsRun) {
  Pty pty(home.path());
  ASSERT_TRUE(pty.waitFor(kRedPrompt));
  pty.mark();
  pty.send("\x1a");
  pty.send("ver sion\r");
  ASSERT_TRUE(pty.waitFor("command not found: \"ver sion\"")) << pty.sinceMark();
  EXPECT_TRUE(pty.running());
  pty.send("quit\r");
  EXPECT_EQ(pty.waitExit(), 0);
}

// The first session leaves exactly its two lines in the history file, in order and including
// "exit", with mode 0600. The second session uses Ctrl-R to search with "chAngelog", whose case
// differs from the stored line, and Enter runs the line found.
TEST_F(Interactive, HistoryIsKeptPrivatelyAndSearchedWithoutCase) {
  {
    Pty pty(home.path());
    ASSERT_TRUE(pty.waitFor(kRedPrompt));
    pty.send("Changelog Recent\r");
    ASSERT_TRUE(pty.waitFor("command not found"));
    pty.markAfter("command not found");
    ASSERT_TRUE(pty.waitFor(kRedPrompt));
    pty.send("exit\r");
    ASSERT_EQ(pty.waitExit(), 0);
  }
  EXPECT_EQ(home.readFile(".cvn-console/history.db"), "Changelog Recent\nexit\n");
  // Only the permission bits are compared, so the file-type bits in st_mode do not matter.
  struct stat st {};
  ASSERT_EQ(stat((home.configDir() + "/history.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Pty pty(home.path());
  ASSERT_TRUE(pty.waitFor(kRedPrompt));
  pty.mark();
  pty.send("\x12");  // Ctrl-R
  pty.send("chAngelog");
  ASSERT_TRUE(pty.waitFor("Changelog Recent")) << pty.sinceMark();
  pty.mark();
  pty.send("\r");
  ASSERT_TRUE(pty.waitFor("command not found: \"Changelog Recent\"")) << pty.sinceMark();
  pty.markAfter("command not found");
  ASSERT_TRUE(pty.waitFor(kRedPrompt));
  pty.send("\x04");
  EXPECT_EQ(pty.waitExit(), 0);
}

// Arrow keys end a history search and then move on the line found, as in bash: they never
// become part of the pattern.
TEST_F(Interactive, ArrowKeysEndAHistorySearch) {
  {
    // The history is written directly, so the search has exactly one line to find.
    std::ofstream history(home.configDir() + "/history.db");
    history << "Changelog Recent\n";
  }
  Pty pty(home.path());
  ASSERT_TRUE(pty.waitFor(kRedPrompt));
  pty.mark();
  pty.send("\x12");  // Ctrl-R
  pty.send("angel");
  ASSERT_TRUE(pty.waitFor("Changelog Recent")) << pty.sinceMark();
  pty.mark();
  // The match starts at "angel"; two steps right, one left, then a letter.
  pty.send("\033[C\033[C\033[DX\r");
  ASSERT_TRUE(pty.waitFor("command not found: \"ChaXngelog Recent\"")) << pty.sinceMark();
  pty.markAfter("command not found");
  ASSERT_TRUE(pty.waitFor(kRedPrompt));
  pty.send("\x04");
  EXPECT_EQ(pty.waitExit(), 0);
}

// A unique prefix is completed with a trailing space ("shortc" becomes "shortcuts "). After
// "changelog ", two Tabs list the subcommands full and recent. The two Ctrl-C first clear the
// line, then end the console.
TEST_F(Interactive, TabCompletesCommandWords) {
  Pty pty(home.path());
  ASSERT_TRUE(pty.waitFor(kRedPrompt));
  pty.mark();
  pty.send("shortc\t");
  ASSERT_TRUE(pty.waitFor("shortcuts ")) << pty.sinceMark();
  pty.send("\r");
  EXPECT_TRUE(pty.waitFor("Interactive mode Shortcuts")) << pty.sinceMark();
  pty.mark();
  pty.send("changelog \t\t");
  EXPECT_TRUE(pty.waitFor("full")) << pty.sinceMark();
  EXPECT_TRUE(pty.waitFor("recent")) << pty.sinceMark();
  pty.send("\x03\x03");
  EXPECT_EQ(pty.waitExit(), 0);
}

// With hide-banner set, the start shows the one-line title instead of the lettering. Help still
// prints the full lettering, which the "\\___|" fragment detects.
TEST_F(Interactive, HideBannerShowsOneLine) {
  home.writeConfig(
      "version: 1\nhide-banner: true\nenvironments:\n  production:\n    url: http://127.0.0.1:9\n  "
      "  api-key: k\n");
  Pty pty(home.path());
  ASSERT_TRUE(pty.waitFor("Type `help` for commands."));
  EXPECT_NE(pty.output().find("\033[38;5;202mCorvane Console \033[97mv"), std::string::npos);
  pty.mark();
  pty.send("help\r");
  EXPECT_TRUE(pty.waitFor("\\___|")) << pty.sinceMark();  // the full lettering in help
}

}  // namespace
}  // namespace cvn::e2e

namespace cvn::e2e {
namespace {

TEST(History, KeepsTheNewest500Lines) {
  TempHome home;
  home.writeDefaultConfig();
  {
    std::ofstream history(home.configDir() + "/history.db");
    for (int i = 0; i < 600; ++i) history << "line " << i << "\n";
  }
  // An interactive start trims the file (script mode leaves it alone).
  Pty pty(home.path());
  ASSERT_TRUE(pty.waitFor(kRedPrompt)) << pty.output();
  pty.send("\x04");
  ASSERT_EQ(pty.waitExit(), 0);
  std::string kept = home.readFile(".cvn-console/history.db");
  // One newline per entry, so this counts the entries kept.
  EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 500);
  EXPECT_EQ(kept.rfind("line 100\n", 0), 0u);
  EXPECT_NE(kept.find("line 599\n"), std::string::npos);
}

}  // namespace
}  // namespace cvn::e2e
