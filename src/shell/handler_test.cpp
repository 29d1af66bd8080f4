/*
 * Tests Handler dispatch, rendering of error lines and rows, the window title, the main prompt and
 * the operator prompts. DispatchFixture connects a Context to string sinks and a map environment,
 * then registers a RecordingCommand under "rec" that keeps the words of each run. ScriptedEditor
 * plays the LineEditor: it returns queued ReadResults and records each prompt and read option, so
 * Question and ReadValue run without a terminal.
 */
#include "shell/handler.h"

#include <gtest/gtest.h>

#include "output/sink.h"
#include "util/env.h"

namespace cvn::shell {
namespace {

// Offers "rec" for completion and has an empty help record. "fail" prints an error line, and
// "missing" returns NotFound.
class RecordingCommand : public Command {
 public:
  std::vector<std::vector<std::string>> runs;
  CompletionItem Completer(Handler&) override { return staticItem("rec"); }
  Help HelpAll() override { return {}; }
  // "rec fail" reports an error as commands do.
  Outcome Run(const std::vector<std::string>& words, Handler& handler) override {
    runs.push_back(words);
    if (words.size() > 1 && words[1] == "fail") renderError(handler, "Failed", Error("no"));
    if (words.size() > 1 && words[1] == "missing") return Outcome::NotFound();
    return Outcome::Done();
  }
};

struct DispatchFixture : ::testing::Test {
  util::MapEnvironment env;
  output::StringSink out;
  output::StringSink log;
  models::Context context;
  std::unique_ptr<Handler> handler;
  // Points into the command that the handler's table owns. It stays valid while that entry is
  // neither replaced nor destroyed.
  RecordingCommand* rec = nullptr;

  void SetUp() override {
    context.env = &env;
    context.out = &out;
    context.log.setDestination(&log);
    handler = std::make_unique<Handler>(context, "2.9");
    auto cmd = std::make_unique<RecordingCommand>();
    rec = cmd.get();
    handler->Register("rec", std::move(cmd));
  }
};

// "rec fail" returns Done from Run but is expected as Failed with status 1, because it printed an
// error line. The log check shows it was the only error line, and Error("no") appears capitalised
// as "No.".
TEST_F(DispatchFixture, EachLineGivesItsOutcomeAndExitStatus) {
  struct {
    std::string line;
    Outcome outcome;
    int status;
  } cases[] = {
      {"rec", Outcome::Done(), 0},
      {"nosuch", Outcome::Usage(), 2},
      // An error line printed makes it a failure, whatever the action said.
      {"rec fail", Outcome::Failed(), 1},
      {"", Outcome::Done(), 0},
      {"rec ok", Outcome::Done(), 0},
      {"rec missing", Outcome::NotFound(), 1},
  };
  for (const auto& c : cases) {
    Outcome outcome = handler->Command(c.line);
    EXPECT_EQ(outcome, c.outcome) << c.line;
    EXPECT_EQ(outcome.exitStatus(), c.status) << c.line;
  }
  EXPECT_EQ(log.str(), "\033[31m> \033[0mERROR[Failed]:\033[0m No.\n");
}

TEST_F(DispatchFixture, UnknownCommandQuotesTheWholeLine) {
  struct {
    std::string line;
    std::string printed;
  } cases[] = {
      {"ver sion", "command not found: \"ver sion\"\n"},
      {"ENV staging", "command not found: \"ENV staging\"\n"},
      {"say \"hi\"\\", "command not found: \"say \\\"hi\\\"\\\\\"\n"},
      {"\xC2\xA0help", "command not found: \"\\u00a0help\"\n"},
      {"tab\there", "command not found: \"tab\\there\"\n"},
      {"bell\x01", "command not found: \"bell\\x01\"\n"},
      {"caf\xC3\xA9", "command not found: \"caf\xC3\xA9\"\n"},
      {"", ""},
      {" help", ""},
  };
  for (const auto& c : cases) {
    out.clear();
    (void)handler->Command(c.line);
    EXPECT_EQ(out.str(), c.printed) << c.line;
  }
  EXPECT_TRUE(rec->runs.empty());
}

// Splitting on single spaces keeps the empty word between the doubled spaces and the one after the
// trailing space, so there are five words.
TEST_F(DispatchFixture, KnownCommandGetsAllWordsIncludingEmptyOnes) {
  (void)handler->Command("rec a  b ");
  ASSERT_EQ(rec->runs.size(), 1u);
  EXPECT_EQ(rec->runs[0], (std::vector<std::string>{"rec", "a", "", "b", ""}));
}

// Each Register re-sorts Keys, so "rec", registered first, ends up between "exit" and "zeta".
TEST_F(DispatchFixture, KeysStaySorted) {
  handler->Register("cache", std::make_unique<RecordingCommand>());
  handler->Register("zeta", std::make_unique<RecordingCommand>());
  handler->Register("exit", std::make_unique<RecordingCommand>());
  EXPECT_EQ(handler->Keys, (std::vector<std::string>{"cache", "exit", "rec", "zeta"}));
}

TEST_F(DispatchFixture, RenderErrorGoesToTheConsoleLog) {
  renderError(*handler, "Server not found", Error("server not found"));
  renderError(*handler, "Timeout", Error::Plain("context deadline exceeded"));
  // What the API sent cannot move the cursor or recolour the terminal.
  renderError(*handler, "Refused", Error::Plain("bad\033[2J\nname\u202e"));
  render(*handler, "ENV", "Which environment");
  EXPECT_EQ(log.str(),
            "\033[31m> \033[0mERROR[Server not found]:\033[0m Server not found.\n"
            "\033[31m> \033[0mERROR[Timeout]:\033[0m context deadline exceeded\n"
            "\033[31m> \033[0mERROR[Refused]:\033[0m bad^[[2J^Jname\\u202e\n");
  // render pads the name to 45 columns after three spaces and writes to out, not the log.
  EXPECT_EQ(out.str(), "   ENV                                           Which environment\n");
}

TEST_F(DispatchFixture, TitleOnlyOnATerminalOutsideScriptMode) {
  // outputIsTerminal is false in a fresh Context, so the first call prints nothing.
  handler->SetTitle();
  EXPECT_EQ(out.str(), "") << "standard output is no terminal";
  context.outputIsTerminal = true;
  handler->SetTitle();
  // The title is an OSC 0 sequence ending in BEL and carries the version "2.9" from the fixture.
  EXPECT_EQ(out.str(), "\033]0;cvn-console (v2.9)\a");
  out.clear();
  context.script = true;
  handler->SetTitle();
  EXPECT_EQ(out.str(), "");
}

TEST(PromptTest, ColourPerEnvironmentAndPercentShownAsIs) {
  const std::string head = "\033[38;5;202m✖ Corvane";
  const std::string tail = "\033[97m>\033[0m ";
  struct {
    std::string env;
    std::string expected;
  } cases[] = {
      {"", head + tail},
      {"local", head + "\033[97m(\033[92mlocal\033[97m)\033[0m" + tail},
      {"staging", head + "\033[97m(\033[36mstaging\033[97m)\033[0m" + tail},
      {"production", head + "\033[97m(\033[31mproduction\033[97m)\033[0m" + tail},
      {"dev", head + "\033[97m(\033[94mdev\033[97m)\033[0m" + tail},
      {"100%s", head + "\033[97m(\033[94m100%s\033[97m)\033[0m" + tail},
  };
  // "100%s" comes out unchanged, which shows the name is never used as a format. "dev" falls back
  // to bright blue.
  for (const auto& c : cases) EXPECT_EQ(Handler::promptFor(c.env), c.expected) << c.env;
}

// A line editor that answers from a script and records the prompts it was given.
class ScriptedEditor : public LineEditor {
 public:
  std::vector<ReadResult> answers;
  std::vector<std::string> prompts;
  std::vector<Options> reads;
  output::StringSink writer;

