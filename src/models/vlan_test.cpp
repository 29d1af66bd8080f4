#include "models/vlan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "cache/cache.h"
#include "models/server_test_support.h"

namespace cvn::models::vlan {
namespace {

using server::testing::envelope;
using server::testing::hypervisorRecord;

constexpr const char* kGetVlan = "/Admin/1.0/ip/get_vlan.json";
constexpr const char* kListVlans = "/Admin/1.0/ip/list_vlans.json";
constexpr const char* kGetNetwork = "/Admin/1.0/ip/get_network.json";

const std::string R = "\033[0m";
const std::string G = "\033[90m";

nlohmann::json network(const std::string& id, const std::string& addr, const std::string& prefix,
                       const std::string& family) {
  return {{"id", id},
          {"vlan_id", "100"},
          {"superblock_id", id},
          {"network_addr", addr},
          {"prefix", prefix},
          {"gateway", addr + "1"},
          {"label", "net " + id},
          {"total_available", "212"},
          {"addr_family", family},
          {"allocation_size", "32"},
          {"dc", "AKL1"}};
}

// Shaped as the sandbox's AKL-PUB-1, with its hypervisors given out of order.
nlohmann::json vlanRecord() {
  return {{"id", "3"},
          {"vlan_id", "100"},
          {"native_vlan", "100"},
          {"client_id", "432432"},
          {"public", "1"},
          {"allow_provision", "1"},
          {"os", "linux"},
          {"label", "Auckland Public 1"},
          {"code", "AKL-PUB-1"},
          {"capabilities", {"ipv6", "rdns"}},
          {"display_order", "1"},
          {"product_groups", {{{"group_id", "12"}, {"group_name", "Virtual Servers"}}}},
          {"available_archs", {"x86_64", "aarch64"}},
          {"networks",
           {network("521", "2001:db8:100::", "48", "6"), network("520", "203.0.113.0", "24", "4"),
            network("522", "198.51.100.0", "24", "4")}},
          {"hypervisors",
           {{"10009", "hv08"},
            {"10001", "hv01"},
            {"9001", "hv00"},
            {"10002", "hv02"},
            {"10005", "hv04"},
            {"10006", "hv05"},
            {"10007", "hv06"}}},
          {"salt_master", {{"id", "10001"}, {"name", "hv1.test"}}}};
}

nlohmann::json listEntry(const std::string& vlanId, const std::string& code) {
  return {{"id", vlanId},
          {"vlan_id", vlanId},
          {"client_id", "432432"},
          {"label", "L" + vlanId},
          {"code", code}};
}

class VLANTest : public server::testing::ServerTest {
 protected:
  VLANTest() {
    context.terminalColumns = [] { return 400; };
  }

