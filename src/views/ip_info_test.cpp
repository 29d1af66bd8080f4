/*
 * Checks the IP info view: the full text for an address in use with one note, the N/A fallbacks,
 * note wrapping, the JSON line's field order and nulls, how hostile outside text is shown, and
 * wrapString on its own. line() mirrors the cyan labels the view right-justifies at width 16.
 */
#include "views/ip_info.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/sink.h"
#include "views/test_hostile.h"

namespace cvn::views {
namespace {

const std::string C = "\033[36m";
const std::string W = "\033[97m";
const std::string R = "\033[0m";
const std::string G = "\033[90m";
const std::string Y = "\033[33m";

std::string line(const std::string& label, const std::string& value) {
  // Labels longer than 16 get no padding; the min keeps the subtraction from going below zero, as
  // for the long note label.
  std::string padded = std::string(16 - std::min<size_t>(16, label.size()), ' ') + label;
  return C + padded + W + ":" + R + " " + value + "\n";
}

// Shaped as the sandbox answers for web1.acme.co.nz's address.
IpInfo inUse() {
  IpInfo info;
  info.Address = "203.0.113.10";
  auto& my = info.Data.MyCvn;
  my.Status = "In Use";
  my.NetworkLabel = "AKL public v4";
  my.NetworkAddr = "203.0.113.0/24";
  my.VlanLabel = "Auckland Public 1";
  my.VlanId = "100";
  my.ReverseDns = "web1.acme.co.nz";
  my.ClientId = "100231";
  my.ClientName = "Acme Widgets Ltd";
  my.Servers = {{{"20001", "web1.acme.co.nz", "Acme Web 1"}}};
  info.Data.IpInfo = {
      "NZ", "Auckland", "Auckland", "AS64500 Corvane Ltd", "web1.acme.co.nz", "Pacific/Auckland"};
  info.Data.Notes = {{{"7001", "cb00710a", "Whitelisted at the payment gateway", "jbloggs",
                       "2024-01-10 09:15:00", "2024-01-10 09:15:00"}}};
  return info;
}

// streams() hands out pointers to this Screen's own members, so the Screen must outlive the
// Streams.
struct Screen {
  output::StringSink out;
  output::StringSink log;
  output::FormatSettings format;
  output::Streams streams() {
    return {&out, &log, &format, [] { return 0; }};
  }
};

TEST(IpInfoView, AnAddressInUseWithANote) {
  Screen screen;
  renderIpInfo(screen.streams(), inUse());
  // Reserved is false in the fixture, so it shows No. Each later section begins with an empty
  // yellow heading line, and the log ends with one newline after the table.
  std::string expected =
      Y + "Showing information for address: 203.0.113.10\n" + R + "\n" + Y + "MyCvn:" + R + "\n" +
      line("Status", "In Use") + line("Reverse DNS", "web1.acme.co.nz") + line("Reserved", "No") +
      line("Vlan", "Auckland Public 1" + G + " vlan id: 100") +
      line("Network", "AKL public v4" + G + " network addr: 203.0.113.0/24") +
      line("Client", "Acme Widgets Ltd" + G + " client id: 100231") + Y + R + "\n" + Y +
      "IP Info:" + R + "\n" + line("Country", "NZ") + line("Region", "Auckland") +
      line("City", "Auckland") + line("Organization", "AS64500 Corvane Ltd") +
      line("Hostname", "web1.acme.co.nz") + line("Timezone", "Pacific/Auckland") + Y + R + "\n" +
      Y + "Notes:" + R + "\n" +
      line("2024-01-10 09:15:00 by jbloggs", "\nWhitelisted at the payment gateway\n") + "\n";
  EXPECT_EQ(screen.log.str(), expected);
  EXPECT_EQ(screen.out.str(), "");
  // The labelled lines leave the process-wide settings as they drew them.
  EXPECT_EQ(screen.format.LabelColour, C);
  EXPECT_EQ(screen.format.LabelWidth, 16);
}

TEST(IpInfoView, MissingVlanIdShowsNotAvailableWhateverReservedSays) {
  IpInfo info = inUse();
  // Resetting MyCvn empties every field; Reserved is then set true to show that the missing VLAN
  // id still wins. The empty note list drops the Notes section.
  info.Data.MyCvn = {};
  info.Data.MyCvn.Reserved = true;
  info.Data.Notes = std::vector<api::admin::ip::Note>{};
  Screen screen;
  renderIpInfo(screen.streams(), info);
  for (const char* label : {"Status", "Reverse DNS", "Reserved", "Vlan", "Network", "Client"}) {
    EXPECT_NE(screen.log.str().find(line(label, "N/A")), std::string::npos)
        << label << screen.log.str();
  }
  EXPECT_EQ(screen.log.str().find("Notes:"), std::string::npos);
}

TEST(IpInfoView, LongNotesAreWrappedAtEighty) {
  IpInfo info = inUse();
  std::string words;
  // Thirty five-character words make 179 characters with spaces; at width 80 a line takes thirteen
  // words (77 characters, and 77 + 5 passes 80), so lines of 13, 13 and 4 words.
  for (int i = 0; i < 30; ++i) words += "word" + std::to_string(i % 10) + " ";
  (*info.Data.Notes)[0].Note = words;
  Screen screen;
  renderIpInfo(screen.streams(), info);
  EXPECT_NE(screen.log.str().find("\n" + wrapString(words, 80) + "\n"), std::string::npos);
  EXPECT_NE(wrapString(words, 80).find('\n'), std::string::npos);
}

TEST(IpInfoView, ScriptFormKeepsFieldOrderAndNullLists) {
  IpInfo info = inUse();
  info.Data.Notes.reset();
  // An absent note list comes out as null and an empty server list as [], so the script form tells
  // the two apart.
  info.Data.MyCvn.Servers = std::vector<api::admin::ip::Server>{};
  output::StringSink out;
  renderIpInfoJson(out, info);
  EXPECT_EQ(out.str(),
            R"({"mycvn_data":{"status":"In Use","network_label":"AKL public v4",)"
            R"("network_addr":"203.0.113.0/24","vlan_label":"Auckland Public 1","vlan_id":"100",)"
            R"("reverse_dns":"web1.acme.co.nz","reserved":false,"client_id":"100231",)"
            R"("client_name":"Acme Widgets Ltd","servers":[]},"ipinfo_data":{"country":"NZ",)"
            R"("region":"Auckland","city":"Auckland","organization":"AS64500 Corvane Ltd",)"
            R"("hostname":"web1.acme.co.nz","timezone":"Pacific/Auckland"},"notes":null})"
            "\n");
}

// Notes, geolocation and the control panel's labels are outside text: the safe copy shows
// their control characters visibly, the JSON form keeps them exactly.
TEST(IpInfoView, HostileTextIsShownSafelyAndKeptInJson) {
  IpInfo info = inUse();
  (*info.Data.Notes)[0].Note = "first line\nsecond " + testing::kHostile;
  (*info.Data.Notes)[0].CreatedBy = testing::kHostile;
  info.Data.IpInfo.City = testing::kHostile;
  info.Data.IpInfo.Organization = testing::kHostile;
  info.Data.MyCvn.VlanLabel = testing::kHostile;
  info.Data.MyCvn.ClientName = testing::kHostile;

  // The text view gets the safe copy; the JSON below uses the untouched data.
  IpInfo safe = info;
  makeTerminalSafe(safe);
  // A note spans lines; nothing else does.
  EXPECT_EQ((*safe.Data.Notes)[0].Note.rfind("first line\nsecond ^[", 0), 0u);
  // A newline in a geolocation field becomes ^J; only notes keep real newlines.
  IpInfo twoLines = inUse();
  twoLines.Data.IpInfo.City = "Auck\nland";
  makeTerminalSafe(twoLines);
  EXPECT_EQ(twoLines.Data.IpInfo.City, "Auck^Jland");
  Screen screen;
  renderIpInfo(screen.streams(), safe);
  const std::string& text = screen.log.str();
  EXPECT_TRUE(testing::onlyPaletteControls(text)) << text;
  EXPECT_TRUE(testing::validUtf8(text)) << text;
  EXPECT_NE(text.find("^[]0;owned^G"), std::string::npos) << text;
  EXPECT_NE(text.find("^[[2J"), std::string::npos) << text;
  EXPECT_NE(text.find("safe^MEVIL"), std::string::npos) << text;
  EXPECT_NE(text.find("\\u202ebidi"), std::string::npos) << text;
  EXPECT_NE(text.find("nul^@byte"), std::string::npos) << text;
  // The note keeps its lines (the wrapping joins them, as it joins any white space); the
  // hostile word is longer than a line and stands on its own.
  EXPECT_NE(text.find("\nfirst line second\n^[]0;owned^G"), std::string::npos) << text;

  output::StringSink out;
  renderIpInfoJson(out, info);
  auto json = nlohmann::json::parse(out.str());
  std::string note = json["notes"][0]["note"];
  // Every byte as it came, but for the invalid UTF-8 that JSON cannot carry.
  std::string valid = testing::kHostile.substr(0, testing::kHostile.size() - 2);
  EXPECT_EQ(note, "first line\nsecond " + valid + "\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(json["ipinfo_data"]["city"], valid + "\xef\xbf\xbd\xef\xbf\xbd");
}

struct WrapCase {
  const char* name;
  std::string text;
  int width;
  std::string wrapped;
};

class WrapString : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapString, Wraps) {
  EXPECT_EQ(wrapString(GetParam().text, GetParam().width), GetParam().wrapped);
}

// The lambda turns each case's name into its test name. Blank text has no words and comes back
// unchanged; any run of white space between words becomes one space.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapString,
    ::testing::Values(
        WrapCase{"ZeroWidthUnchanged", "a  b", 0, "a  b"},
        WrapCase{"NegativeWidthUnchanged", "a  b", -3, "a  b"},
        WrapCase{"BlankUnchanged", " \t\n", 10, " \t\n"},
        WrapCase{"SpacingCollapsed", "a  b\t\tc\n\nd", 80, "a b c d"},
        WrapCase{"FitsExactly", "aaaa bbbb", 9, "aaaa bbbb"},
        // The joining space is not counted, so a line may reach width + 1.
        WrapCase{"SpaceNotCounted", "aaaa bbbb", 8, "aaaa bbbb"},
        WrapCase{"BreaksBeforeTheWordThatOverflows", "aaaa bbbb cc", 9, "aaaa bbbb\ncc"},
        WrapCase{"LongWordAloneUnbroken", std::string(200, 'x'), 80, std::string(200, 'x')},
        WrapCase{"LongWordInTheMiddle", "a " + std::string(100, 'x') + " b", 80,
                 "a\n" + std::string(100, 'x') + "\nb"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cvn::views
