/*
 * Tests the parser's accepted forms and exact error texts, and that ParseTime sends failures to
 * the log sink and yields the zero time. Also covers diff's field-wise borrowing in both argument
 * orders and the wording TimeDifference gives against a fixed clock.
 */
#include "output/time_format.h"

#include <gtest/gtest.h>

namespace cvn::output {
namespace {

using namespace std::chrono;

}  // namespace

// Lets gtest print a DateDiff in failure messages; it sits in cvn::output, outside the anonymous
// namespace, so argument-dependent lookup finds it.
void PrintTo(const DateDiff& d, std::ostream* os) {
  *os << d.years << "y " << d.months << "m " << d.days << "d " << d.hours << "h " << d.minutes
      << "min " << d.seconds << "s";
}

namespace {

// Builds a UTC instant from calendar fields the same way parse does, so expected values need no
// parsing.
Time at(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
  return Time{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s};
}

struct Screen {
  StringSink out;
  StringSink log;
  FormatSettings format;
  // The returned Streams points into this Screen, so the Screen must outlive every use of it. out
  // and log are separate sinks so a test can tell which one was written.
  Streams streams() { return {&out, &log, &format, nullptr}; }
};

TEST(TimeParse, ReadsTheApiFormatAsUtc) {
  struct Case {
    std::string text;
    Time want;
  } cases[] = {
      {"2024-03-05 14:07:09", at(2024, 3, 5, 14, 7, 9)},
      {"2024-02-29 23:59:59", at(2024, 2, 29, 23, 59, 59)},
      {"0001-01-01 00:00:00", at(1, 1, 1)},
      {"2024-03-05 4:07:09", at(2024, 3, 5, 4, 7, 9)},  // the hour may have one digit
      {"2024-03-05 14:07:09.250", at(2024, 3, 5, 14, 7, 9)},
  };
  for (const auto& c : cases) {
    Screen screen;
    // A successful parse must write nothing to standard output.
    EXPECT_EQ(ParseTime(screen.streams(), c.text), c.want) << c.text;
    EXPECT_EQ(screen.out.str(), "") << c.text;
  }
}

TEST(TimeParse, BadTextPrintsTheErrorAndGivesTheZeroTime) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"2024-03-05",
       R"(parsing time "2024-03-05" as "2006-01-02 15:04:05": cannot parse "" as "15")"},
      {"", R"(parsing time "" as "2006-01-02 15:04:05": cannot parse "" as "2006")"},
      {"+024-03-05 10:00:00",
       R"(parsing time "+024-03-05 10:00:00" as "2006-01-02 15:04:05": cannot parse "+024-03-05 10:00:00" as "2006")"},
      {"05/03/2024 10:00:00",
       R"(parsing time "05/03/2024 10:00:00" as "2006-01-02 15:04:05": cannot parse "05/03/2024 10:00:00" as "2006")"},
      {"2024-3-05 10:00:00",
       R"(parsing time "2024-3-05 10:00:00" as "2006-01-02 15:04:05": cannot parse "3-05 10:00:00" as "01")"},
      {"2024-03-05T10:00:00",
       R"(parsing time "2024-03-05T10:00:00" as "2006-01-02 15:04:05": cannot parse "T10:00:00" as " ")"},
      {"2024-13-05 10:00:00", R"(parsing time "2024-13-05 10:00:00": month out of range)"},
      {"2023-02-29 10:00:00", R"(parsing time "2023-02-29 10:00:00": day out of range)"},
      {"2024-03-05 24:00:00", R"(parsing time "2024-03-05 24:00:00": hour out of range)"},
      {"2024-03-05 10:60:00", R"(parsing time "2024-03-05 10:60:00": minute out of range)"},
      {"2024-03-05 10:00:00 UTC", R"(parsing time "2024-03-05 10:00:00 UTC": extra text: " UTC")"},
      {"2024-03-05 10:00:0\"\n",
       R"(parsing time "2024-03-05 10:00:0\"\x0a" as "2006-01-02 15:04:05": cannot parse "0\"\x0a" as "05")"},
  };
  // The last case holds a quote and a newline, checking the backslash and \x0a quoting in both the
  // value and the remainder.
  for (const auto& c : cases) {
    Screen screen;
    Time t = ParseTime(screen.streams(), c.text);
    EXPECT_EQ(t, zeroTime()) << c.text;
    // Never on standard output, where a script may be reading a JSON line.
    EXPECT_EQ(screen.out.str(), "") << c.text;
    // The log gets exactly the parser's message plus one newline, the same text parseTime returns
    // as its error.
    EXPECT_EQ(screen.log.str(), c.message + "\n") << c.text;
    auto value = parseTime(c.text);
    ASSERT_FALSE(value.ok()) << c.text;
    EXPECT_EQ(value.error().text(), c.message);
  }
}