  Result<VLAN> build(nlohmann::json record = vlanRecord()) {
    api.server.reply(kGetVlan, envelope(record));
    return VLAN::New(context, "AKL-PUB-1");
  }
};

TEST_F(VLANTest, DetailViewInOrder) {
  serve({hypervisorRecord()});
  auto model = build();
  ASSERT_TRUE(model.ok()) << model.error().display();
  model->Render(false);
  const std::string& text = log.str();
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
    size_t found = text.find(piece, at);
    ASSERT_NE(found, std::string::npos) << "missing after " << at << ": " << piece << "\n" << text;
    at = found + piece.size();
  }
  EXPECT_EQ(text.find("Native VLAN"), std::string::npos);
  // The empty line after the hypervisors goes to standard output.
  EXPECT_EQ(out.str(), "\n");
}

TEST_F(VLANTest, NetworkLinesArePaddedToNinetyAndSixty) {
  auto model = build();
  ASSERT_TRUE(model.ok());
  model->Render(false);
  std::string left = "     \033[96m203.0.113.0/24:\033[0m net 520 \033[90mnetwork id: 520\033[0m";
  std::string right =
      "\033[38;5;108mavailable:\033[0m  212 / \033[38;5;108mallocation size:\033[0m  32 / "
      "\033[38;5;108mdatacenter:\033[0m AKL1\033[0m";
  ASSERT_LT(left.size(), 90u);
  ASSERT_LT(right.size(), 60u + 60u);
  std::string expected = left + std::string(90 - left.size(), ' ') + " " +
                         std::string(right.size() < 60 ? 60 - right.size() : 0, ' ') + right;
  EXPECT_NE(log.str().find(expected + "\n"), std::string::npos) << log.str();
}

TEST_F(VLANTest, HypervisorsInThreeColumnsByIdThreeThreeOne) {
  auto model = build();
  ASSERT_TRUE(model.ok());
  model->Render(false);
  auto cell = [](const std::string& name, const std::string& id) {
    return std::string(20 - name.size(), ' ') + name + " " + G + "id: " + id + R;
  };
  // Cells are padded to the widest line plus two: the table lays them side by side.
  const std::string& text = log.str();
  size_t start = text.find(" Hypervisors:\n\033[0m\n");
  ASSERT_NE(start, std::string::npos) << text;
  std::string table = text.substr(start + std::string(" Hypervisors:\n\033[0m\n").size());
  std::vector<std::string> rows;
  for (size_t p = 0, nl; (nl = table.find('\n', p)) != std::string::npos; p = nl + 1)
    rows.push_back(table.substr(p, nl - p));
  ASSERT_EQ(rows.size(), 3u) << table;
  auto starts = [](const std::string& row, const std::string& c) { return row.rfind(c, 0) == 0; };
  EXPECT_TRUE(starts(rows[0], cell("hv00", "9001"))) << rows[0];
  EXPECT_NE(rows[0].find(cell("hv04", "10005")), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find(cell("hv08", "10009")), std::string::npos) << rows[0];
  EXPECT_TRUE(starts(rows[1], cell("hv01", "10001"))) << rows[1];
  EXPECT_NE(rows[1].find(cell("hv05", "10006")), std::string::npos) << rows[1];
  EXPECT_TRUE(starts(rows[2], cell("hv02", "10002"))) << rows[2];
  EXPECT_NE(rows[2].find(cell("hv06", "10007")), std::string::npos) << rows[2];
  EXPECT_EQ(rows[2].find("hv08"), std::string::npos) << rows[2];
}

TEST_F(VLANTest, BareVlanNoNetworksNoSaltMasterNoHypervisors) {
  nlohmann::json record = vlanRecord();
  record["native_vlan"] = "";
  record["public"] = "0";
  record["allow_provision"] = "yes";
  record["capabilities"] = nlohmann::json::array();
  record["available_archs"] = nlohmann::json::array();
  record["product_groups"] = nlohmann::json::array();
  record["networks"] = nlohmann::json::array();
  record["hypervisors"] = nlohmann::json::object();
  record["salt_master"] = {{"id", ""}, {"name", ""}};
  auto model = build(record);
  ASSERT_TRUE(model.ok());
  model->Render(false);
  EXPECT_EQ(log.str(),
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
  EXPECT_EQ(out.str(), "");
}

TEST_F(VLANTest, SaltMasterThatCannotBeFetchedShowsItsNameAndId) {
  serve({});
  nlohmann::json record = vlanRecord();
  record["salt_master"] = {{"id", "29999"}, {"name", "salt-old.test"}};
  auto model = build(record);
  ASSERT_TRUE(model.ok());
  model->Render(false);
  EXPECT_NE(log.str().find("\033[32m Salt Master:\033[0m\nServer not found.\n     "
                           "salt-old.test\033[90m id: 29999\033[0m\n\n"),
            std::string::npos)
      << log.str();
}

TEST_F(VLANTest, UnknownVlanIsNotFound) {
  api.server.reply(kGetVlan, R"({"msg":"VLAN not found","status":false})", 404);
  auto model = VLAN::New(context, "4095");
  ASSERT_FALSE(model.ok());
  EXPECT_EQ(model.error().display(), "Not found.");
}

TEST_F(VLANTest, ScriptFormKeysInFieldOrderHypervisorsSortedAsText) {
  nlohmann::json record = vlanRecord();
  record.erase("capabilities");
  record["networks"] = {network("520", "203.0.113.0", "24", "4")};
  record["label"] = "A&B <x>";
  auto model = build(record);
  ASSERT_TRUE(model.ok());
  model->Render(true);
  EXPECT_EQ(log.str(), "");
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

// --- The list ----------------------------------------------------------------------------

std::string entryText(const std::string& id, const std::string& code, const std::string& label,
                      const std::string& client = "432432") {
  return "\033[32m" + std::string(5 - std::min<size_t>(5, id.size()), ' ') + id +
         "\033[97m:\033[38;5;130m " + std::string(12 - std::min<size_t>(12, code.size()), ' ') +
         code + "\033[97m:\033[0m " + label + " \033[90mclient_id: " + client + "\033[0m";
}

// The table pads the last cell of a row too; what matters here is the text before that.
std::string trimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  return text;
}

TEST_F(VLANTest, ListInNumericOrderSplitThreeAndTwo) {
  api.server.reply(kListVlans,
                   R"({"msg":"Success","status":true,"return":{"data":)" +
                       nlohmann::json{listEntry("100", "AKL-PUB-1"), listEntry("2", "MGMT"),
                                      listEntry("3000", "CHC-STG"), listEntry("10", "WLG-PUB-1"),
                                      listEntry("200", "ACME-PRIV")}
                           .dump() +
                       "}}");
  RenderList(context);
  EXPECT_EQ(out.str(), "\033[33mListing VLANS\033[0m\n");
  std::vector<std::string> rows;
  const std::string& text = log.str();
  for (size_t p = 0, nl; (nl = text.find('\n', p)) != std::string::npos; p = nl + 1)
    rows.push_back(text.substr(p, nl - p));
  ASSERT_EQ(rows.size(), 4u) << text;  // three table rows and the empty line
  EXPECT_EQ(rows[0].rfind(entryText("2", "MGMT", "L2"), 0), 0u) << rows[0];
  EXPECT_NE(rows[0].find(entryText("200", "ACME-PRIV", "L200")), std::string::npos) << rows[0];
  EXPECT_EQ(rows[1].rfind(entryText("10", "WLG-PUB-1", "L10"), 0), 0u) << rows[1];
  EXPECT_NE(rows[1].find(entryText("3000", "CHC-STG", "L3000")), std::string::npos) << rows[1];
  EXPECT_EQ(trimRight(rows[2]), entryText("100", "AKL-PUB-1", "L100"));
  EXPECT_EQ(rows[3], "");
}

TEST_F(VLANTest, SingleVlanGoesToTheFirstColumn) {
  std::vector<ListVLANsResponse> list(1);
  list[0].VlanID = "7";
  list[0].Code = "X";
  renderVlanList(context, list);
  EXPECT_EQ(trimRight(log.str()), entryText("7", "X", "", ""));
  std::string text = log.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST_F(VLANTest, ListFailurePrintsNothing) {
  api.server.reply(kListVlans, R"({"msg":"Simulated failure","status":false})", 500);
  RenderList(context);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(log.str(), "");
}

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

TEST_F(VLANTest, AnEntryFiledUnderOtherTextShowsEmpty) {
  // "0010" sorts as 10 but is filed under its own text, which 10 does not find.
  std::vector<ListVLANsResponse> list(1);
  list[0].VlanID = "0010";
  list[0].Code = "Z";
  renderVlanList(context, list);
  EXPECT_EQ(trimRight(log.str()), entryText("", "", "", ""));
}

// --- The network view --------------------------------------------------------------------

nlohmann::json allocation(const std::string& addr, const std::string& date,
                          const std::string& serverId) {
  return {{"id", "1"},
          {"network_addr", addr},
          {"prefix", "32"},
          {"network_id", "520"},
          {"addr_family", "4"},
          {"client_name", date.empty() ? "" : "Acme"},
          {"client_id", date.empty() ? "" : "100231"},
          {"server_id", serverId},
          {"server_name", serverId.empty() ? "" : "web1.acme.co.nz"},
          {"server_label", serverId.empty() ? "" : "Acme Web 1"},
          {"date_allocated", date}};
}

std::string pad(const std::string& text, size_t width) {
  return text + std::string(text.size() < width ? width - text.size() : 0, ' ');
}

TEST_F(VLANTest, NetworkViewShowsTheThreeStates) {
  api.server.reply(kGetNetwork,
                   envelope({allocation("203.0.113.72", "", ""),
                             allocation("203.0.113.70", "2025-10-01 10:00:00", ""),
                             allocation("203.0.113.10", "2023-01-16 10:01:33", "20001")}));
  auto model = build();
  ASSERT_TRUE(model.ok());
  out.clear();
  log.clear();
  model->RenderNetwork("203.0.113.0/24");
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
  EXPECT_EQ(out.str(), "\033[33mShowing Network: \033[0m203.0.113.0/24\033[90m vlan: 100\033[0m\n" +
                           pad(free, 85) + " " + pad("", 60) + "\n\033[0m" + pad(allocated, 85) +
                           " " + pad(client, 60) + "\n\033[0m" + pad(inUse, 85) + " " +
                           pad(client + server, 60) + "\n\033[0m");
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(api.server.requests().back(),
            "/Admin/1.0/ip/get_network.json?network_addr=203.0.113.0&prefix=24&apikey=KEY");
}

TEST_F(VLANTest, NetworkViewErrorLines) {
  api.server.reply(kGetNetwork, R"({"msg":"Network not found","status":false})", 404);
  auto model = build();
  ASSERT_TRUE(model.ok());
  struct Case {
    const char* network;
    const char* printed;
  };
  for (const Case& c : {Case{"203.0.113.0", "Network address is invalid.\n"},
                        Case{"203.0.113.0/24/1", "Network address is invalid.\n"},
                        Case{"10.9.9.0/24", "Network Not Found\n"}}) {
    out.clear();
    model->RenderNetwork(c.network);
    EXPECT_EQ(out.str(), c.printed) << c.network;
  }
}

// --- Completion --------------------------------------------------------------------------

TEST_F(VLANTest, VlanCandidatesFetchedOnceUntilAFlush) {
  api.server.reply(
      kListVlans, R"({"msg":"Success","status":true,"return":{"data":)" +
                      nlohmann::json{listEntry("100", "AKL-PUB-1"), listEntry("2", "MGMT")}.dump() +
                      "}}");
  std::vector<std::string> expected = {"100", "AKL-PUB-1", "2", "MGMT"};
  EXPECT_EQ(VLANCandidates(context), expected);
  EXPECT_EQ(VLANCandidates(context), expected);
  EXPECT_EQ(api.server.requests().size(), 1u);
  cache->Flush("test");
  EXPECT_EQ(VLANCandidates(context), expected);
  EXPECT_EQ(api.server.requests().size(), 2u);
}

TEST_F(VLANTest, VlanCandidatesTryAgainAfterAnError) {
  api.server.reply(kListVlans, R"({"msg":"down","status":false})", 500);
  EXPECT_TRUE(VLANCandidates(context).empty());
  EXPECT_TRUE(VLANCandidates(context).empty());
  EXPECT_EQ(api.server.requests().size(), 2u);
}

TEST_F(VLANTest, NetworksOfTheVlanFetchedOnceEvenAfterAnError) {
  api.server.on(kGetVlan, [](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("vlan_id") == "100") {
      res.set_content(envelope(vlanRecord()), "application/json");
    } else {
      res.status = 404;
      res.set_content(R"({"msg":"VLAN not found","status":false})", "application/json");
    }
  });
  std::vector<std::string> expected = {"2001:db8:100::/48", "203.0.113.0/24", "198.51.100.0/24"};
  EXPECT_EQ(CompleterNetwork(context, "100"), expected);
  EXPECT_EQ(CompleterNetwork(context, "100"), expected);
  EXPECT_TRUE(CompleterNetwork(context, "4095").empty());
  EXPECT_TRUE(CompleterNetwork(context, "4095").empty());
  EXPECT_EQ(api.server.requests().size(), 2u);
  EXPECT_EQ(cache->GetCache().VLANNetworks.count("4095"), 1u);
}

}  // namespace
}  // namespace cvn::models::vlan
