/*
 * Implements the console's text helpers: byte-counted justification, UTF-8 character counting and
 * cutting, labelled lines and headings for the log stream, and readable byte sizes. The printers
 * do nothing when the streams have no log sink. They use default FormatSettings when the streams
 * carry none, and each builds a whole line before handing it over in one write.
 */
#include "output/format.h"
#include "output/colours.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <fmt/format.h>

namespace cvn::output {

namespace {

// A negative width flips the direction and uses its size. Widening to int64 first keeps the
// negation defined even for the smallest int. Text already as wide as the target comes back
// unchanged.
std::string justify(std::string_view text, int width, bool left) {
  int64_t signedWidth = width;
  if (signedWidth < 0) {
    signedWidth = -signedWidth;
    left = !left;
  }
  auto w = static_cast<size_t>(signedWidth);
  if (text.size() >= w) return std::string(text);
  std::string padding(w - text.size(), ' ');
  return left ? std::string(text) + padding : padding + std::string(text);
}

}  // namespace

std::string rightJustify(std::string_view text, int width) {
  return justify(text, width, false);
}

std::string leftJustify(std::string_view text, int width) {
  return justify(text, width, true);
}

namespace {
// UTF-8 continuation bytes have 10 as their top two bits, so 0xA9 & 0xC0 gives 0x80 and counts as
// a continuation.
bool continuesCharacter(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}
}  // namespace

size_t characterCount(std::string_view text) {
  size_t count = 0;
  for (char byte : text) count += continuesCharacter(byte) ? 0 : 1;
  return count;
}

// Counts lead bytes and stops on the lead byte of the character after the last one kept, so the
// trailing continuation bytes stay inside the cut. For C3 A9 74 with count 1 it stops at index 2.
// A count past the end returns the whole text.
std::string_view firstCharacters(std::string_view text, size_t count) {
  size_t end = 0;
  for (size_t seen = 0; end < text.size(); ++end) {
    if (!continuesCharacter(text[end]) && seen++ == count) break;
  }
  return text.substr(0, end);
}

std::string labelledLine(std::string_view colour, int width, std::string_view label,
                         std::string_view value) {
  std::string line(colour);
  line += rightJustify(label, width);
  line += label.empty() ? colours::White + " " + colours::Reset + " "
                        : colours::White + ":" + colours::Reset + " ";
  line += value;
  return line;
}

void String(const Streams& streams, std::string_view label, std::string_view value) {
  if (!streams.log) return;
  FormatSettings defaults;
  const FormatSettings& f = streams.format ? *streams.format : defaults;
  streams.log->write(labelledLine(f.LabelColour, f.LabelWidth, label, value) + "\n");
}

void Heading(const Streams& streams, std::string_view text) {
  if (!streams.log) return;
  std::string line =
      streams.format ? streams.format->HeadingColour : FormatSettings{}.HeadingColour;
  line += text;
  line += colours::Reset + "\n";
  streams.log->write(line);
}

void NewLine(const Streams& streams) {
  if (streams.log) streams.log->write("\n");
}

// Divides by 1024 until the value is below 1024 or the unit is TB, so larger values keep growing
// in TB. A negative value never divides and stays in bytes.
std::string BytesToSize(int64_t bytes, int precision) {
  static constexpr std::array<const char*, 5> kUnits = {"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  while (value >= 1024 && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  // A negative precision has no meaning; it prints as none.
  return fmt::format("{:.{}f}{}", value, std::max(precision, 0), kUnits[unit]);
}

std::string BytesToSizeRAM(std::string_view megabytes) {
  // Whole decimal numbers only, as the API writes them; anything else counts as no memory.
  std::string text(megabytes);
  int64_t mb = 0;
  if (!text.empty()) {
    size_t digits = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    bool whole = digits < text.size() &&
                 std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digits), text.end(),
                             [](char c) { return c >= '0' && c <= '9'; });
    if (whole) {
      errno = 0;
      char* end = nullptr;
      long long parsed = std::strtoll(text.c_str(), &end, 10);
      // Out of range counts as not a number; so does a product that no longer fits.
      if (errno == 0 && parsed <= INT64_MAX / 1048576 && parsed >= INT64_MIN / 1048576) {
        mb = parsed;
      }
    }
  }
  return BytesToSize(mb * 1048576, 0);
}

}  // namespace cvn::output
