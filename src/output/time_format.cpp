/*
 * Parses the API's fixed date layout into whole UTC seconds and turns the gap between two times
 * into calendar fields. parse drives getYear, getNumber and a literal-matching lambda over one
 * shrinking view, and builds error texts that quote the input, the layout and the unread
 * remainder. civil splits a time into UTC fields for diff, which subtracts field by field and
 * borrows upward. TimeDifference words the result of diff against a clock.
 */
#include "output/time_format.h"

#include <optional>
#include <vector>

#include "util/result.h"
#include "util/strings.h"

namespace cvn::output {

namespace {

// Its parts double as the element names in cannot-parse errors, such as "2006" for the year and
// "15" for the hour.
constexpr std::string_view kLayout = "2006-01-02 15:04:05";

// Quoting of the date parser's messages: bytes outside printable ASCII as \xNN.
std::string quoteForParse(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : s) {
    auto b = static_cast<unsigned char>(ch);
    // Control bytes and all non-ASCII bytes become \xNN, so a newline shows as \x0a and a
    // multi-byte character as several escapes; a quote or backslash gets a backslash before it.
    if (b >= 0x80 || b < 0x20) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      continue;
    }
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  out += '"';
  return out;
}

bool isDigit(std::string_view s, size_t i) {
  return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

// One or two digits (exactly two when `fixed`), consumed from `s`.
std::optional<int> getNumber(std::string_view& s, bool fixed) {
  if (!isDigit(s, 0)) return std::nullopt;
  // A single digit is allowed only when not fixed, which parse uses just for the hour, so "4:07"
  // reads as 4. A third digit is never taken and is left for the next element.
  if (!isDigit(s, 1)) {
    if (fixed) return std::nullopt;
    int n = s[0] - '0';
    s.remove_prefix(1);
    return n;
  }
  int n = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  return n;
}

// Exactly four digits.
std::optional<int> getYear(std::string_view& s) {
  // Fewer than four characters, or any non-digit among them, fails with the view untouched, so
  // "+024" is rejected as a whole.
  if (s.size() < 4) return std::nullopt;
  int n = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (!isDigit(s, i)) return std::nullopt;
    n = n * 10 + (s[i] - '0');
  }
  s.remove_prefix(4);
  return n;
}

// value is the whole input, rest is the view left at the failing element, and element is the
// layout part expected there.
std::string cannotParse(std::string_view value, std::string_view rest, std::string_view element) {
  return "parsing time " + quoteForParse(value) + " as " + quoteForParse(kLayout) +
         ": cannot parse " + quoteForParse(rest) + " as " + quoteForParse(element);
}

std::string outOfRange(std::string_view value, std::string_view what) {
  return "parsing time " + quoteForParse(value) + ": " + std::string(what) + " out of range";
}

// Gives the last day of that month in the proleptic Gregorian calendar, e.g. 29 for February 2024
// and 28 for February 2023.
int daysIn(int year, unsigned month) {
  using namespace std::chrono;
  return static_cast<int>(
      static_cast<unsigned>((std::chrono::year{year} / std::chrono::month{month} / last).day()));
}

// Reads the layout element by element, with the error texts of the usual date parser.
Result<Time> parse(std::string_view value) {
  std::string_view s = value;
  // Matches one layout separator at the front of s and consumes it; returns the error text, or
  // nullopt on success.
  auto literal = [&](std::string_view lit) -> std::optional<std::string> {
    if (lit == " ") {
      // A space in the layout takes any run of spaces, or the end of the text.
      if (!s.empty() && s[0] != ' ') return cannotParse(value, s, lit);
      while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
      return std::nullopt;
    }
    if (s.substr(0, lit.size()) != lit) return cannotParse(value, s, lit);
    s.remove_prefix(lit.size());
    return std::nullopt;
  };

  // hold keeps the view at the start of each element so the message can quote what was left there,
  // e.g. "3-05 10:00:00" when the month has one digit.
  std::string_view hold = s;
  auto year = getYear(s);
  if (!year) return Error{cannotParse(value, hold, "2006")};

  if (auto err = literal("-")) return Error{*err};
  hold = s;
  auto month = getNumber(s, true);
  if (!month) return Error{cannotParse(value, hold, "01")};
  // The month is checked at once because daysIn needs a valid month; the day can only be checked
  // once year and month are both known.
  if (*month < 1 || *month > 12) return Error{outOfRange(value, "month")};

  if (auto err = literal("-")) return Error{*err};
  hold = s;
  auto day = getNumber(s, true);
  if (!day) return Error{cannotParse(value, hold, "02")};

  if (auto err = literal(" ")) return Error{*err};
  hold = s;
  auto hour = getNumber(s, false);
  if (!hour) return Error{cannotParse(value, hold, "15")};
  // Hours run from 0 to 23, so "24:00:00" is refused rather than rolled into the next day.
  if (*hour >= 24) return Error{outOfRange(value, "hour")};

  if (auto err = literal(":")) return Error{*err};
  hold = s;
  auto minute = getNumber(s, true);
  if (!minute) return Error{cannotParse(value, hold, "04")};
  if (*minute >= 60) return Error{outOfRange(value, "minute")};

  if (auto err = literal(":")) return Error{*err};
  hold = s;
  auto second = getNumber(s, true);
  if (!second) return Error{cannotParse(value, hold, "05")};
  // Seconds stop at 59, so a leap second written as 60 is out of range.
  if (*second >= 60) return Error{outOfRange(value, "second")};
  // A fraction of a second is accepted and dropped.
  if (s.size() >= 2 && (s[0] == '.' || s[0] == ',') && isDigit(s, 1)) {
    // n starts past the separator and the first digit; any further digits are skipped. A separator
    // with no digit after it is left in place and fails as extra text.
    size_t n = 2;
    while (isDigit(s, n)) ++n;
    s.remove_prefix(n);
  }

  // Extra text is reported before the day range check, so "2023-02-30 10:00:00 x" gives the
  // extra-text error.
  if (!s.empty()) {
    return Error{"parsing time " + quoteForParse(value) + ": extra text: " + quoteForParse(s)};
  }
  // Day 0, or a day past the month's end, is refused, e.g. "2023-02-29" because February 2023 has
  // 28 days.
  if (*day < 1 || *day > daysIn(*year, static_cast<unsigned>(*month))) {
    return Error{outOfRange(value, "day")};
  }

  using namespace std::chrono;
  sys_days date{std::chrono::year{*year} / std::chrono::month{static_cast<unsigned>(*month)} /
                std::chrono::day{static_cast<unsigned>(*day)}};
  // Every field is in range here, so the sum is that exact UTC instant with no carrying into the
  // next unit.
  return Time{date} + hours{*hour} + minutes{*minute} + seconds{*second};
}

struct Civil {
  int year;
  unsigned month;
  unsigned day;
  int hour;
  int minute;
  int second;
};

Civil civil(Time t) {
  using namespace std::chrono;
  // floor rather than a cast, so times before the epoch still land at the start of their own day,
  // and the remainder given to hh_mm_ss is never negative.
  auto dayStart = floor<days>(t);
  year_month_day ymd{dayStart};
  hh_mm_ss clock{t - dayStart};
  return {static_cast<int>(ymd.year()),
          static_cast<unsigned>(ymd.month()),
          static_cast<unsigned>(ymd.day()),
          static_cast<int>(clock.hours().count()),
          static_cast<int>(clock.minutes().count()),
          static_cast<int>(clock.seconds().count())};
}

std::string plural(int n, std::string_view unit) {
  return std::to_string(n) + " " + std::string(unit) + (n == 1 ? "" : "s");
}

}  // namespace

