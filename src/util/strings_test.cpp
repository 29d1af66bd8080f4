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

TEST(Fields, SplitsAtEveryRunOfWhiteSpace) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"blank", " \t\n ", {}},
      {"single", "word", {"word"}},
      {"runs and ends", "  a \t b\n\nc  ", {"a", "b", "c"}},
      {"no-break space",
       "a\xC2\xA0"
       "b",
       {"a", "b"}},
      {"other bytes kept", "k\xC3\xA4se x", {"k\xC3\xA4se", "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(cvn::util::fields(c.text), c.words) << c.name;
}
