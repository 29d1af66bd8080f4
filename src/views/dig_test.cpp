/*
 * Tests the dig view against exact text. The cases cover record-type colouring with a table like
 * the lookup's, rounding of totals at half a millisecond, the layout of blocks with error and
 * invalid lines, percent signs in data, the error that replaces every block, and hostile answer
 * text that shows visibly while its type is still coloured.
 */
#include "views/dig.h"

#include <gtest/gtest.h>

#include "output/sink.h"
#include "views/test_hostile.h"

namespace cvn::views {
namespace {

using namespace std::chrono_literals;
using Kind = DigLine::Kind;

// The raw escape codes the output is expected to contain, written out so that each test's expected
// text spells out exactly which code is written where.
const std::string kRed = "\033[31m", kGreen = "\033[32m", kYellow = "\033[33m", kBlue = "\033[34m",
                  kMagenta = "\033[35m", kCyan = "\033[36m", kGrey = "\033[90m", kReset = "\033[0m";

// The colours the lookup hands over: the record-type colours, grey for TXT and PTR.
const TypeColours kColours = {{"SOA", kRed},  {"NS", kYellow},  {"MX", kCyan},
                              {"A", kGreen},  {"AAAA", kGreen}, {"CNAME", kMagenta},
                              {"SRV", kBlue}, {"TXT", kGrey},   {"PTR", kGrey}};

// Captures standard output and the log in string sinks, so a test can check that the log stays
// empty.
struct Screen {
  output::StringSink out;
  output::StringSink log;
  output::FormatSettings format;
  output::Streams streams() {
    return {&out, &log, &format, [] { return 0; }};
  }
};

TEST(ColourRecord, TypeBetweenTabsColoured) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"a.test.\t60\tIN\tA\t192.0.2.1",
       "a.test.\t60\tIN" + kGreen + "\tA\t" + kReset + "192.0.2.1"},
      {"a.test.\t60\tIN\tAAAA\t::1", "a.test.\t60\tIN" + kGreen + "\tAAAA\t" + kReset + "::1"},
      {"a.test.\t60\tIN\tSOA\tns. h. 1 2 3 4 5",
       "a.test.\t60\tIN" + kRed + "\tSOA\t" + kReset + "ns. h. 1 2 3 4 5"},
      {"a.test.\t60\tIN\tNS\tns.", "a.test.\t60\tIN" + kYellow + "\tNS\t" + kReset + "ns."},
      {"a.test.\t60\tIN\tMX\t10 m.", "a.test.\t60\tIN" + kCyan + "\tMX\t" + kReset + "10 m."},
      {"a.test.\t60\tIN\tCNAME\tb.", "a.test.\t60\tIN" + kMagenta + "\tCNAME\t" + kReset + "b."},
      {"a.test.\t60\tIN\tSRV\t1 2 3 b.",
       "a.test.\t60\tIN" + kBlue + "\tSRV\t" + kReset + "1 2 3 b."},
      {"a.test.\t60\tIN\tTXT\t\"x\"", "a.test.\t60\tIN" + kGrey + "\tTXT\t" + kReset + "\"x\""},
      {"a.test.\t60\tIN\tPTR\tb.", "a.test.\t60\tIN" + kGrey + "\tPTR\t" + kReset + "b."},
      // Types that are not in the table stay plain; names outside tabs are untouched.
      {"a.test.\t60\tIN\tHINFO\t\"A\" \"NS\"", "a.test.\t60\tIN\tHINFO\t\"A\" \"NS\""},
      {"A.\t60\tIN\tDNAME\tNS.", "A.\t60\tIN\tDNAME\tNS."},
  };
  // The record text is streamed into a failure message, so a failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(colourRecord(c.text, kColours), c.want) << c.text;
}

