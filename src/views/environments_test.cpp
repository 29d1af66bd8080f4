/*
 * Checks the environment list's text form on the log, its JSON line on the output sink, and the
 * rewriting of control characters.
 */
#include "views/environments.h"

#include <gtest/gtest.h>

#include "output/sink.h"

namespace cvn::views {
namespace {

const std::string kHeading = "\033[38;5;202mConfigured Environments:\n\033[0m\n";

// Takes the name already padded, so each case spells out the alignment it expects.
std::string line(const std::string& paddedName, const std::string& url) {
  return "\033[97m" + paddedName + ":\033[0m (\033[38;5;130murl: \033[0m" + url + ")\n";
}

// The longest name, "production" at ten characters, sets the padding for "dev" and "qa"; an empty
// list gives the heading and one empty line.
TEST(EnvironmentList, TextAlignsNamesToTheLongestOnTheLog) {
  struct Case {
    const char* name;
    EnvironmentList list;
    std::string text;
  } cases[] = {
      {"none", {}, kHeading + "\n"},
      {"one",
       {{{"production", "https://a", true}}},
       kHeading + line("production", "https://a") + "\n"},
      {"right-justified to the longest",
       {{{"dev", "https://d", false}, {"production", "https://p", true}, {"qa", "https://q"}}},
       kHeading + line("       dev", "https://d") + line("production", "https://p") +
           line("        qa", "https://q") + "\n"},
  };
  for (const Case& c : cases) {
    output::StringSink out;
    output::StringSink log;
    // The format settings and the callback are left null and empty, as the list view uses only the
    // log.
    renderEnvironmentList({&out, &log, nullptr, {}}, c.list);
    EXPECT_EQ(log.str(), c.text) << c.name;
    EXPECT_EQ(out.str(), "") << c.name;
  }
}

TEST(EnvironmentList, JsonIsOneLineMarkingTheCurrentOne) {
  struct Case {
    const char* name;
    EnvironmentList list;
    std::string json;
  } cases[] = {
      {"none", {}, "[]\n"},
      {"two",
       {{{"dev", "https://d", false}, {"production", "https://p?a=1&b=<2>", true}}},
       R"([{"name":"dev","url":"https://d","current":false},)"
       R"({"name":"production","url":"https://p?a=1\u0026b=\u003c2\u003e","current":true}])"
       "\n"},
  };
  for (const Case& c : cases) {
    output::StringSink out;
    renderEnvironmentListJson(out, c.list);
    EXPECT_EQ(out.str(), c.json) << c.name;
  }
}

TEST(EnvironmentList, ControlCharactersAreShownNotSent) {
  // Escape and bell characters in both fields become ^[ and ^G.
  EnvironmentList list{{{"evil\033[2J", "https://x\033]0;t\a", false}}};
  makeTerminalSafe(list);
  EXPECT_EQ(list.environments[0].name, "evil^[[2J");
  EXPECT_EQ(list.environments[0].url, "https://x^[]0;t^G");
}

}  // namespace
}  // namespace cvn::views