TEST(TimeParse, ZeroTimeIsYearOneAndHasExpired) {
  EXPECT_EQ(zeroTime(), at(1, 1, 1));
  // Year 1 lies before any real now, so a failed parse always reads as expired.
  EXPECT_EQ(TimeDifference(zeroTime(), [] { return PreciseTime{at(2024, 1, 1)}; }), "expired");
}

TEST(TimeDiff, FieldsAreNormalisedInOrder) {
  struct Case {
    Time a;
    Time b;
    DateDiff want;
  } cases[] = {
      {at(2024, 1, 1), at(2024, 1, 1), {}},
      {at(2023, 1, 10, 8), at(2024, 3, 10, 13), {1, 2, 0, 5, 0, 0}},
      // Borrowing a day counts the days of the earlier time's month.
      {at(2024, 1, 31), at(2024, 3, 1), {0, 1, 1, 0, 0, 0}},
      {at(2024, 2, 28, 12), at(2024, 3, 1, 11), {0, 0, 1, 23, 0, 0}},
      {at(2023, 2, 28, 12), at(2023, 3, 1, 11), {0, 0, 0, 23, 0, 0}},
      // A one-second step cascades through every field.
      {at(2023, 12, 31, 23, 59, 59), at(2024, 1, 1), {0, 0, 0, 0, 0, 1}},
      {at(2024, 11, 15, 10, 30), at(2025, 2, 3, 9, 15, 20), {0, 2, 17, 22, 45, 20}},
  };
  // Each case runs in both orders, since diff swaps its arguments into ascending order first.
  for (const auto& c : cases) {
    EXPECT_EQ(diff(c.a, c.b), c.want);
    EXPECT_EQ(diff(c.b, c.a), c.want) << "swapped";
  }
}

TEST(TimeDifference, WordsForTheTimeLeft) {
  const Time now = at(2024, 1, 10, 12);
  struct Case {
    Time t;
    std::string want;
  } cases[] = {
      {now + seconds{30}, ""},
      {now, ""},
      {now - seconds{1}, "expired"},
      {at(2025, 3, 10, 17), "1 year, 2 months, 5 hours"},
      {now + days{3} + hours{4}, "3 days"},
      {now + days{1}, "1 day"},
      {now + hours{2} + minutes{1} + seconds{59}, "2 hours, 1 minute"},
      {now + hours{1}, "1 hour"},
      {now + minutes{5}, "5 minutes"},
      {at(2026, 1, 10, 12), "2 years"},
      {at(2024, 2, 11, 12), "1 month, 1 day"},
  };
  for (const auto& c : cases) {
    // Now is pinned through the Clock argument so the expected words do not depend on the real
    // date.
    EXPECT_EQ(TimeDifference(c.t, [&] { return PreciseTime{now}; }), c.want);
  }
}

TEST(TimeDifference, FractionsOfASecondCount) {
  const Time t = at(2024, 1, 10, 12);
  // Half a second past t is already expired, yet t plus one minute still reads "1 minute" because
  // now is floored to whole seconds before the split.
  EXPECT_EQ(TimeDifference(t, [&] { return PreciseTime{t} + milliseconds{500}; }), "expired");
  EXPECT_EQ(TimeDifference(t + minutes{1}, [&] { return PreciseTime{t} + milliseconds{500}; }),
            "1 minute");
}

TEST(TimeDifference, SystemClockByDefault) {
  // With no Clock the default systemNow is used: year 2000 is in the past and year 9999 is ahead
  // for a real clock.
  EXPECT_EQ(TimeDifference(at(2000, 1, 1)), "expired");
  EXPECT_NE(TimeDifference(at(9999, 1, 1)), "expired");
}

}  // namespace
}  // namespace cvn::output
