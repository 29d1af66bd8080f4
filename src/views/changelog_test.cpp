/*
 * Renders a small three-release changelog with limits 0, 1, 2 and 4 and checks the exact coloured
 * text. It also checks that nothing reaches the log and that the hint follows only a nonzero
 * limit.
 */
#include "views/changelog.h"

#include <gtest/gtest.h>

#include "output/sink.h"

namespace cvn::views {
namespace {

const std::string kHint =
    "\033[90m\nYou can view the full changelog by using the `changelog full` command.\n\n\033[0m";

const std::string kDocument =
    "# Changelog\n"
    "\n"
    "## [3.0] - 2026-01-01\n"
    "### Added\n"
    "- one\n"
    "#not a heading\n"
    "\n"
    "## [2.0]\n"
    "### Fixed\n"
    "- two\n"
    "\n"
    "## [1.0]\n"
    "- three\n";

// Passes null format settings, which renderChangelog never reads, and fails the test if anything
// is written to the log.
std::string changelog(std::int64_t releases, std::string_view document = kDocument) {
  output::StringSink out;
  output::StringSink log;
  renderChangelog({&out, &log, nullptr, {}}, {.document = document, .releases = releases});
  EXPECT_EQ(log.str(), "");
  return out.str();
}

const std::string kRelease3 =
    "\033[97m[3.0] - 2026-01-01\033[0m\n"
    "\033[38;5;130m  Added:\033[0m\n"
    "\033[0m    - one\033[0m\n"
    "\033[0m#not a heading\033[0m\n"
    "\033[0m\033[0m\n";
const std::string kRelease2 =
    "\033[97m[2.0]\033[0m\n"
    "\033[38;5;130m  Fixed:\033[0m\n"
    "\033[0m    - two\033[0m\n"
    "\033[0m\033[0m\n";
const std::string kRelease1 =
    "\033[97m[1.0]\033[0m\n"
    "\033[0m    - three\033[0m\n"
    "\033[0m\033[0m\n";  // the empty text after the final newline
// The title line, then the blank line after it, which gets a reset prefix and suffix like every
// plain line.
const std::string kPreamble = "\033[33mChangelog\033[0m\n\033[0m\033[0m\n";

TEST(Changelog, LimitsToNewestReleases) {
  EXPECT_EQ(changelog(1), kPreamble + kRelease3 + kHint);
  EXPECT_EQ(changelog(2), kPreamble + kRelease3 + kRelease2 + kHint);
  // More than there are: everything, still with the hint.
  EXPECT_EQ(changelog(4), kPreamble + kRelease3 + kRelease2 + kRelease1 + kHint);
  EXPECT_EQ(changelog(0), kPreamble + kRelease3 + kRelease2 + kRelease1);
}

TEST(Changelog, EmptyDocument) {
  // The empty document still yields one empty line, drawn as a reset pair and a newline.
  EXPECT_EQ(changelog(0, ""), "\033[0m\033[0m\n");
  EXPECT_EQ(changelog(2, ""), "\033[0m\033[0m\n" + kHint);
}

}  // namespace
}  // namespace cvn::views
