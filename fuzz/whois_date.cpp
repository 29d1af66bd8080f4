// The dates of a whois record ("2006-01-02 15:04:05", UTC) and the time left until one. A
// date that parses is a real day of its month, written back in the layout it reads as the
// same time; the time left is worded for any date against a few fixed clocks.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "output/time_format.h"

namespace {

using namespace cvn;
using namespace std::chrono;

[[noreturn]] void fault(const char* what, std::string_view text, const std::string& detail) {
  std::fprintf(stderr, "%s\n text: %.*s\n %s\n", what, static_cast<int>(text.size()), text.data(),
               detail.c_str());
  std::abort();
}

std::string layout(output::Time t) {
  auto day = floor<days>(t);
  year_month_day ymd{day};
  hh_mm_ss clock{t - day};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02ld:%02ld:%02ld",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<long>(clock.hours().count()),
                static_cast<long>(clock.minutes().count()),
                static_cast<long>(clock.seconds().count()));
  return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = output::parseTime(text);
  output::Time t = parsed ? *parsed : output::zeroTime();
  if (parsed) {
    year_month_day ymd{floor<days>(*parsed)};
    if (!ymd.ok()) fault("parsed to no real day", text, "");
    std::string again = layout(*parsed);
    auto back = output::parseTime(again);
    if (!back || *back != *parsed) fault("date does not read back", text, again);
  } else if (parsed.error().text().empty()) {
    fault("refused without a reason", text, "");
  }

  // The time left against clocks before, around and after every date a whois carries.
  for (int year : {1, 1970, 2026, 9999}) {
    output::PreciseTime now{sys_days{std::chrono::year{year} / January / 1}};
    std::string left = output::TimeDifference(t, [now] { return now; });
    output::DateDiff d = output::diff(t, floor<seconds>(now));
    if (d.years < 0 || d.months < 0 || d.months > 11 || d.days < 0 || d.days > 30 || d.hours < 0 ||
        d.hours > 23 || d.minutes < 0 || d.minutes > 59 || d.seconds < 0 || d.seconds > 59) {
      fault("difference out of range", text, left);
    }
  }
  return 0;
}
