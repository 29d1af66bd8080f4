/*
 * Checks the VLAN views against exact expected bytes, escape sequences included. Each test fills a
 * VlanList, VlanDetail or VlanNetwork and renders it into two StringSinks, one for standard output
 * and one for the console log, then compares what each sink holds. Builders give fixed records
 * (vlanRecord, network, listEntry, allocation), and helpers give the expected text of one cell
 * (entryText, the cell lambda, pad), so any change in colour, padding or column order shows up as
 * a mismatch. The hostile tests sanitise a copy with makeTerminalSafe before rendering, while the
 * JSON form is rendered from the untouched record. Widths in the expected text count bytes,
 * escapes included.
 */
#include "views/vlan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "output/sink.h"
#include "views/test_hostile.h"

namespace cvn::views {
namespace {

using api::admin::ip::GetNetworkResponse;
using api::admin::ip::GetVLANResponse;
using api::admin::ip::ListVLANsResponse;
using api::admin::ip::VLANNetwork;

// R closes each coloured span in the expected text. G opens the colour the views put before an id,
// as in the hypervisor cells built below.
const std::string R = "\033[0m";
const std::string G = "\033[90m";

// Collects what a view writes: out receives standard output and log receives the console log. A
// test can therefore tell which stream each piece went to, such as the detail view's one empty
// line that goes to out.
struct Screen {
  output::StringSink out;
  output::StringSink log;
  output::FormatSettings format;
  // The Streams hold pointers into this Screen, so the Screen must outlive each render that uses
  // them. The last member is a callable that always answers 400, so every render sees the same
  // value.
  output::Streams streams() {
    return {&out, &log, &format, [] { return 400; }};
  }
};

VLANNetwork network(const std::string& id, const std::string& addr, const std::string& prefix,
                    const std::string& family) {
  return {id, "100", id, addr, prefix, addr + "1", "net " + id, "212", family, "32", "AKL1"};
}

// Shaped as the sandbox's AKL-PUB-1, with its hypervisors given out of order.
GetVLANResponse vlanRecord() {
  // The networks are given as 521, 520, 522, which mixes the families. The detail test uses this
  // to check that IPv4 520 and 522 are listed together before IPv6 521. The hypervisor map sorts
  // its numeric keys, so the insertion order below has no effect on iteration: 9001 comes first
  // and 10009 last.
  GetVLANResponse v;
  v.ID = "3";
  v.VlanID = "100";
  v.NativeVlan = "100";
  v.ClientID = "432432";
  v.Public = "1";
  v.AllowProvision = "1";
  v.OS = "linux";
  v.Label = "Auckland Public 1";
  v.Code = "AKL-PUB-1";
  v.Capabilities = std::vector<std::string>{"ipv6", "rdns"};
  v.DisplayOrder = "1";
  v.ProductGroups = {{{"12", "Virtual Servers"}}};
  v.AvailableArchitectures = std::vector<std::string>{"x86_64", "aarch64"};
  v.Networks = {{network("521", "2001:db8:100::", "48", "6"),
                 network("520", "203.0.113.0", "24", "4"),
                 network("522", "198.51.100.0", "24", "4")}};
  v.Hypervisors = std::map<long long, std::string>{
      {10009, "hv08"}, {10001, "hv01"}, {9001, "hv00"}, {10002, "hv02"},
      {10005, "hv04"}, {10006, "hv05"}, {10007, "hv06"}};
  // The salt master names 10001, which is also hv01's key in the hypervisor map. detail() below
  // supplies a fetched server with the same id and name.
  v.SaltMaster = {"10001", "hv1.test"};
  return v;
}

// Pairs a record with a salt master marked Found. Its ID and Name match the VLAN's own SaltMaster,
// so the rendered line "HV1 (hv1.test) id: 10001" agrees with both.
VlanDetail detail(GetVLANResponse v = vlanRecord()) {
  SaltMasterServer master{
      .Found = true, .Label = "HV1", .Name = "hv1.test", .ID = "10001", .PrimaryIP = "192.0.2.11"};
  return {std::move(v), master};
}

// Each expected piece is searched for from where the previous one ended. This fixes the order of
// the sections but lets other text sit between them, such as each network's padded right column.
TEST(VlanDetailView, InOrder) {
  Screen screen;
  renderVlanDetail(screen.streams(), detail());
  const std::string& text = screen.log.str();
  std::vector<std::string> inOrder = {
      "\033[33mShowing VLAN:\033[0m Auckland Public 1 \033[90mid: 100 / code: AKL-PUB-1\n\033[0m\n",
      "\033[36m Provisioning: \033[0m\033[38;5;34mEnabled\033[0m\n",
      "\033[36m Public: \033[0m\033[38;5;34mPublic\033[0m\n",
      "\033[36m Capabilities:\033[0m ipv6, rdns\n",
      "\033[36m Available Architectures:\033[0m x86_64, aarch64\n\n",
      "\033[36m Product Groups:\033[0m\n   Virtual Servers\n\n",
      "\033[32m IPv4 Networks:\n\033[0m\n",
      "net 520",
      "net 522",
      "\033[32m IPv6 Networks:\n\033[0m\n",
      "net 521",
      "\033[32m Salt Master:\033[0m\n",
      "     \033[96mName: \033[0mHV1 (hv1.test)\033[90m id: 10001\033[0m\n"
      "     \033[96m  IP: \033[0m192.0.2.11\033[0m\n\n",
      "\033[32m Hypervisors:\n\033[0m\n",
  };
  size_t at = 0;
  for (const std::string& piece : inOrder) {
    // Because at has moved past each match, a piece that appears only earlier in the text is
    // reported missing.
    size_t found = text.find(piece, at);
    ASSERT_NE(found, std::string::npos) << "missing after " << at << ": " << piece << "\n" << text;
    at = found + piece.size();
  }
  // In this record NativeVlan equals VlanID ("100"), and no Native VLAN line is drawn. The bare
  // test below, whose NativeVlan is empty, does show the line.
  EXPECT_EQ(text.find("Native VLAN"), std::string::npos);
  // The empty line after the hypervisors goes to standard output.
  EXPECT_EQ(screen.out.str(), "\n");
}

TEST(VlanDetailView, NetworkLinesArePaddedToNinetyAndSixty) {
  Screen screen;
  renderVlanDetail(screen.streams(), detail());
  std::string left = "     \033[96m203.0.113.0/24:\033[0m net 520 \033[90mnetwork id: 520\033[0m";
  std::string right =
      "\033[38;5;108mavailable:\033[0m  212 / \033[38;5;108mallocation size:\033[0m  32 / "
      "\033[38;5;108mdatacenter:\033[0m AKL1\033[0m";
  ASSERT_LT(left.size(), 90u);
  // Widths count bytes, escapes included. left is 62 bytes (5 spaces, 18 escape bytes, 39
  // visible), so 28 spaces bring it to 90. right is 106 bytes, which is past 60, so the ternary
  // adds no spaces before it.
  std::string expected = left + std::string(90 - left.size(), ' ') + " " +
                         std::string(right.size() < 60 ? 60 - right.size() : 0, ' ') + right;
  EXPECT_NE(screen.log.str().find(expected + "\n"), std::string::npos) << screen.log.str();
}

// The seven hypervisors in sorted key order are 9001, 10001, 10002, 10005, 10006, 10007, 10009.
// They fill three columns top to bottom, holding three, three and one. So row 0 holds hv00, hv04
// and hv08, row 1 holds hv01 and hv05, and row 2 holds hv02 and hv06.
TEST(VlanDetailView, HypervisorsInThreeColumnsByIdThreeThreeOne) {
  Screen screen;
  renderVlanDetail(screen.streams(), detail());
  // One cell as the view draws it: the name right-aligned in 20 columns, a space, then the
  // coloured "id: " and the id.
  auto cell = [](const std::string& name, const std::string& id) {
    return std::string(20 - name.size(), ' ') + name + " " + G + "id: " + id + R;
  };
  const std::string& text = screen.log.str();
  // The table is the last thing on the log, because the empty line that follows it goes to out. So
  // every newline after the heading ends one table row.
  size_t start = text.find(" Hypervisors:\n\033[0m\n");
  ASSERT_NE(start, std::string::npos) << text;
  std::string table = text.substr(start + std::string(" Hypervisors:\n\033[0m\n").size());
  std::vector<std::string> rows;
  for (size_t p = 0, nl; (nl = table.find('\n', p)) != std::string::npos; p = nl + 1)
    rows.push_back(table.substr(p, nl - p));
  ASSERT_EQ(rows.size(), 3u) << table;
  // rfind with position 0 can only match at the start, so this is a prefix test.
  auto starts = [](const std::string& row, const std::string& c) { return row.rfind(c, 0) == 0; };
  EXPECT_TRUE(starts(rows[0], cell("hv00", "9001"))) << rows[0];
  EXPECT_NE(rows[0].find(cell("hv04", "10005")), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find(cell("hv08", "10009")), std::string::npos) << rows[0];
  EXPECT_TRUE(starts(rows[1], cell("hv01", "10001"))) << rows[1];
  EXPECT_NE(rows[1].find(cell("hv05", "10006")), std::string::npos) << rows[1];
  EXPECT_TRUE(starts(rows[2], cell("hv02", "10002"))) << rows[2];
  EXPECT_NE(rows[2].find(cell("hv06", "10007")), std::string::npos) << rows[2];
  // hv08 belongs in row 0's third column, so the short last row must not contain it.
  EXPECT_EQ(rows[2].find("hv08"), std::string::npos) << rows[2];
}

// AllowProvision "yes" renders Disabled, so a non-empty value alone does not enable provisioning.
// Empty capabilities print nothing after the label, while empty architectures print None. With no
// groups, networks, salt master or hypervisors, three empty lines end the log and out stays empty.
TEST(VlanDetailView, BareVlanNoNetworksNoSaltMasterNoHypervisors) {
  GetVLANResponse v = vlanRecord();
  v.NativeVlan = "";
  v.Public = "0";
  v.AllowProvision = "yes";
  v.Capabilities = std::vector<std::string>{};
  v.AvailableArchitectures = std::vector<std::string>{};
  v.ProductGroups = std::vector<api::admin::ip::ProductGroup>{};
  v.Networks = std::vector<VLANNetwork>{};
  v.Hypervisors = std::map<long long, std::string>{};
  v.SaltMaster = {};
  Screen screen;
  // std::nullopt stands for no salt master server at all, unlike a SaltMasterServer that carries a
  // FetchError.
  renderVlanDetail(screen.streams(), {v, std::nullopt});
  EXPECT_EQ(screen.log.str(),
            "\033[33mShowing VLAN:\033[0m Auckland Public 1 \033[90mid: 100 / code: "
            "AKL-PUB-1\n\033[0m\n"
            "\033[36m Native VLAN: \033[0m\n"
            "\033[36m Provisioning: \033[0m\033[38;5;124mDisabled\033[0m\n"
            "\033[36m Public: \033[0m\033[38;5;124mPrivate\033[0m\n"
            "\033[36m Capabilities:\033[0m \n"
            "\033[36m Available Architectures:\033[0m None\n"
            "\n"
            "\n"
            "\n");
  EXPECT_EQ(screen.out.str(), "");
}

TEST(VlanDetailView, SaltMasterThatCouldNotBeFetchedShowsItsNameAndId) {
  // The VLAN names 29999 / salt-old.test, but the server has only a FetchError. The view prints
  // that error, then the name and id taken from the VLAN record itself.
  VlanDetail d = detail();
  d.VLAN.SaltMaster = {"29999", "salt-old.test"};
  d.SaltMaster = SaltMasterServer{.FetchError = "Server not found."};
  Screen screen;
  renderVlanDetail(screen.streams(), d);
  EXPECT_NE(screen.log.str().find("\033[32m Salt Master:\033[0m\nServer not found.\n     "
                                  "salt-old.test\033[90m id: 29999\033[0m\n\n"),
            std::string::npos)
      << screen.log.str();
}

TEST(VlanDetailView, ScriptFormKeysInFieldOrderHypervisorsSortedAsText) {
  GetVLANResponse v = vlanRecord();
  v.Capabilities.reset();
  v.Networks = {{network("520", "203.0.113.0", "24", "4")}};
  v.Label = "A&B <x>";
  output::StringSink out;
  renderVlanDetailJson(out, detail(v));
  EXPECT_EQ(
      out.str(),
      R"({"id":"3","vlan_id":"100","native_vlan":"100","client_id":"432432","public":"1",)"
      R"("allow_provision":"1","os":"linux","label":"A\u0026B \u003cx\u003e","code":"AKL-PUB-1",)"
      R"("capabilities":null,"display_order":"1","product_groups":[{"group_id":"12",)"
      R"("group_name":"Virtual Servers"}],"available_archs":["x86_64","aarch64"],"networks":)"
      R"([{"id":"520","vlan_id":"100","superblock_id":"520","network_addr":"203.0.113.0",)"
      R"("prefix":"24","gateway":"203.0.113.01","label":"net 520","total_available":"212",)"
      R"("addr_family":"4","allocation_size":"32","dc":"AKL1"}],"hypervisors":{"10001":"hv01",)"
      R"("10002":"hv02","10005":"hv04","10006":"hv05","10007":"hv06","10009":"hv08",)"
      R"("9001":"hv00"},"salt_master":{"id":"10001","name":"hv1.test"}})"
      "\n");
}

// The terminal render uses a sanitised copy, while the JSON is rendered from the untouched d, so
// both paths are tested. On screen, control bytes appear in caret form (^[ and ^G in the expected
// text). The JSON keeps the text, except that its last two bytes come out as two U+FFFD
// replacement characters.
TEST(VlanDetailView, HostileLabelsAreShownSafelyAndKeptInJson) {
  VlanDetail d = detail();
  // Every free-text field the detail view draws is set to kHostile: the label, one network label,
  // a product group name, a hypervisor name and the salt master's label.
  d.VLAN.Label = testing::kHostile;
  (*d.VLAN.Networks)[1].Label = testing::kHostile;
  (*d.VLAN.ProductGroups)[0].GroupName = testing::kHostile;
  (*d.VLAN.Hypervisors)[9001] = testing::kHostile;
  d.SaltMaster->Label = testing::kHostile;
  VlanDetail safe = d;
  makeTerminalSafe(safe);
  Screen screen;
  renderVlanDetail(screen.streams(), safe);
  // Both sinks are checked together, since the detail view writes to each of them.
  std::string text = screen.log.str() + screen.out.str();
  EXPECT_TRUE(testing::onlyPaletteControls(text)) << text;
  EXPECT_TRUE(testing::validUtf8(text)) << text;
  EXPECT_NE(text.find("Showing VLAN:\033[0m ^[]0;owned^G^[]8;;"), std::string::npos) << text;
  EXPECT_NE(text.find("Name: \033[0m^[]0;owned^G"), std::string::npos) << text;

  output::StringSink out;
  renderVlanDetailJson(out, d);
  auto json = nlohmann::json::parse(out.str());
  // valid is kHostile without its last two bytes. nlohmann::json::parse throws on invalid UTF-8,
  // so reaching the checks below also shows that the JSON text is well formed.
  std::string valid = testing::kHostile.substr(0, testing::kHostile.size() - 2);
  EXPECT_EQ(json["label"], valid + "\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(json["hypervisors"]["9001"], valid + "\xef\xbf\xbd\xef\xbf\xbd");
}

// --- The list ----------------------------------------------------------------------------

ListVLANsResponse listEntry(const std::string& vlanId, const std::string& code) {
  // ID and VlanID share the same text, and the label is "L" followed by it. So listEntry("2",
  // "MGMT") is expected as id 2, code MGMT, label L2 and the fixed client 432432.
  ListVLANsResponse e;
  e.ID = vlanId;
  e.VlanID = vlanId;
  e.ClientID = "432432";
  e.Label = "L" + vlanId;
  e.Code = code;
  return e;
}

std::string entryText(const std::string& id, const std::string& code, const std::string& label,
                      const std::string& client = "432432") {
  // The id is right-aligned in 5 columns and the code in 12. std::min keeps the pad at zero for
  // longer values, so the size_t subtraction cannot wrap. For "2" and "MGMT" this gives four
  // spaces then 2, and eight spaces then MGMT.
  return "\033[32m" + std::string(5 - std::min<size_t>(5, id.size()), ' ') + id +
         "\033[97m:\033[38;5;130m " + std::string(12 - std::min<size_t>(12, code.size()), ' ') +
         code + "\033[97m:\033[0m " + label + " \033[90mclient_id: " + client + "\033[0m";
}

// The table pads the last cell of a row too; what matters here is the text before that.
std::string trimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  return text;
}

// Returns each line without its newline; any text after the last newline is not returned.
std::vector<std::string> rowsOf(const std::string& text) {
  std::vector<std::string> rows;
  for (size_t p = 0, nl; (nl = text.find('\n', p)) != std::string::npos; p = nl + 1)
    rows.push_back(text.substr(p, nl - p));
  return rows;
}

// The ids 100, 2, 3000, 10, 200 arrive in API order and sort numerically to 2, 10, 100, 200, 3000.
// Five entries make three rows: the first column takes 2, 10 and 100, the second takes 200 and
// 3000. So row 0 pairs 2 with 200, and row 2 holds only 100.
TEST(VlanListView, NumericOrderSplitThreeAndTwo) {
  Screen screen;
  renderVlanList(screen.streams(), {{listEntry("100", "AKL-PUB-1"), listEntry("2", "MGMT"),
                                     listEntry("3000", "CHC-STG"), listEntry("10", "WLG-PUB-1"),
                                     listEntry("200", "ACME-PRIV")}});
  EXPECT_EQ(screen.out.str(), "\033[33mListing VLANS\033[0m\n");
  std::vector<std::string> rows = rowsOf(screen.log.str());
  ASSERT_EQ(rows.size(), 4u) << screen.log.str();  // three table rows and the empty line
  EXPECT_EQ(rows[0].rfind(entryText("2", "MGMT", "L2"), 0), 0u) << rows[0];
  EXPECT_NE(rows[0].find(entryText("200", "ACME-PRIV", "L200")), std::string::npos) << rows[0];
  EXPECT_EQ(rows[1].rfind(entryText("10", "WLG-PUB-1", "L10"), 0), 0u) << rows[1];
  EXPECT_NE(rows[1].find(entryText("3000", "CHC-STG", "L3000")), std::string::npos) << rows[1];
  // Row 2 has one cell, but the table still pads it, so trailing spaces are cut before comparing.
  EXPECT_EQ(trimRight(rows[2]), entryText("100", "AKL-PUB-1", "L100"));
  EXPECT_EQ(rows[3], "");
}

TEST(VlanListView, SingleVlanGoesToTheFirstColumn) {
  // A default entry has empty ID, label and client id. The two newlines are the one table row and
  // the closing empty line.
  ListVLANsResponse only;
  only.VlanID = "7";
  only.Code = "X";
  Screen screen;
  renderVlanList(screen.streams(), {{only}});
  EXPECT_EQ(trimRight(screen.log.str()), entryText("7", "X", "", ""));
  std::string text = screen.log.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST(VlanListView, AnEntryFiledUnderOtherTextShowsEmpty) {
  // "0010" sorts as 10 but is filed under its own text, which 10 does not find.
  ListVLANsResponse odd;
  odd.VlanID = "0010";
  odd.Code = "Z";
  Screen screen;
  renderVlanList(screen.streams(), {{odd}});
  EXPECT_EQ(trimRight(screen.log.str()), entryText("", "", "", ""));
}

TEST(VlanListView, EmptyListStillHasItsHeading) {
  Screen screen;
  // With no entries, the heading still goes to out.
  renderVlanList(screen.streams(), {});
  EXPECT_EQ(screen.out.str(), "\033[33mListing VLANS\033[0m\n");
}

TEST(VlanListView, ScriptFormIsTheListInTheApiOrder) {
  output::StringSink out;
  renderVlanListJson(out, {{listEntry("100", "AKL-PUB-1"), listEntry("2", "M&G")}});
  // The JSON keeps the API order, 100 then 2, and writes every field, empty ones as "".
  EXPECT_EQ(out.str(),
            R"([{"id":"100","vlan_id":"100","client_id":"432432","public":"","allow_provision":"",)"
            R"("os":"","label":"L100","code":"AKL-PUB-1","display_order":"","client_name":""},)"
            R"({"id":"2","vlan_id":"2","client_id":"432432","public":"","allow_provision":"",)"
            R"("os":"","label":"L2","code":"M\u0026G","display_order":"","client_name":""}])"
            "\n");
  // clear empties the sink so that the second render is checked on its own. An empty list renders
  // as "[]" and a newline.
  out.clear();
  renderVlanListJson(out, {});
  EXPECT_EQ(out.str(), "[]\n");
}

// Only the log is checked, since the list table goes there. The expected text shows the hostile
// label's control bytes drawn in caret form.
TEST(VlanListView, HostileLabelIsShownSafely) {
  VlanList list{{listEntry("100", "AKL-PUB-1")}};
  list.VLANs[0].Label = testing::kHostile;
  makeTerminalSafe(list);
  Screen screen;
  renderVlanList(screen.streams(), list);
  EXPECT_TRUE(testing::onlyPaletteControls(screen.log.str())) << screen.log.str();
  EXPECT_NE(screen.log.str().find("^[[2Jsafe^MEVIL"), std::string::npos) << screen.log.str();
}

// vlanNumber accepts one optional sign followed by digits only. A leading space, a bare sign or
// trailing letters give 0. Values beyond 16 bits clamp: 40000 becomes 32767 and -40000 becomes
// -32768, as does a twenty-digit number. Leading zeros read as decimal, so "0010" is 10.
TEST(VlanNumber, SixteenBitsSignedNonNumbersZero) {
  struct Case {
    const char* text;
    int number;
  };
  for (const Case& c :
       {Case{"2", 2}, Case{"+10", 10}, Case{"-5", -5}, Case{"", 0}, Case{"x", 0}, Case{"1x", 0},
        Case{"+", 0}, Case{" 1", 0}, Case{"32767", 32767}, Case{"40000", 32767},
        Case{"99999999999999999999", 32767}, Case{"-40000", -32768}, Case{"0010", 10}}) {
    EXPECT_EQ(vlanNumber(c.text), c.number) << c.text;
  }
}

// --- The network view --------------------------------------------------------------------

GetNetworkResponse allocation(const std::string& addr, const std::string& date,
                              const std::string& serverId) {
  // An empty date leaves the client name and id empty, and an empty server id leaves the server
  // fields empty. TheThreeStates uses this to build a free address, an allocated one and one in
  // use.
  GetNetworkResponse a;
  a.ID = "1";
  a.NetworkAddress = addr;
  a.Prefix = "32";
  a.NetworkID = "520";
  a.AddressFamily = "4";
  a.ClientName = date.empty() ? "" : "Acme";
  a.ClientID = date.empty() ? "" : "100231";
  a.ServerID = serverId;
  a.ServerName = serverId.empty() ? "" : "web1.acme.co.nz";
  a.ServerLabel = serverId.empty() ? "" : "Acme Web 1";
  a.DateAllocated = date;
  return a;
}

std::string pad(const std::string& text, size_t width) {
  // Left-aligns text in width bytes, escapes counted; longer text is left unchanged.
  return text + std::string(text.size() < width ? width - text.size() : 0, ' ');
}

// No date gives Unallocated with an empty right column. A date without a server gives Allocated
// with the client. A date and a server give In-use, with client and server in one right cell. The
// status is right-aligned to 11 characters. The left column is padded to 85 and the right to 60,
// and each line ends with a newline and a reset.
TEST(VlanNetworkView, TheThreeStates) {
  Screen screen;
  renderVlanNetwork(
      screen.streams(),
      {"203.0.113.0/24",
       "100",
       {allocation("203.0.113.72", "", ""), allocation("203.0.113.70", "2025-10-01 10:00:00", ""),
        allocation("203.0.113.10", "2023-01-16 10:01:33", "20001")}});
  std::string free = "\033[96m   203.0.113.72/32:\033[0m \033[38;5;34mUnallocated\033[0m";
  std::string allocated =
      "\033[96m   203.0.113.70/32:\033[0m \033[93m  Allocated\033[0m - \033[90m2025-10-01 "
      "10:00:00\033[0m";
  std::string client = "\033[38;5;107mclient:\033[0m Acme \033[90mid: 100231\033[0m";
  std::string inUse =
      "\033[96m   203.0.113.10/32:\033[0m \033[91m     In-use\033[0m - \033[90m2023-01-16 "
      "10:01:33\033[0m";
  std::string server =
      "\033[38;5;130m server:\033[0m Acme Web 1 \033[90mid: 20001 / name: web1.acme.co.nz\033[0m";
  EXPECT_EQ(screen.out.str(),
            "\033[33mShowing Network: \033[0m203.0.113.0/24\033[90m vlan: 100\033[0m\n" +
                pad(free, 85) + " " + pad("", 60) + "\n\033[0m" + pad(allocated, 85) + " " +
                pad(client, 60) + "\n\033[0m" + pad(inUse, 85) + " " + pad(client + server, 60) +
                "\n\033[0m");
  // This view writes nothing to the log.
  EXPECT_EQ(screen.log.str(), "");
}

TEST(VlanNetworkView, HostileNamesAreShownSafely) {
  // Both the client name and the server label carry kHostile. The check looks at the client cell,
  // which comes first on the line.
  VlanNetwork n{"203.0.113.0/24", "100", {allocation("203.0.113.10", "2023-01-16", "20001")}};
  n.Allocations[0].ClientName = testing::kHostile;
  n.Allocations[0].ServerLabel = testing::kHostile;
  makeTerminalSafe(n);
  Screen screen;
  renderVlanNetwork(screen.streams(), n);
  EXPECT_TRUE(testing::onlyPaletteControls(screen.out.str())) << screen.out.str();
  EXPECT_TRUE(testing::validUtf8(screen.out.str())) << screen.out.str();
  EXPECT_NE(screen.out.str().find("client:\033[0m ^[]0;owned^G"), std::string::npos);
}

}  // namespace
}  // namespace cvn::views
