/*
 * Tests the two path helpers on fixed inputs and Executable on the running test binary itself.
 */
#include "update/executable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace cvn::update {
namespace {

TEST(CleanPath, Cases) {
  struct Case {
    const char* name;
    const char* in;
    const char* want;
  };
  // Relative inputs keep the ".." parts that climb above their start, while ".." at the root is
  // dropped.
  const Case cases[] = {
      {"already clean", "/usr/bin/cvn-console", "/usr/bin/cvn-console"},
      {"empty", "", "."},
      {"root", "/", "/"},
      {"doubled separators", "/usr//local///bin/cvn", "/usr/local/bin/cvn"},
      {"dot parts", "/usr/./bin/./cvn", "/usr/bin/cvn"},
      {"dot dot parts", "/usr/local/../bin/cvn", "/usr/bin/cvn"},
      {"dot dot above the root", "/../../bin/cvn", "/bin/cvn"},
      {"trailing separator", "/opt/cvn/", "/opt/cvn"},
      {"relative climbs out", "../a/../../b", "../../b"},
      {"relative to nothing", "a/..", "."},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanPath(c.in), c.want) << c.name;
}

TEST(ExecutablePath, DeletedMarksAreRemovedOnceAtEachEnd) {
  struct Case {
    const char* name;
    const char* link;
    const char* want;
  };
  // At most one mark is removed at each end, so a path ending in two marks keeps one. Cleaning
  // happens after the mark is gone, which turns "/opt//cvn/./bin/../cvn-console (deleted)" into
  // "/opt/cvn/cvn-console".
  const Case cases[] = {
      {"plain", "/opt/cvn/cvn-console", "/opt/cvn/cvn-console"},
      {"replaced file", "/opt/cvn/cvn-console (deleted)", "/opt/cvn/cvn-console"},
      {"mark in front", " (deleted)/opt/cvn/cvn-console", "/opt/cvn/cvn-console"},
      {"only one mark at the end", "/opt/cvn (deleted) (deleted)", "/opt/cvn (deleted)"},
      {"cleaned after", "/opt//cvn/./bin/../cvn-console (deleted)", "/opt/cvn/cvn-console"},
  };
  for (const Case& c : cases) EXPECT_EQ(executablePath(c.link), c.want) << c.name;
}

TEST(Executable, NamesThisTestProgram) {
  auto path = Executable();
  ASSERT_TRUE(path.ok()) << path.error().text();
  // The test expects the lexically cleaned link target to equal the canonical path of the same
  // link, and to be absolute.
  EXPECT_EQ(*path, std::filesystem::canonical("/proc/self/exe").string());
  EXPECT_EQ(path->front(), '/');
}

}  // namespace
}  // namespace cvn::update
