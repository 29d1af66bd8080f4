/*
 * Tests complete() on small trees built by hand. A fixed tree of static and dynamic items checks
 * the walk and prefix filtering. A recording callback checks the line that callbacks receive. A
 * search item checks that its words are offered whatever the prefix. An echo item checks that an
 * empty word is skipped.
 */
#include "shell/completion.h"

#include <gtest/gtest.h>

#include "util/strings.h"

namespace cvn::shell {
namespace {

// The same dynamic item appears under "delete" and directly under "env". "env " therefore lists
// the static words in declared order, unsorted, then production and staging.
CompletionItem tree() {
  auto envNames = [](const std::string&) {
    return std::vector<std::string>{"production", "staging"};
  };
  return staticItem(
      "",
      {staticItem("cache", {staticItem("flush"), staticItem("refresh"), staticItem("size")}),
       staticItem("changelog", {staticItem("full"), staticItem("recent")}),
       staticItem("env", {staticItem("list"), staticItem("add"),
                          staticItem("delete", {dynamicItem(envNames)}), dynamicItem(envNames)})});
}

// "env staging " walks into the dynamic item, which has no children, so nothing is offered. "nope
// " fails at the first word.
TEST(CompletionTest, WalksTheTree) {
  struct {
    std::string line;
    std::vector<std::string> expected;
  } cases[] = {
      {"", {"cache", "changelog", "env"}},
      {"c", {"cache", "changelog"}},
      {"ch", {"changelog"}},
      {"cache ", {"flush", "refresh", "size"}},
      {"cache r", {"refresh"}},
      {"env ", {"list", "add", "delete", "production", "staging"}},
      {"env s", {"staging"}},
      {"env delete p", {"production"}},
      {"env staging ", {}},
      {"nope ", {}},
      {"cache  ", {}},
  };
  CompletionItem root = tree();
  for (const auto& c : cases) EXPECT_EQ(complete(root, c.line), c.expected) << c.line;
}

// The callback receives the line exactly as typed, including the partial word "we".
TEST(CompletionTest, DynamicCallbackSeesTheWholeLine) {
  std::string seen;
  CompletionItem root =
      staticItem("", {staticItem("server", {dynamicItem([&](const std::string& l) {
                                   seen = l;
                                   return std::vector<std::string>{"web1"};
                                 })})});
  EXPECT_EQ(complete(root, "server we"), std::vector<std::string>{"web1"});
  EXPECT_EQ(seen, "server we");
}

}  // namespace
}  // namespace cvn::shell

namespace cvn::shell {
namespace {

// Neither word starts with "ac". The search item under "client" offers both, and the plain dynamic
// item under "plain" offers none. "client Acme s" walks through the search item because "Acme" is
// among its words.
TEST(CompletionTest, SearchItemOffersEveryWordItFound) {
  auto found = [](const std::string&) {
    return std::vector<std::string>{"Acme",
                                    "Big\xC2\xA0"
                                    "Acme"};
  };
  CompletionItem root =
      staticItem("", {staticItem("client", {searchItem(found, {staticItem("show")})}),
                      staticItem("plain", {dynamicItem(found)})});
  EXPECT_EQ(complete(root, "client ac"), (std::vector<std::string>{"Acme",
                                                                   "Big\xC2\xA0"
                                                                   "Acme"}));
  EXPECT_EQ(complete(root, "plain ac"), std::vector<std::string>{});
  EXPECT_EQ(complete(root, "client Acme s"), std::vector<std::string>{"show"});
}

}  // namespace
}  // namespace cvn::shell

namespace cvn::shell {
namespace {

// A word completed from what is being typed (an address, a domain) offers nothing while the
// word is still empty: Tab must not add a second space that splits the line differently.
TEST(CompletionTest, AnEchoedWordIsNeverOfferedEmpty) {
  // Echoes the third space-separated word, meaning whatever follows "ip info". Each case line has
  // at least two spaces, so index 2 exists.
  auto echo = [](const std::string& line) {
    return std::vector<std::string>{util::split(line, ' ').at(2)};
  };
  CompletionItem root = staticItem(
      "", {staticItem("ip", {staticItem("info", {dynamicItem(echo, {staticItem("add-note")})})})});
  // "ip info " echoes an empty word, which complete drops. A finished address walks through the
  // echo item because it offers that very word.
  struct {
    std::string line;
    std::vector<std::string> expected;
  } cases[] = {
      {"ip info ", {}},
      {"ip info 192.0", {"192.0"}},
      {"ip info 192.0.2.1 ", {"add-note"}},
  };
  for (const auto& c : cases) EXPECT_EQ(complete(root, c.line), c.expected) << c.line;
}

}  // namespace
}  // namespace cvn::shell
