// What the console does for an operator's shell: NO_COLOR, and the --help and --version
// options that work before any configuration exists.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "build_info.h"
#include "e2e/harness.h"
#include "net/test_nameserver.h"

namespace cvn::e2e {
namespace {

// A colour or style sequence (SGR), matched independently of the console's own filter.
const char* const kStyle = "\x1b\\[[0-9;:]*m";

// Removes every SGR sequence that kStyle matches from a copy of the text, so a coloured run can be
// compared byte for byte with its NO_COLOR run; for example "\033[31m> \033[0mERROR" becomes ">
// ERROR".
std::string unstyled(std::string text) {
  RE2::GlobalReplace(&text, kStyle, "");
  return text;
}

// True when at least one SGR sequence appears anywhere in the text, because PartialMatch needs no
// anchoring.
bool hasStyle(const std::string& text) {
  return RE2::PartialMatch(text, kStyle);
}

// One scripted run in the NO_COLOR table; with designated initialisers a case can leave the error
// piece, status, input and configured at their defaults.
struct ColourCase {
  const char* name;
  std::vector<std::string> args;
  // A coloured piece the run shows today without NO_COLOR (standard output, then standard
  // error); with NO_COLOR its text is shown without the sequences.
  std::string colouredOut;
  std::string colouredErr;
  // The exit status expected from both the coloured run and the NO_COLOR run.
  int status = 0;
  std::string input = "";  // answers to questions
  // When false the home gets no config file, so the run ends in the configuration help instead of
  // the command.
  bool configured = true;
};

class NoColour : public ::testing::Test {
 protected:
  // One sandbox for every test of the fixture: it starts on first use and is kept for the rest of
  // the process, so no case starts its own server.
  static Sandbox& sandbox() {
    static Sandbox running;
    return running;
  }

