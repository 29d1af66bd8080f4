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
  EXPECT_EQ(directorySize(dir.path()), 150);
  EXPECT_EQ(directorySize(dir.path() + "/missing"), 0);
}

}  // namespace
}  // namespace cvn::util
