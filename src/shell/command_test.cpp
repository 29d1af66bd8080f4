/*
 * Tests that a declaration's routes produce the expected completion tree and that Helper runs the
 * first route matching a line or else prints usage. The parameterised cases build an "env"
 * declaration from route patterns and three completers. They put deriveCompletion's tree under an
 * empty root and compare complete() with the expected candidates. The two Helper tests register a
 * declaration on a Handler writing to string sinks, then check which actions ran and what was
 * printed.
 */
#include "shell/command.h"

#include <gtest/gtest.h>

#include "shell/handler.h"

namespace cvn::shell {
namespace {

// Returns its words unchanged, so each completer below reads as the plain list of words it offers.
std::vector<std::string> offer(std::vector<std::string> words) {
  return words;
}

// One parameterised case holds route patterns, a typed line and the candidates expected. PrintTo
// prints only the name, so a failure message names the case.
struct DeriveCase {
  std::string name;
  std::vector<std::string> patterns;
  std::string line;
  std::vector<std::string> expected;
  friend void PrintTo(const DeriveCase& c, std::ostream* os) { *os << c.name; }
};

class DeriveTest : public ::testing::TestWithParam<DeriveCase> {};

TEST_P(DeriveTest, CompletionFollowsTheRoutes) {
  const DeriveCase& c = GetParam();
  Declaration declaration{.word = "env"};
  // Every route gets an empty action: only the patterns shape the derived tree.
  for (const std::string& pattern : c.patterns) declaration.routes.push_back({pattern, {}});
  declaration.completers = {
      {"environment",
       [](Handler&, const Params&) {
         return offer({"prod", "staging"});
       }},
      {"name", [](Handler&, const Params&) { return offer({"web1"}); }},
      // Offers what the line holds at each placeholder, by name.
      {"echo",
       [](Handler&, const Params& words) {
         // Reports each entry of the Params as "name=word" in the map's key order. That is why
         // "echo=" comes before "name=web1" in the expected output.
         std::vector<std::string> seen;
         for (const auto& [name, word] : words) seen.push_back(name + "=" + word);
         return seen;
       }},
  };
  models::Context context;
  Handler handler(context);
  // The empty-named static root is the shape Handler::Completer builds, so the typed line starts
  // with the command word itself.
  CompletionItem root = staticItem("", {deriveCompletion(declaration, handler)});
  EXPECT_EQ(complete(root, c.line), c.expected);
}

// These routes name delete before add and list, so the expected "add, delete, list" shows static
// words are sorted bytewise, with the placeholder's words after them.
const std::vector<std::string> kEnvRoutes = {
    "env", "env delete", "env add", "env delete <environment>", "env list", "env <environment>"};

// In CompletersReadTheirWordsByName the line has reached <echo> with nothing typed yet, so echo's
// own entry is present but empty and is offered as "echo=".
INSTANTIATE_TEST_SUITE_P(
    Routes, DeriveTest,
    ::testing::Values(
        DeriveCase{"WordsInByteOrderThenPlaceholders",
                   kEnvRoutes,
                   "env ",
                   {"add", "delete", "list", "prod", "staging"}},
        DeriveCase{"PlaceholderUnderAWord", kEnvRoutes, "env delete ", {"prod", "staging"}},
        DeriveCase{"NothingAfterALeaf", kEnvRoutes, "env list ", {}},
        DeriveCase{"WordsAfterAPlaceholder",
                   {"env <name> containers label <x>", "env <name> boot"},
                   "env web1 ",
                   {"boot", "containers"}},
        DeriveCase{"PlaceholdersMergeByName",
                   {"env <name> boot", "env <name> stop"},
                   "env web1 ",
                   {"boot", "stop"}},
        DeriveCase{"PlaceholderWithoutCompleterEndsTheBranch",
                   {"env <host> user", "env add"},
                   "env ",
                   {"add"}},
        DeriveCase{"RemainderOffersNothing", {"env <...>", "env list"}, "env ", {"list"}},
        DeriveCase{"PartialWord", kEnvRoutes, "env de", {"delete"}},
        DeriveCase{"CompletersReadTheirWordsByName",
                   {"env <name> dns <echo>"},
                   "env web1 dns ",
                   {"echo=", "name=web1"}},
        DeriveCase{"ThePartlyTypedWordIsTheCompletersOwn",
                   {"env <name> dns <echo>"},
                   "env web1 dns ec",
                   {"echo=ec"}}),
    [](const ::testing::TestParamInfo<DeriveCase>& info) { return info.param.name; });

// "env list" reaches the list route before "<environment>" could take it. "env staging now" fits
// only the route ending in "<...>". None of these three actions prints anything. Bare "env" runs
// the helpPage action.
TEST(Helper, RunsTheFirstMatchingRouteAndPrintsHelpPages) {
  output::StringSink out;
  models::Context context;
  context.out = &out;
  Handler handler(context);
  std::vector<std::string> ran;
  // Each action records its tag followed by what the route's Params hold under "environment".
  auto record = [&ran](const char* what) {
    return [&ran, what](Params& p, Handler&) {
      ran.push_back(what + p["environment"]);
      return Outcome::Done();
    };
  };
  handler.Register(std::make_unique<Helper>(Declaration{
      .word = "env",
      .routes = {{"env", helpPage({"env"})},
                 {"env list", record("list")},
                 {"env <environment>", record("switch:")},
                 {"env <environment> <...>", record("rest:")}},
      .help = {.Commands = {{.Command = "env", .FullCommand = "env", .Description = "Envs"}}}}));
  (void)handler.Command("env list");
  (void)handler.Command("env staging");
  (void)handler.Command("env staging now");
  EXPECT_EQ(ran, (std::vector<std::string>{"list", "switch:staging", "rest:staging"}));
  EXPECT_EQ(out.str(), "");
  (void)handler.Command("env");
  // The expected text is the help page heading: the full command, a colour reset, " - " and the
  // description in grey.
  EXPECT_NE(out.str().find("env\033[0m - \033[90mEnvs\n"), std::string::npos) << out.str();
}

// "env lsit now" fits no route, so the usage lines go to err, not out. There is one line per
// entry, nested ones included, in order. "add" has no CommandParams and so prints no line. The
// exit status is 2.
TEST(Helper, ALineNoRouteTakesPrintsTheUsageLines) {
  output::StringSink out;
  output::StringSink err;
  models::Context context;
  context.out = &out;
  context.err = &err;
  Handler handler(context);
  handler.Register(std::make_unique<Helper>(Declaration{
      .word = "env",
      .routes = {{"env list", [](Params&, Handler&) { return Outcome::Done(); }}},
      .help = {.Commands = {{.Command = "env",
                             .CommandParams = "env <name>",
                             .Commands = {{.Command = "list", .CommandParams = "env list"},
                                          {.Command = "add"}}}}}}));
  EXPECT_EQ(handler.Command("env list"), Outcome::Done());
  Outcome outcome = handler.Command("env lsit now");
  EXPECT_EQ(outcome, Outcome::Usage());
  EXPECT_EQ(outcome.exitStatus(), 2);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "\033[38;5;202mUsage:\033[0m\n  env <name>\n  env list\n");
}

}  // namespace
}  // namespace cvn::shell
