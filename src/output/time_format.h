#pragma once
// Dates as the API writes them ("2006-01-02 15:04:05", UTC) and the wording of the time
// left until one.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "output/streams.h"
#include "util/result.h"

namespace cvn::output {

// Whole seconds since the epoch; holds the zero time (year 1) that ParseTime returns for
// text it cannot read.
using Time = std::chrono::sys_seconds;
// Microseconds reach back to year 1 too (nanoseconds would overflow there).
using PreciseTime = std::chrono::sys_time<std::chrono::microseconds>;
using Clock = std::function<PreciseTime()>;

// January 1 of year 1, midnight UTC.
Time zeroTime();
PreciseTime systemNow();

// Reads "YYYY-MM-DD HH:MM:SS" as UTC; the error is the parser's.
Result<Time> parseTime(std::string_view text);
// The same for views: on failure the parse error goes on its own line to the console log
// (never standard output, which may carry a JSON line) and the time is zeroTime().
Time ParseTime(const Streams& streams, std::string_view text);

struct DateDiff {
  int years = 0;
  int months = 0;
  int days = 0;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  bool operator==(const DateDiff&) const = default;
};

// The calendar difference between two times, in whichever order they are given.
DateDiff diff(Time a, Time b);

// "expired" for a time before now; otherwise the years, months and days left (hours and
// minutes only when no day is counted), e.g. "1 year, 2 months, 5 hours". Less than a
// minute left gives "".
std::string TimeDifference(Time t, const Clock& now = systemNow);

}  // namespace cvn::output
