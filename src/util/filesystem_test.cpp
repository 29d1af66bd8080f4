/*
 * Tests directorySize on a temporary tree with files at two depths, and the path splitters on a
 * table of sample paths.
 */
#include "util/filesystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "util/temp_dir.h"

namespace cvn::util {
namespace {

TEST(DirectorySize, CountsFilesNotDirectories) {
  TempDir dir("cvn-size");
  std::filesystem::create_directories(dir.path() + "/a/b");
  std::ofstream(dir.path() + "/one") << std::string(100, 'x');
  std::ofstream(dir.path() + "/a/b/two") << std::string(50, 'y');
  // Only the two files count, 100 + 50 = 150; the directories a and a/b add nothing, and a path
  // that does not exist gives 0.
  EXPECT_EQ(directorySize(dir.path()), 150);
  EXPECT_EQ(directorySize(dir.path() + "/missing"), 0);
}

TEST(PathParts, DirectoryAndName) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
  };
  // Covers a nested path, a file in the root, a bare name and a relative path with one slash.
  const Case cases[] = {
      {"/usr/bin/cvn-console", "/usr/bin", "cvn-console"},
      {"/cvn-console", "/", "cvn-console"},
      {"cvn-console", ".", "cvn-console"},
      {"home/config.yml", "home", "config.yml"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(directoryOf(c.path), c.directory) << c.path;
    EXPECT_EQ(baseName(c.path), c.name) << c.path;
  }
}

}  // namespace
}  // namespace cvn::util
