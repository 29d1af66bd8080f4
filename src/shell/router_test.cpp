/*
 * Table-driven tests of the router. Each case registers its patterns in order on a CommandRunner,
 * and each action records its own index and the parameters it received. The test then splits the
 * case's line into words and checks that exactly the expected pattern ran, with the expected
 * bindings, or that nothing matched.
 */
#include "shell/router.h"

#include <gtest/gtest.h>

#include "shell/handler.h"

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
  models::Context context;
  Handler handler(context);
  int matched = -1;
  Params seen;
  CommandRunner runner;
  for (size_t i = 0; i < c.patterns.size(); ++i) {
    // The index i is captured by value so each action reports its own position; matched and seen
    // are shared, which works because Handle runs at most one action.
    runner.Add(c.patterns[i], [&, i](Params& p, Handler&) {
      matched = static_cast<int>(i);
      seen = p;
      return Outcome::Done();
    });
  }
  std::vector<std::string> words;
  size_t start = 0;
  // The line is split on every single space, so two spaces in a row give an empty word and a
  // trailing space gives an empty last word, as the empty-word cases require.
  while (true) {
    size_t pos = c.line.find(' ', start);
    words.push_back(c.line.substr(start, pos - start));
    if (pos == std::string::npos) break;
    start = pos + 1;
  }
  bool handled = runner.Handle(words, handler).has_value();
  EXPECT_EQ(handled, c.expectedPattern >= 0);
  EXPECT_EQ(matched, c.expectedPattern);
  if (c.expectedPattern >= 0) {
    EXPECT_EQ(seen, c.expected);
  }
}

// For "ssh web1 user", patterns 1 and 2 need at least four words, so the open "ssh <host> <...>"
// takes "user" as its remainder. For "ssh web1 user bob", patterns 1 and 2 both fit, and the
// earlier closed pattern wins.
const std::vector<std::string> kSsh = {"ssh <host>", "ssh <host> user <username>",
                                       "ssh <host> user <username> <...>", "ssh <host> <...>"};
// The literal patterns come before "env <environment>", so "env add" and "env delete" route to
// them instead of binding the placeholder.
const std::vector<std::string> kEnv = {"env",
                                       "env list",
                                       "env add",
                                       "env delete",
                                       "env delete <environment>",
                                       "env <environment>",
                                       "env <environment> <init>"};

// In "env  staging" the empty second word binds <environment>, so the three words reach "env
// <environment> <init>". In "a", the pattern "a b <...>" needs at least two words, so nothing
// matches.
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

}  // namespace
}  // namespace cvn::shell
