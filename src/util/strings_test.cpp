#include "util/strings.h"

#include <gtest/gtest.h>

namespace cvn::util {
namespace {

TEST(FindInSlice, ExactMatchOnly) {
  std::vector<std::string> list = {"web1", "db1", ""};
  EXPECT_TRUE(FindInSlice(list, "db1"));
  EXPECT_TRUE(FindInSlice(list, ""));
  EXPECT_FALSE(FindInSlice(list, "DB1"));
  EXPECT_FALSE(FindInSlice(list, "db"));
  EXPECT_FALSE(FindInSlice({}, "x"));
}

}  // namespace
}  // namespace cvn::util