Time zeroTime() {
  using namespace std::chrono;
  return Time{sys_days{std::chrono::year{1} / January / 1}};
}

PreciseTime systemNow() {
  // Drops any precision finer than a microsecond so the value fits PreciseTime.
  return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
}

Result<Time> parseTime(std::string_view text) {
  return parse(text);
}

Time ParseTime(const Streams& streams, std::string_view text) {
  auto time = parse(text);
  if (time.ok()) return *time;
  // On the console log: standard output may be carrying a JSON line in script mode.
  if (streams.log) streams.log->write(time.error().text() + "\n");
  return zeroTime();
}

DateDiff diff(Time a, Time b) {
  // Both are UTC, so there is no zone to convert.
  if (a > b) std::swap(a, b);
  Civil x = civil(a);
  Civil y = civil(b);
  DateDiff d;
  d.years = y.year - x.year;
  d.months = static_cast<int>(y.month) - static_cast<int>(x.month);
  d.days = static_cast<int>(y.day) - static_cast<int>(x.day);
  d.hours = y.hour - x.hour;
  d.minutes = y.minute - x.minute;
  d.seconds = y.second - x.second;
  // The borrows run from seconds up to years so one can cascade. From 2023-12-31 23:59:59 to
  // 2024-01-01 00:00:00, every field starts negative except years, and each borrow in turn leaves
  // only 1 second.
  if (d.seconds < 0) {
    d.seconds += 60;
    --d.minutes;
  }
  if (d.minutes < 0) {
    d.minutes += 60;
    --d.hours;
  }
  if (d.hours < 0) {
    d.hours += 24;
    --d.days;
  }
  // A borrowed month counts the days of the earlier time's month. From 31 January to 1 March, days
  // are 1-31=-30, plus 31 for January gives 1, and months drop from 2 to 1.
  if (d.days < 0) {
    d.days += daysIn(x.year, x.month);
    --d.months;
  }
  if (d.months < 0) {
    d.months += 12;
    --d.years;
  }
  return d;
}

std::string TimeDifference(Time t, const Clock& now) {
  // An empty Clock falls back to the system clock.
  PreciseTime current = now ? now() : systemNow();
  // The comparison is at microsecond precision, so a time half a second in the past is already
  // expired, while one equal to now is not.
  if (PreciseTime{t} < current) return "expired";
  // Only now needs flooring to whole seconds for the calendar split; t is whole seconds already.
  DateDiff d = diff(t, std::chrono::floor<std::chrono::seconds>(current));
  std::vector<std::string> parts;
  if (d.years > 0) parts.push_back(plural(d.years, "year"));
  if (d.months > 0) parts.push_back(plural(d.months, "month"));
  if (d.days > 0) parts.push_back(plural(d.days, "day"));
  // Hours and minutes count only when no whole day is left, so 3 days 4 hours reads "3 days".
  // Seconds are never shown, which leaves no parts, and so "", under a minute.
  if (d.days == 0) {
    if (d.hours > 0) parts.push_back(plural(d.hours, "hour"));
    if (d.minutes > 0) parts.push_back(plural(d.minutes, "minute"));
  }
  return util::join(parts, ", ");
}

}  // namespace cvn::output
