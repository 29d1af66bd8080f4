#include "util/duration.h"

#include <cstdint>

namespace cvn::util {

namespace {

// Appends the digits of `frac` (a fraction of 10^prec) after a ".", dropping trailing zeros;
// nothing at all when the fraction is zero.
void appendFraction(std::string& out, uint64_t frac, int prec) {
  std::string digits(static_cast<size_t>(prec), '0');
  for (int i = prec - 1; i >= 0; --i) {
    digits[static_cast<size_t>(i)] = static_cast<char>('0' + frac % 10);
    frac /= 10;
  }
  size_t end = digits.find_last_not_of('0');
  if (end == std::string::npos) return;
  out += '.';
  out.append(digits, 0, end + 1);
}

}  // namespace

std::string formatDuration(std::chrono::nanoseconds d) {
  int64_t n = d.count();
  if (n == 0) return "0s";
  bool negative = n < 0;
  // Unsigned negation keeps the most negative value representable.
  uint64_t u = negative ? uint64_t{0} - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);

  std::string out = negative ? "-" : "";
  constexpr uint64_t kMicro = 1000, kMilli = 1000 * kMicro, kSecond = 1000 * kMilli;
  if (u < kSecond) {
    uint64_t unit = 1;
    int prec = 0;
    const char* suffix = "ns";
    if (u >= kMilli) {
      unit = kMilli, prec = 6, suffix = "ms";
    } else if (u >= kMicro) {
      unit = kMicro, prec = 3, suffix = "\u00b5s";
    }
    out += std::to_string(u / unit);
    appendFraction(out, u % unit, prec);
    out += suffix;
    return out;
  }

  uint64_t seconds = u / kSecond;
  uint64_t hours = seconds / 3600;
  uint64_t minutes = seconds / 60 % 60;
  if (hours > 0) out += std::to_string(hours) + "h";
  if (hours > 0 || minutes > 0) out += std::to_string(minutes) + "m";
  out += std::to_string(seconds % 60);
  appendFraction(out, u % kSecond, 9);
  out += "s";
  return out;
}

}  // namespace cvn::util