// The 999500us case rounds up: 999500000 + 500000 = 1000000000, which divided by 1000000 is
// 1000ms, printed as "1s". Likewise 1249600us becomes 1250ms, printed as "1.25s".
TEST(FormatTotal, RoundedToTheMillisecond) {
  struct Case {
    std::chrono::nanoseconds total;
    const char* want;
  } cases[] = {
      {0ns, "0s"},
      {499999ns, "0s"},
      {500000ns, "1ms"},
      {23400us, "23ms"},
      {999499us, "999ms"},
      {999500us, "1s"},
      {1250ms, "1.25s"},
      {1249600us, "1.25s"},
      {2000ms, "2s"},
      {62500ms, "1m2.5s"},
      {std::chrono::nanoseconds(18'000'000'000), "18s"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatTotal(c.total), c.want) << c.total.count();
}

// Each block is covered: "::1" has no lines, so its heading is followed by a blank line; ns8's
// empty reason prints "Unknown error"; ns7's invalid line names its own nameserver and the
// lookup's domain. `replies` never appears in the text.
TEST(DigLookupView, BlocksAsPrinted) {
  DigLookup lookup{
      "x.test",
      std::nullopt,
      {{"192.0.2.1",
        23ms,
        {{Kind::Record, "x.test.\t1\tIN\tA\t192.0.2.1"},
         {Kind::Record, "x.test.\t1\tIN\tTXT\t\"y\""}},
        2},
       {"::1", 0ms, {}, 1},
       {"ns9", 2s, {{Kind::NoReply, "read udp a->b: i/o timeout"}}, 0},
       {"ns8", 0ms, {{Kind::NoReply, ""}}, 0},
       {"ns7", 1ms, {{Kind::Invalid, ""}, {Kind::Record, "x.test.\t1\tIN\tSOA\ts."}}, 1}},
      kColours};
  Screen screen;
  renderDigLookup(screen.streams(), lookup);
  EXPECT_EQ(screen.out.str(),
            kCyan + "192.0.2.1: " + kGrey + "23ms\n" + kReset + "   x.test.\t1\tIN" + kGreen +
                "\tA\t" + kReset + "192.0.2.1\n   x.test.\t1\tIN" + kGrey + "\tTXT\t" + kReset +
                "\"y\"\n" + kCyan + "::1: " + kGrey + "0s\n" + kReset + "\n" + kCyan +
                "ns9: " + kGrey + "2s\n" + kReset + "*** error: read udp a->b: i/o timeout\n\n" +
                kCyan + "ns8: " + kGrey + "0s\n" + kReset + "*** error: Unknown error\n\n" + kCyan +
                "ns7: " + kGrey + "1ms\n" + kReset +
                " *** invalid answer name ns7: query for x.test\n\n   x.test.\t1\tIN" + kRed +
                "\tSOA\t" + kReset + "s.\n");
  EXPECT_EQ(screen.log.str(), "");
}

// Percent signs in the domain, nameserver and error text must come out unchanged, not be read as
// format directives.
TEST(DigLookupView, PercentSignsAreText) {
  DigLookup lookup{"%d.test",
                   std::nullopt,
                   {{"%s", 0ms, {{Kind::NoReply, "%s %d"}, {Kind::Invalid, ""}}, 1}},
                   kColours};
  Screen screen;
  renderDigLookup(screen.streams(), lookup);
  EXPECT_EQ(screen.out.str(), kCyan + "%s: " + kGrey + "0s\n" + kReset +
                                  "*** error: %s %d\n\n *** invalid answer name %s: query for "
                                  "%d.test\n\n");
}

// An error with no blocks prints just the error line.
TEST(DigLookupView, ErrorInsteadOfBlocks) {
  DigLookup lookup;
  lookup.error = "cannot read /x: Permission denied";
  Screen screen;
  renderDigLookup(screen.streams(), lookup);
  EXPECT_EQ(screen.out.str(), "*** error: cannot read /x: Permission denied\n");
}

// A nameserver's answer is outside text: whatever bytes its records carry are shown visibly,
// and the record type is still coloured.
TEST(DigLookupView, HostileAnswerIsShownSafely) {
  DigLookup lookup{"x.test",
                   std::nullopt,
                   {{"192.0.2.1",
                     1ms,
                     {{Kind::Record, "x.test.\t1\tIN\tTXT\t\"" + testing::kHostile + "\""},
                      {Kind::NoReply, testing::kHostile}},
                     1}},
                   kColours};
  // Made safe before rendering, as the console path expects.
  makeTerminalSafe(lookup);
  Screen screen;
  renderDigLookup(screen.streams(), lookup);
  const std::string& text = screen.out.str();
  // The shared helpers check that only palette colour codes remain and that the text is valid
  // UTF-8.
  EXPECT_TRUE(testing::onlyPaletteControls(text)) << text;
  EXPECT_TRUE(testing::validUtf8(text)) << text;
  // The TXT type keeps its grey colouring even though the hostile text right after it now shows in
  // caret form.
  EXPECT_NE(text.find("IN" + kGrey + "\tTXT\t" + kReset + "\"^[]0;owned^G^[]8;;"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("*** error: ^[]0;owned^G"), std::string::npos) << text;
}

}  // namespace
}  // namespace cvn::views
