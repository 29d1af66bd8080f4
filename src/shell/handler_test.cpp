#include "shell/handler.h"

#include <gtest/gtest.h>

#include "output/sink.h"
#include "util/env.h"

namespace cvn::shell {
namespace {

struct RouteCase {
  std::string name;
  std::vector<std::string> patterns;
  std::string line;
  int expectedPattern;  // -1: nothing matches
  Params expected;
  friend void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }
};

class RouterTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouterTest, FirstMatchingPatternWins) {
  const RouteCase& c = GetParam();
  Process process;
  Handler handler(process);
  int matched = -1;
  Params seen;
  CommandRunner runner;
  for (size_t i = 0; i < c.patterns.size(); ++i) {
    runner.Add(c.patterns[i], [&, i](Params& p, Handler&) {
      matched = static_cast<int>(i);
      seen = p;
    });
  }
  std::vector<std::string> words;
  size_t start = 0;
  while (true) {
    size_t pos = c.line.find(' ', start);
    words.push_back(c.line.substr(start, pos - start));
    if (pos == std::string::npos) break;
    start = pos + 1;
  }
  bool handled = runner.Handle(words, handler);
  EXPECT_EQ(handled, c.expectedPattern >= 0);
  EXPECT_EQ(matched, c.expectedPattern);
  if (c.expectedPattern >= 0) {
    EXPECT_EQ(seen, c.expected);
  }
}

const std::vector<std::string> kSsh = {"ssh <host>", "ssh <host> user <username>",
                                       "ssh <host> user <username> <...>", "ssh <host> <...>"};
const std::vector<std::string> kEnv = {"env",
                                       "env list",
                                       "env add",
                                       "env delete",
                                       "env delete <environment>",
                                       "env <environment>",
                                       "env <environment> <init>"};

INSTANTIATE_TEST_SUITE_P(
    Patterns, RouterTest,
    ::testing::Values(
        RouteCase{"ClosedPlaceholder", kSsh, "ssh web1", 0, {{"host", "web1"}}},
        RouteCase{"OpenWithRemainder",
                  kSsh,
                  "ssh web1 user bob ls -l",
                  2,
                  {{"host", "web1"}, {"username", "bob"}, {"remainder", "ls -l"}}},
        RouteCase{"OpenCatchesWhatLiteralMissed",
                  kSsh,
                  "ssh web1 user",
                  3,
                  {{"host", "web1"}, {"remainder", "user"}}},
        RouteCase{"ClosedBeatsOpenWhenEarlier",
                  kSsh,
                  "ssh web1 user bob",
                  1,
                  {{"host", "web1"}, {"username", "bob"}}},
        RouteCase{"OpenMatchesWithNothingFollowing", {"dig <...>"}, "dig", 0, {{"remainder", ""}}},
        RouteCase{"OpenAllLiteralsAcceptsAnyTail",
                  {"a b <...>"},
                  "a b c d e",
                  0,
                  {{"remainder", "c d e"}}},
        RouteCase{"DoubleSpaceEmptyWordReachesPlaceholder",
                  kEnv,
                  "env  staging",
                  6,
                  {{"environment", ""}, {"init", "staging"}}},
        RouteCase{"LiteralBeforePlaceholder", kEnv, "env add", 2, {}},
        RouteCase{"PlaceholderAfterLiterals", kEnv, "env staging", 5, {{"environment", "staging"}}},
        RouteCase{"LiteralIsCaseSensitive", {"env list"}, "env LIST", -1, {}},
        RouteCase{"EmptyWordDoesNotMatchLiteral", {"env list"}, "env ", -1, {}},
        RouteCase{"TooManyWordsForClosed", {"config"}, "config x", -1, {}},
        RouteCase{"TooFewWordsForOpen", {"a b <...>"}, "a", -1, {}}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return info.param.name; });

class RecordingCommand : public Helper {
 public:
  std::vector<std::vector<std::string>> runs;
  CompletionItem Completer(Handler&) override { return staticItem("rec"); }
  Help HelpAll() override { return {}; }
  void Run(const std::vector<std::string>& words, Handler&) override { runs.push_back(words); }
};

struct DispatchFixture : ::testing::Test {
  util::MapEnvironment env;
  output::StringSink out;
  output::StringSink log;
  Process process;
  std::unique_ptr<Handler> handler;
  RecordingCommand* rec = nullptr;

  void SetUp() override {
    process.env = &env;
    process.out = &out;
    process.log.setDestination(&log);
    handler = std::make_unique<Handler>(process, "2.9");
    auto cmd = std::make_unique<RecordingCommand>();
    rec = cmd.get();
    handler->Register("rec", std::move(cmd));
  }
};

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
    handler->Command(c.line);
    EXPECT_EQ(out.str(), c.printed) << c.line;
  }
  EXPECT_TRUE(rec->runs.empty());
}

TEST_F(DispatchFixture, KnownCommandGetsAllWordsIncludingEmptyOnes) {
  handler->Command("rec a  b ");
  ASSERT_EQ(rec->runs.size(), 1u);
  EXPECT_EQ(rec->runs[0], (std::vector<std::string>{"rec", "a", "", "b", ""}));
}

TEST_F(DispatchFixture, KeysStaySorted) {
  handler->Register("cache", std::make_unique<RecordingCommand>());
  handler->Register("zeta", std::make_unique<RecordingCommand>());
  handler->Register("exit", std::make_unique<RecordingCommand>());
  EXPECT_EQ(handler->Keys, (std::vector<std::string>{"cache", "exit", "rec", "zeta"}));
}

TEST_F(DispatchFixture, RenderErrorGoesToTheConsoleLog) {
  struct Exposed : RecordingCommand {
    using Helper::render;
    using Helper::renderError;
  };
  Exposed::renderError(*handler, "Server not found", Error("server not found"));
  Exposed::renderError(*handler, "Timeout", Error::Plain("context deadline exceeded"));
  Exposed::render(*handler, "ENV", "Which environment");
  EXPECT_EQ(log.str(),
            "\033[31m> \033[0mERROR[Server not found]:\033[0m Server not found.\n"
            "\033[31m> \033[0mERROR[Timeout]:\033[0m context deadline exceeded\n");
  EXPECT_EQ(out.str(), "   ENV                                           Which environment\n");
}

TEST_F(DispatchFixture, TitleIsSilentInScriptMode) {
  handler->SetTitle();
  EXPECT_EQ(out.str(), "\033]0;cvn-console (v2.9)\a");
  out.clear();
  env.set("SCRIPT", "1");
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
  ReadResult readLine(const Options& options) override {
    reads.push_back(options);
    ReadResult r = answers.front();
    answers.erase(answers.begin());
    return r;
  }
  output::Sink& stderrWriter() override { return writer; }
  void close() override {}
};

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
  env.set("ENV", "staging");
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