  // Only a case with answers goes through runScriptWithInput; every other case runs without any
  // input given.
  ScriptResult run(const TempHome& home, const ColourCase& c,
                   std::map<std::string, std::string> extra) {
    if (c.input.empty()) return runScript(home.path(), c.args, extra);
    return runScriptWithInput(home.path(), c.args, extra, c.input);
  }
};

// Each case runs three times from one fresh home: without NO_COLOR, with NO_COLOR empty, and with
// NO_COLOR set to "1".
TEST_F(NoColour, ScriptModeOutputCarriesNoStyleAndIsOtherwiseTheSame) {
  const ColourCase cases[] = {
      {.name = "help page",
       .args = {"help"},
       .colouredOut = "\033[38;5;202m  Help:\n\033[0m\n",
       .colouredErr = ""},
      {.name = "help of a command",
       .args = {"help", "server"},
       .colouredOut = "",
       .colouredErr = ""},
      {.name = "version",
       .args = {"version"},
       .colouredOut =
           "\033[38;5;107mInstalled Version: \033[0m" + std::string(generated::kVersion) + "\n",
       .colouredErr = ""},
      {.name = "a server view on the console log",
       .args = {"server", "web1.acme.co.nz"},
       .colouredOut = "",
       .colouredErr = "\033[36m            Name\033[97m:\033[0m web1.acme.co.nz (Acme Web 1) "
                      "\033[90mid: 20001\033[0m\n"},
      {.name = "an error line",
       .args = {"server", "nosuch.example.com"},
       .colouredOut = "",
       .colouredErr = "\033[31m> \033[0mERROR[Server not found]:\033[0m Server not found.\n",
       .status = 1},
      {.name = "usage lines",
       .args = {"ip", "203.0.113.5"},
       .colouredOut = "",
       .colouredErr = "\033[38;5;202mUsage:\033[0m\n",
       .status = 2},
      {.name = "a question",
       .args = {"env", "delete", "staging"},
       .colouredOut = "\033[33mAre you sure you want to delete staging?\033[0m [N/y]: ",
       .colouredErr = "",
       .status = 1,
       .input = "n\n"},
      {.name = "missing configuration",
       .args = {"server", "web1.acme.co.nz"},
       .colouredOut = "\033[91m Please create the config file: \033[0m",
       .colouredErr = "",
       .configured = false},
      {.name = "--help", .args = {"--help"}, .colouredOut = "\033[38;5;202m  Help:\n\033[0m\n"},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    // An unconfigured case skips this, so its home has no config pointing at the shared sandbox.
    if (c.configured) home.writeDefaultConfig(sandbox().url(), Sandbox::kKey);
    ScriptResult coloured = run(home, c, {});
    // An empty NO_COLOR must act as if unset, so this run has to match the coloured one exactly.
    ScriptResult emptyVariable = run(home, c, {{"NO_COLOR", ""}});
    ScriptResult plain = run(home, c, {{"NO_COLOR", "1"}});

    // Today's output: coloured, and an empty NO_COLOR changes nothing.
    EXPECT_EQ(coloured.status, c.status) << coloured.err;
    // This guards the comparison below: if the coloured run carried no style at all, the unstyled
    // equality would prove nothing.
    EXPECT_TRUE(hasStyle(coloured.out + coloured.err));
    // This uses find rather than equality because colouredOut is only a piece of the output; an
    // empty piece is found at position 0, so a case with "" checks nothing on that stream.
    EXPECT_NE(coloured.out.find(c.colouredOut), std::string::npos) << coloured.out;
    EXPECT_NE(coloured.err.find(c.colouredErr), std::string::npos) << coloured.err;
    EXPECT_EQ(emptyVariable.out, coloured.out);
    EXPECT_EQ(emptyVariable.err, coloured.err);

    // With NO_COLOR: no escape byte at all (standard output is no terminal, so no window
    // title either), and the same text.
    EXPECT_EQ(plain.status, c.status) << plain.err;
    EXPECT_EQ(plain.out.find('\033'), std::string::npos) << plain.out;
    EXPECT_EQ(plain.err.find('\033'), std::string::npos) << plain.err;
    // The plain output must equal the coloured output with only the SGR sequences removed, so
    // NO_COLOR changes nothing but the styling.
    EXPECT_EQ(plain.out, unstyled(coloured.out));
    EXPECT_EQ(plain.err, unstyled(coloured.err));
  }
}

// On a pseudo-terminal with NO_COLOR set, no SGR sequence may appear in the prompt, the question
// or a server view, while the window title sequence still does.
TEST_F(NoColour, PromptQuestionAndViewOnATerminalCarryNoStyle) {
  TempHome home;
  home.writeDefaultConfig(sandbox().url(), Sandbox::kKey);
  Pty pty(home.path(), {{"NO_COLOR", "1"}});
  const std::string prompt = "✖ Corvane(production)> ";
  ASSERT_TRUE(pty.waitFor(prompt)) << pty.output();
  pty.send("env delete staging\r");
  ASSERT_TRUE(pty.waitFor("Are you sure you want to delete staging? [N/y]: ")) << pty.output();
  pty.send("n\r");
  // The prompt is awaited again after the refusal, which shows the console went back to its
  // prompt.
  ASSERT_TRUE(pty.waitFor("Aborting")) << pty.output();
  pty.markAfter("Aborting");
  ASSERT_TRUE(pty.waitFor(prompt)) << pty.output();
  pty.send("server web1.acme.co.nz\r");
  ASSERT_TRUE(pty.waitFor("Name: web1.acme.co.nz (Acme Web 1) id: 20001")) << pty.output();
  pty.markAfter("id: 20001");
  ASSERT_TRUE(pty.waitFor(prompt)) << pty.output();
  pty.send("quit\r");
  EXPECT_EQ(pty.waitExit(), 0);
  // The whole session transcript is checked, so the prompt, the question and the view are all
  // covered at once.
  EXPECT_FALSE(hasStyle(pty.output())) << pty.output();
  // The window title is no colour: it stays.
  EXPECT_NE(pty.output().find("\033]0;cvn-console (v" + std::string(generated::kVersion) + ")\a"),
            std::string::npos)
      << pty.output();
}

// This runs the dig command against a local test nameserver with SCRIPT empty and set to "1": the
// coloured output must carry style, and the NO_COLOR output must have no escape byte and a fixed
// layout.
TEST(NoColourDig, BlocksCarryNoStyle) {
  net::testing::Nameserver nsd;
  // The test is skipped, with the nameserver's reason, rather than failed when the nameserver
  // cannot run here.
  if (!nsd.ok()) GTEST_SKIP() << nsd.skipReason();
  TempHome home;
  home.writeDefaultConfig();
  // The resolv.conf in the home names only the loopback nameserver; CVN_RESOLV_CONF below points
  // the console at it and CVN_DNS_PORT at the nameserver's port.
  std::ofstream(home.path() + "/resolv.conf") << "nameserver 127.0.0.1\n";
  for (const char* script : {"", "1"}) {
    SCOPED_TRACE(std::string("SCRIPT=") + script);
    std::map<std::string, std::string> extra = {{"CVN_DNS_PORT", std::to_string(nsd.port())},
                                                {"CVN_RESOLV_CONF", home.path() + "/resolv.conf"},
                                                {"SCRIPT", script}};
    ScriptResult coloured = runScript(home.path(), {"dig", "A", "example.test"}, extra);
    // The same map plus NO_COLOR, so the two runs differ only in that variable.
    extra["NO_COLOR"] = "1";
    ScriptResult plain = runScript(home.path(), {"dig", "A", "example.test"}, extra);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(hasStyle(coloured.out)) << coloured.out;
    EXPECT_EQ(plain.out.find('\033'), std::string::npos) << plain.out;
    // The round trip's time differs from run to run.
    EXPECT_TRUE(RE2::FullMatch(plain.out,
                               "127\\.0\\.0\\.1: \\d+(ms|s)\n"
                               "   example\\.test\\.\t3600\tIN\tA\t192\\.0\\.2\\.10\n"))
        << plain.out;
  }
}

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  bool configured;
};

TEST(Options, HelpAndVersionAnswerWithOrWithoutAConfiguration) {
  // For example "cvn-console " followed by kVersion and a newline: the exact output expected for
  // --version and -V.
  const std::string version = "cvn-console " + std::string(generated::kVersion) + "\n";
  // What `help` prints in script mode, from a configured home.
  TempHome reference;
  reference.writeDefaultConfig();
  // What help prints from a configured home is the reference that every help option, configured or
  // not, must print byte for byte.
  const ScriptResult help = runScript(reference.path(), {"help"});
  ASSERT_EQ(help.status, 0);
  ASSERT_NE(help.out.find("Commands Groups:"), std::string::npos) << help.out;

  const OptionCase cases[] = {
      {"--help configured", {"--help"}, true},
      {"-h configured", {"-h"}, true},
      {"--version configured", {"--version"}, true},
      {"-V configured", {"-V"}, true},
      {"--help without configuration", {"--help"}, false},
      {"-h without configuration", {"-h"}, false},
      {"--version without configuration", {"--version"}, false},
      {"-V without configuration", {"-V"}, false},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    if (c.configured) home.writeDefaultConfig();
    ScriptResult r = runScript(home.path(), c.args);
    EXPECT_EQ(r.status, 0);
    // Only the first argument decides the expected output, because each case has exactly one
    // argument.
    const bool asksVersion = c.args[0] == "--version" || c.args[0] == "-V";
    EXPECT_EQ(r.out, asksVersion ? version : help.out);
    // Nothing else is done: no key request, no warning, no configuration written.
    EXPECT_EQ(r.err, "");
    // In an unconfigured home config.yml must still be absent after the run; an ifstream that
    // cannot open the file is not good.
    if (!c.configured) {
      std::ifstream config(home.configDir() + "/config.yml");
      EXPECT_FALSE(config.good());
    }
  }
}

TEST(Options, AnythingElseKeepsItsMeaning) {
  // A case with an empty out checks only its status, not standard output.
  struct {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {"an unknown option is an unknown command",
       {"--verbose"},
       "command not found: \"--verbose\"\n",
       2},
      {"an option beside another word",
       {"--version", "x"},
       "command not found: \"--version x\"\n",
       2},
      {"a command word", {"help", "version"}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    home.writeDefaultConfig();
    ScriptResult r = runScript(home.path(), c.args);
    EXPECT_EQ(r.status, c.status);
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out);
    }
  }
  // Without a configuration, other arguments still get the configuration help.
  TempHome bare;
  // Without a configuration an unknown option never reaches command lookup: it exits 0 with the
  // configuration help, not 2 with "command not found" as in a configured home.
  ScriptResult r = runScript(bare.path(), {"--verbose"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Please create the config file: "), std::string::npos) << r.out;
}

}  // namespace
}  // namespace cvn::e2e
