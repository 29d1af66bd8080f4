/*
 * GoogleTest unit tests for the output helpers. Screen holds separate out and log string sinks,
 * one FormatSettings and a width callback that returns 80. Tests can therefore change the settings
 * between printer calls and watch each call pick up the change. The printers are checked to write
 * only to the log, with one write per line. The size, justification and UTF-8 tests are tables of
 * edge cases.
 */
#include "output/format.h"

#include <gtest/gtest.h>

#include "output/colours.h"

namespace cvn::output {
namespace {

struct Screen {
  StringSink out;
  StringSink log;
  FormatSettings format;
  Streams streams() {
    // Builds a fresh Streams on each call that points at this Screen's own members, so edits to
    // format apply to the next printer call.
    return {&out, &log, &format, [] { return 80; }};
  }
};

TEST(FormatBytesToSize, UnitsAndPrecision) {
  struct Case {
    int64_t bytes;
    int precision;
    std::string want;
  } cases[] = {
      {0, 0, "0B"},
      {0, 2, "0.00B"},
      {500, 0, "500B"},
      {1023, 0, "1023B"},
      {1024, 0, "1KB"},
      {1536, 2, "1.50KB"},
      {1536, 0, "2KB"},
      {2560, 0, "2KB"},  // halves round to even
      {1536, -1, "2KB"},
      {1073741824, 0, "1GB"},
      {1099511627776, 1, "1.0TB"},
      {1125899906842624, 0, "1024TB"},  // TB is the largest unit
      {-2048, 0, "-2048B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BytesToSize(c.bytes, c.precision), c.want) << c.bytes << " @" << c.precision;
  }
}

// 1536 MB is 1.5 GB and rounds to 2GB at precision 0. The last two cases are rejected in different
// places: one by strtoll's range error, the other by the bound checked before the multiplication.
TEST(FormatBytesToSizeRAM, WholeMegabytesOnly) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"4096", "4GB"},
      {"512", "512MB"},
      {"1536", "2GB"},
      {"+8", "8MB"},
      {"", "0B"},
      {"1.5", "0B"},
      {"12 ", "0B"},
      {"abc", "0B"},
      {"-", "0B"},
      {"99999999999999999999", "0B"},  // does not fit: not a number we can use
      {"9223372036854775807", "0B"},   // fits, but not once turned into bytes
  };
  for (const auto& c : cases) EXPECT_EQ(BytesToSizeRAM(c.text), c.want) << c.text;
}

TEST(FormatPrinters, LabelledLinesHeadingsAndBlankLines) {
  Screen screen;
  String(screen.streams(), "Hostname", "web1");
  String(screen.streams(), "", "second line");
  screen.format.LabelWidth = 6;
  screen.format.LabelColour = std::string(colours::Cyan);
  String(screen.streams(), "IP", "192.0.2.1");
  Heading(screen.streams(), "Network");
  screen.format.HeadingColour = std::string(colours::Orange);
  Heading(screen.streams(), "Disks");
  NewLine(screen.streams());

  // The defaults show a green label colour, a label width of 16 and yellow headings. "Network"
  // stays yellow because the heading colour changes only after it is printed.
  EXPECT_EQ(screen.log.str(),
            "\033[32m        Hostname\033[97m:\033[0m web1\n"
            "\033[32m                \033[97m \033[0m second line\n"
            "\033[36m    IP\033[97m:\033[0m 192.0.2.1\n"
            "\033[33mNetwork\033[0m\n"
            "\033[38;5;202mDisks\033[0m\n"
            "\n");
  EXPECT_EQ(screen.out.str(), "");
}

TEST(FormatPrinters, LabelWidthStaysUntilChangedAgain) {
  Screen screen;
  screen.format.LabelWidth = 20;                    // set by one view ...
  String(screen.streams(), "Zone", "example.com");  // ... used by the next
  EXPECT_EQ(screen.log.str(),
            "\033[32m" + std::string(16, ' ') + "Zone\033[97m:\033[0m example.com\n");
}

TEST(FormatPrinters, EachLineIsOneWrite) {
  struct CountingSink : Sink {
    std::vector<std::string> writes;
    void write(std::string_view text) override { writes.emplace_back(text); }
  } log;
  FormatSettings format;
  // No out sink and no width callback are needed here, because these three printers touch only the
  // log and the format settings.
  Streams streams{nullptr, &log, &format, nullptr};
  String(streams, "a", "b");
  Heading(streams, "h");
  NewLine(streams);
  ASSERT_EQ(log.writes.size(), 3u);
  for (const auto& w : log.writes) EXPECT_EQ(w.back(), '\n');
}

// Widths count bytes. The two-byte é fills two of the three columns. The colour sequence plus x
// already makes six bytes, so nothing is padded even though only one character shows.
TEST(FormatJustify, WidthCountsBytes) {
  EXPECT_EQ(rightJustify("ab", 4), "  ab");
  EXPECT_EQ(leftJustify("ab", 4), "ab  ");
  EXPECT_EQ(rightJustify("ab", -4), "ab  ");
  EXPECT_EQ(leftJustify("abcdef", 4), "abcdef");
  EXPECT_EQ(leftJustify("\xC3\xA9", 3), "\xC3\xA9 ");
  EXPECT_EQ(leftJustify("\033[36mx", 6), "\033[36mx");
}

}  // namespace
}  // namespace cvn::output

namespace cvn::output {
namespace {

TEST(FormatCharacters, CountAndCutWholeCharacters) {
  struct {
    std::string text;
    size_t count;
    size_t keep;
    std::string kept;
  } cases[] = {
      {"", 0, 3, ""},
      {"abc", 3, 2, "ab"},
      {"abc", 3, 5, "abc"},
      {"\xC3\xA9t\xC3\xA9", 3, 1, "\xC3\xA9"},
      {"\xC3\xA9t\xC3\xA9", 3, 2, "\xC3\xA9t"},
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", 2, 1, "\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80x", 2, 0, ""},
      // A stray continuation byte belongs to the character before it; a lone lead byte counts.
      {"\x80\x80", 0, 1, "\x80\x80"},
      {"\xC3", 1, 1, "\xC3"},
  };
  // Each row checks both functions. For example, a four-byte emoji followed by x counts as two
  // characters, and keeping zero cuts before the first byte.
  for (const auto& c : cases) {
    EXPECT_EQ(characterCount(c.text), c.count) << c.text;
    EXPECT_EQ(firstCharacters(c.text, c.keep), c.kept) << c.text;
  }
}

}  // namespace
}  // namespace cvn::output