  void setPrompt(const std::string& prompt) override { prompts.push_back(prompt); }
  // Each read takes the next queued answer in order. Every case below queues exactly one.
  ReadResult readLine(const Options& options) override {
    reads.push_back(options);
    ReadResult r = answers.front();
    answers.erase(answers.begin());
    return r;
  }
  output::Sink& stderrWriter() override { return writer; }
  void close() override {}
};

// "  Y " is trimmed and lowercased to "y", but "yes" gives "n". An empty line, an interrupt or EOF
// gives the default, even when the interrupted text was "y". The capital letter in the hint marks
// the default. The main prompt is set again afterwards, and history is off for the read.
TEST_F(DispatchFixture, QuestionAnswers) {
  using K = ReadResult::Kind;
  struct {
    std::string defaultAnswer;
    ReadResult read;
    std::string expected;
  } cases[] = {
      {"n", {K::Line, "  Y "}, "y"}, {"n", {K::Line, "yes"}, "n"},    {"n", {K::Line, "n"}, "n"},
      {"y", {K::Line, ""}, "y"},     {"n", {K::Interrupt, "y"}, "n"}, {"y", {K::Eof, ""}, "y"},
  };
  context.environment = "staging";
  for (const auto& c : cases) {
    ScriptedEditor editor;
    editor.answers = {c.read};
    handler->SetTerm(&editor);
    EXPECT_EQ(handler->Question(c.defaultAnswer, "Delete 50% of staging?"), c.expected);
    ASSERT_EQ(editor.prompts.size(), 2u);
    std::string hint = c.defaultAnswer == "y" ? "[Y/n]" : "[N/y]";
    EXPECT_EQ(editor.prompts[0], "\033[33mDelete 50% of staging?\033[0m " + hint + ": ");
    EXPECT_EQ(editor.prompts[1], Handler::promptFor("staging"));  // main prompt restored
    EXPECT_FALSE(editor.reads[0].history);
  }
}

TEST_F(DispatchFixture, ReadValueValidatesAndRestoresPrompt) {
  using K = ReadResult::Kind;
  // Padding 17 right-aligns "Port" in 17 columns. A mismatch returns MatchError, while an
  // interrupt and EOF return "Interrupt" and "EOF". Each case sets the value prompt and then the
  // main prompt again.
  ReadValueInput input{"Port", std::make_shared<RE2>("^[0-9]+$"), "Must be a number", 17};
  struct {
    ReadResult read;
    bool ok;
    std::string value;
  } cases[] = {
      {{K::Line, "12a"}, false, "Must be a number"},
      {{K::Line, "8080"}, true, "8080"},
      {{K::Interrupt, ""}, false, "Interrupt"},
      {{K::Eof, ""}, false, "EOF"},
  };
  for (const auto& c : cases) {
    ScriptedEditor editor;
    editor.answers = {c.read};
    handler->SetTerm(&editor);
    auto r = handler->ReadValue(input);
    EXPECT_EQ(r.ok(), c.ok);
    EXPECT_EQ(c.ok ? r.value() : r.error().text(), c.value);
    EXPECT_EQ(editor.prompts[0], "\033[33m             Port: \033[0m");
    EXPECT_EQ(editor.prompts.size(), 2u);
    EXPECT_FALSE(editor.reads[0].history);
  }
}

}  // namespace
}  // namespace cvn::shell
