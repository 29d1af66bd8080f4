#include "models/ip_info.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/server_test_support.h"

namespace cvn::models::ip {
namespace {

using server::testing::envelope;

constexpr const char* kInfo = "/Admin/1.0/ip/info.json";
constexpr const char* kAddNote = "/Admin/1.0/ip/add_note.json";

const std::string C = "\033[36m";
const std::string W = "\033[97m";
const std::string R = "\033[0m";
const std::string G = "\033[90m";
const std::string Y = "\033[33m";

std::string line(const std::string& label, const std::string& value) {
  std::string padded = std::string(16 - std::min<size_t>(16, label.size()), ' ') + label;
  return C + padded + W + ":" + R + " " + value + "\n";
}

// Shaped as the sandbox answers for web1.acme.co.nz's address.
nlohmann::json infoRecord() {
  return {
      {"mycvn_data",
       {{"status", "In Use"},
        {"network_label", "AKL public v4"},
        {"network_addr", "203.0.113.0/24"},
        {"vlan_label", "Auckland Public 1"},
        {"vlan_id", "100"},
        {"reverse_dns", "web1.acme.co.nz"},
        {"reserved", false},
        {"client_id", "100231"},
        {"client_name", "Acme Widgets Ltd"},
        {"servers", {{{"id", "20001"}, {"name", "web1.acme.co.nz"}, {"label", "Acme Web 1"}}}}}},
      {"ipinfo_data",
       {{"country", "NZ"},
        {"region", "Auckland"},
        {"city", "Auckland"},
        {"organization", "AS64500 Corvane Ltd"},
        {"hostname", "web1.acme.co.nz"},
        {"timezone", "Pacific/Auckland"}}},
      {"notes",
       {{{"id", "7001"},
         {"ip_addr_bin", "cb00710a"},
         {"note", "Whitelisted at the payment gateway"},
         {"created_by", "jbloggs"},
         {"date_added", "2024-01-10 09:15:00"},
         {"date_updated", "2024-01-10 09:15:00"}}}}};
}

class IPInfo : public models::testing::ContextTest {};

TEST_F(IPInfo, ViewOfAnAddressInUseWithANote) {
  api.server.reply(kInfo, envelope(infoRecord()));
  auto model = Info::NewInfo(context, "203.0.113.10");
  ASSERT_TRUE(model.ok()) << model.error().display();
  model->Render();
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
  EXPECT_EQ(log.str(), expected);
}

TEST_F(IPInfo, MissingVlanIdShowsNotAvailableWhateverReservedSays) {
  nlohmann::json record = infoRecord();
  record["mycvn_data"] = {{"status", ""}, {"reserved", true}, {"network_addr", ""}};
  record["notes"] = nlohmann::json::array();
  api.server.reply(kInfo, envelope(record));
  auto model = Info::NewInfo(context, "192.0.2.250");
  ASSERT_TRUE(model.ok());
  model->Render();
  for (const char* label : {"Status", "Reverse DNS", "Reserved", "Vlan", "Network", "Client"}) {
    EXPECT_NE(log.str().find(line(label, "N/A")), std::string::npos) << label << log.str();
  }
  EXPECT_EQ(log.str().find("Notes:"), std::string::npos);
}

TEST_F(IPInfo, LongNotesAreWrappedAtEighty) {
  nlohmann::json record = infoRecord();
  std::string words;
  for (int i = 0; i < 30; ++i) words += "word" + std::to_string(i % 10) + " ";
  record["notes"][0]["note"] = words;
  api.server.reply(kInfo, envelope(record));
  auto model = Info::NewInfo(context, "203.0.113.10");
  ASSERT_TRUE(model.ok());
  model->Render();
  EXPECT_NE(log.str().find("\n" + wrapString(words, 80) + "\n"), std::string::npos);
  EXPECT_NE(wrapString(words, 80).find('\n'), std::string::npos);
}

TEST_F(IPInfo, RefusalLeavesAnEmptyRecord) {
  api.server.reply(kInfo, R"({"msg":"Invalid IP address: x","status":false})", 400);
  auto model = Info::NewInfo(context, "x");
  ASSERT_FALSE(model.ok());
  EXPECT_EQ(model.error().display(), "Invalid IP address: x.");
}

TEST_F(IPInfo, AddNoteReplacesDataWithTheAnswer) {
  api.server.reply(kInfo, envelope(infoRecord()));
  nlohmann::json after = infoRecord();
  after["notes"].push_back({{"id", "7100"}, {"note", "new & <odd>"}, {"created_by", "api"}});
  api.server.reply(kAddNote, envelope(after));
  auto model = Info::NewInfo(context, "203.0.113.10");
  ASSERT_TRUE(model.ok());
  ASSERT_TRUE(model->AddNote("new & <odd>").ok());
  ASSERT_TRUE(model->Data.Notes.has_value());
  EXPECT_EQ(model->Data.Notes->size(), 2u);
  EXPECT_EQ(api.server.requests().back(),
            "/Admin/1.0/ip/add_note.json?ip_addr=203.0.113.10&note=new+%26+%3Codd%3E&apikey=KEY");
}

TEST_F(IPInfo, FailedNoteLeavesAnEmptyRecord) {
  api.server.reply(kInfo, envelope(infoRecord()));
  api.server.reply(kAddNote, R"({"msg":"A note text is required","status":false})", 400);
  auto model = Info::NewInfo(context, "203.0.113.10");
  ASSERT_TRUE(model.ok());
  Status added = model->AddNote(" ");
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error().display(), "A note text is required.");
  EXPECT_FALSE(model->Data.Notes.has_value());
  EXPECT_EQ(model->Data.MyCvn.Status, "");
}

TEST_F(IPInfo, ScriptFormKeepsFieldOrderAndNullLists) {
  nlohmann::json record = infoRecord();
  record.erase("notes");
  record["mycvn_data"]["servers"] = nlohmann::json::array();
  api.server.reply(kInfo, envelope(record));
  auto model = Info::NewInfo(context, "203.0.113.10");
  ASSERT_TRUE(model.ok());
  model->RenderJSON();
  EXPECT_EQ(out.str(),
            R"({"mycvn_data":{"status":"In Use","network_label":"AKL public v4",)"
            R"("network_addr":"203.0.113.0/24","vlan_label":"Auckland Public 1","vlan_id":"100",)"
            R"("reverse_dns":"web1.acme.co.nz","reserved":false,"client_id":"100231",)"
            R"("client_name":"Acme Widgets Ltd","servers":[]},"ipinfo_data":{"country":"NZ",)"
            R"("region":"Auckland","city":"Auckland","organization":"AS64500 Corvane Ltd",)"
            R"("hostname":"web1.acme.co.nz","timezone":"Pacific/Auckland"},"notes":null})"
            "\n");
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
}  // namespace cvn::models::ip
