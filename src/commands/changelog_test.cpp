/*
 * Tests the changelog command against the compiled-in release history. releaseHeadings collects
 * the "## " heading lines, newest first, and each case checks that exactly the first N of them
 * appear in the output, with the closing hint only on the shortened forms. The full output is also
 * compared with a direct render of the whole document. Further tests check that other words give
 * the usage on standard error, and check the help and completion records.
 */
#include "commands/changelog.h"

#include <gtest/gtest.h>

#include "commands/test_fixture.h"

#include <algorithm>

#include "changelog_text.h"
#include "util/strings.h"
#include "views/changelog.h"

namespace cvn::commands {
namespace {

// The closing hint printed after a shortened changelog.
const std::string kHint =
    "\033[90m\nYou can view the full changelog by using the `changelog full` command.\n\n\033[0m";

// The headings of the compiled-in release history, newest first.
std::vector<std::string> releaseHeadings() {
  std::vector<std::string> headings;
  // A "## " line marks a release; substr(3) drops the marker.
  for (const std::string& line : util::split(generated::kChangelog, '\n')) {
    if (util::startsWith(line, "## ")) headings.push_back(line.substr(3));
  }
  return headings;
}

// The search restarts one past each match, so overlaps count: "aa" in "aaa" counts 2.
size_t count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1))
    ++n;
  return n;
}

class ChangelogCommandTest : public testing::CommandTest {
 protected:
  void SetUp() override { install<ChangelogHandler>(); }
};

TEST_F(ChangelogCommandTest, PatternsSelectTheCount) {
  std::vector<std::string> headings = releaseHeadings();
  // At least three releases, so the default of two is a real subset of the full history.
  ASSERT_GE(headings.size(), 3u) << "the compiled-in history should hold several releases";
  struct Case {
    std::string line;
    size_t releases;
    bool hint;
  };
  const Case cases[] = {
      {"changelog", 2, true},
      {"changelog recent", std::min<size_t>(4, headings.size()), true},
      {"changelog full", headings.size(), false},
  };
  for (const Case& c : cases) {
    std::string text = run(c.line);
    EXPECT_EQ(outcome, Outcome::Done()) << c.line;
    EXPECT_EQ(text.rfind("\033[33mChangelog\033[0m\n", 0), 0u) << c.line;
    // Each shown release heading carries one bright-white escape, so the count assumes headings
    // are its only use.
    EXPECT_EQ(count(text, "\033[97m"), c.releases) << c.line;
    for (size_t i = 0; i < headings.size(); ++i) {
      EXPECT_EQ(text.find("\033[97m" + headings[i] + "\033[0m\n") != std::string::npos,
                i < c.releases)
          << c.line << ": " << headings[i];
    }
    EXPECT_EQ(util::endsWith(text, kHint), c.hint) << c.line;
  }
  output::StringSink full;
  output::StringSink log;
  // No releases limit is set, so this renders the whole history for comparison.
  views::renderChangelog({&full, &log, nullptr, {}}, {.document = generated::kChangelog});
  EXPECT_EQ(run("changelog full"), full.str());
}

TEST_F(ChangelogCommandTest, OtherWordsPrintTheUsageOnStandardError) {
  // A trailing space also counts as another word and gives the usage.
  for (const char* line : {"changelog latest", "changelog full now", "changelog "}) {
    err.clear();
    EXPECT_EQ(run(line), "") << line;
    EXPECT_EQ(outcome, Outcome::Usage()) << line;
    EXPECT_EQ(err.str(), "\033[38;5;202mUsage:\033[0m\n  changelog [full|recent]\n") << line;
  }
}

TEST_F(ChangelogCommandTest, HelpAndCompletion) {
  ChangelogHandler changelog;
  shell::Help help = changelog.HelpAll();
  ASSERT_EQ(help.Commands.size(), 1u);
  EXPECT_EQ(help.Commands[0].CommandParams, "changelog [full|recent]");
  shell::CompletionItem item = changelog.Completer(handler);
  EXPECT_EQ(item.name, "changelog");
  // Completion offers just the two words, full before recent.
  ASSERT_EQ(item.children.size(), 2u);
  EXPECT_EQ(item.children[0].name, "full");
  EXPECT_EQ(item.children[1].name, "recent");
}

}  // namespace
}  // namespace cvn::commands
