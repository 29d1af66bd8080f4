/*
 * Checks formatDuration against a table of nanosecond counts reaching the limits of int64_t.
 */
#include "util/duration.h"

#include <gtest/gtest.h>

#include <limits>

namespace cvn::util {
namespace {

using std::chrono::nanoseconds;

TEST(FormatDuration, Table) {
  struct Case {
    int64_t ns;
    const char* want;
  };
  // 999999999 ns stays in milliseconds with six fraction digits rather than being rounded up to
  // 1s; the smallest int64_t ends in 808 where the largest ends in 807, which works only because
  // the magnitude is taken as unsigned.
  const Case cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {999, "999ns"},
      {1000, "1\u00b5s"},
      {1500, "1.5\u00b5s"},
      {1001, "1.001\u00b5s"},
      {850'000'000, "850ms"},
      {1'500'000, "1.5ms"},
      {999'999'999, "999.999999ms"},
      {1'000'000'000, "1s"},
      {2'500'000'000, "2.5s"},
      {60'000'000'000, "1m0s"},
      {114'250'000'000, "1m54.25s"},
      {119'999'999'999, "1m59.999999999s"},
      {3'600'000'000'000, "1h0m0s"},
      {3'723'000'000'000, "1h2m3s"},
      {-1'500'000'000, "-1.5s"},
      {-850'000'000, "-850ms"},
      {std::numeric_limits<int64_t>::max(), "2562047h47m16.854775807s"},
      {std::numeric_limits<int64_t>::min(), "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatDuration(nanoseconds(c.ns)), c.want) << c.ns;
  }
}

}  // namespace
}  // namespace cvn::util
