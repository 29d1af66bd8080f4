/*
 * Tests the VLAN model against the loopback API: details with and without a salt master server,
 * refusals versus an unreachable API, list order, network parsing and allocations, and the caching
 * rules of both completers. Replies are registered per path on the test server, and assertions
 * check both the results and the exact requests that were sent. The paths() helper strips query
 * strings so that request sequences can be compared by path alone.
 */
#include "models/vlan.h"

#include <gtest/gtest.h>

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

// Every network built here carries vlan_id "100", matching the record below.
nlohmann::json network(const std::string& id, const std::string& addr, const std::string& prefix,
                       const std::string& family) {
  return {{"id", id},         {"vlan_id", "100"},     {"network_addr", addr},
          {"prefix", prefix}, {"label", "net " + id}, {"addr_family", family}};
}

// The networks are listed IPv6 first, and the completion test expects that order unchanged. The
// salt master is named hv1.test, the name the detail test expects to resolve to the served
// hypervisor record.
nlohmann::json vlanRecord() {
  return {{"id", "3"},
          {"vlan_id", "100"},
          {"native_vlan", "100"},
          {"label", "Auckland Public 1"},
          {"code", "AKL-PUB-1"},
          {"networks",
           {network("521", "2001:db8:100::", "48", "6"), network("520", "203.0.113.0", "24", "4"),
            network("522", "198.51.100.0", "24", "4")}},
          {"hypervisors", {{"10009", "hv08"}, {"9001", "hv00"}}},
          {"salt_master", {{"id", "10001"}, {"name", "hv1.test"}}}};
}

nlohmann::json listEntry(const std::string& vlanId, const std::string& code) {
  return {{"id", vlanId}, {"vlan_id", vlanId}, {"label", "L" + vlanId}, {"code", code}};
}

// Wraps list entries under return.data, the shape the list request's reply is built with here.
std::string listReply(const nlohmann::json& entries) {
  return R"({"msg":"Success","status":true,"return":{"data":)" + entries.dump() + "}}";
}

class VLANTest : public server::testing::ServerTest {
 protected:
  std::vector<std::string> paths() {
    std::vector<std::string> found;
    for (const std::string& target : api.server.requests()) {
      found.push_back(target.substr(0, target.find('?')));
    }
    return found;
  }
};

TEST_F(VLANTest, DetailBringsTheServerOfItsSaltMaster) {
  serve({hypervisorRecord()});
  api.server.reply(kGetVlan, envelope(vlanRecord()));
  auto detail = FetchDetail(context, "AKL-PUB-1");
  ASSERT_TRUE(detail.ok()) << detail.error().display();
  EXPECT_EQ(detail->VLAN.Code, "AKL-PUB-1");
  ASSERT_TRUE(detail->VLAN.Hypervisors.has_value());
  EXPECT_EQ(detail->VLAN.Hypervisors->size(), 2u);
  ASSERT_TRUE(detail->SaltMaster.has_value());
  EXPECT_TRUE(detail->SaltMaster->Found);
  EXPECT_EQ(detail->SaltMaster->Label, "HV1");
  EXPECT_EQ(detail->SaltMaster->Name, "hv1.test");
  EXPECT_EQ(detail->SaltMaster->ID, "10001");
  EXPECT_EQ(detail->SaltMaster->PrimaryIP, "192.0.2.11");
  // The code is sent unchanged as vlan_id, and the key follows it as apikey.
  EXPECT_EQ(api.server.requests().front(),
            "/Admin/1.0/ip/get_vlan.json?vlan_id=AKL-PUB-1&apikey=KEY");
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(out.str(), "");
}

TEST_F(VLANTest, SaltMasterThatCannotBeFetchedKeepsWhy) {
  // With no server records served, the salt master lookup fails, yet the detail fetch still
  // succeeds and keeps the reason.
  serve({});
  nlohmann::json record = vlanRecord();
  record["salt_master"] = {{"id", "29999"}, {"name", "salt-old.test"}};
  api.server.reply(kGetVlan, envelope(record));
  auto detail = FetchDetail(context, "100");
  ASSERT_TRUE(detail.ok());
  ASSERT_TRUE(detail->SaltMaster.has_value());
  EXPECT_FALSE(detail->SaltMaster->Found);
  EXPECT_EQ(detail->SaltMaster->FetchError, "Server not found.");
}

TEST_F(VLANTest, SaltMasterServerOnlyWhenNamedAndAskedFor) {
  serve({hypervisorRecord()});
  api.server.reply(kGetVlan, envelope(vlanRecord()));
  // Two cases each expect a single get_vlan request: the flag set to false, and a record whose
  // salt master name is empty.
  auto recordOnly = FetchDetail(context, "100", false);
  ASSERT_TRUE(recordOnly.ok());
  EXPECT_FALSE(recordOnly->SaltMaster.has_value());
  EXPECT_EQ(paths(), std::vector<std::string>{kGetVlan});

  api.server.clearRequests();
  nlohmann::json record = vlanRecord();
  record["salt_master"] = {{"id", ""}, {"name", ""}};
  api.server.reply(kGetVlan, envelope(record));
  auto none = FetchDetail(context, "100");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->SaltMaster.has_value());
  EXPECT_EQ(paths(), std::vector<std::string>{kGetVlan});
}

TEST_F(VLANTest, UnknownVlanIsNotFound) {
  api.server.reply(kGetVlan, R"({"msg":"VLAN not found","status":false})", 404);
  auto detail = FetchDetail(context, "4095");
  ASSERT_FALSE(detail.ok());
  EXPECT_EQ(detail.error().display(), "Not found.");
  // A refusal from the API is not plain, whereas the unreachable API in the next test gives plain
  // errors.
  EXPECT_FALSE(detail.error().plain);
}

TEST_F(VLANTest, NoVlanIsNeverAskedFor) {
  auto detail = FetchDetail(context, "");
  ASSERT_FALSE(detail.ok());
  EXPECT_EQ(detail.error(), ErrNotFound);
  EXPECT_TRUE(CompleterNetwork(context, "").empty());
  EXPECT_TRUE(api.server.requests().empty());
}

TEST_F(VLANTest, UnreachableApiIsAPlainError) {
  unplug();
  auto detail = FetchDetail(context, "100");
  ASSERT_FALSE(detail.ok());
  EXPECT_TRUE(detail.error().plain) << detail.error().display();
  auto list = FetchList(context);
  ASSERT_FALSE(list.ok());
  EXPECT_TRUE(list.error().plain) << list.error().display();
}

TEST_F(VLANTest, ListInTheApisOrder) {
  api.server.reply(kListVlans, listReply({listEntry("100", "AKL-PUB-1"), listEntry("2", "MGMT")}));
  auto list = FetchList(context);
  ASSERT_TRUE(list.ok()) << list.error().display();
  ASSERT_EQ(list->VLANs.size(), 2u);
  EXPECT_EQ(list->VLANs[0].Code, "AKL-PUB-1");
  EXPECT_EQ(list->VLANs[1].Code, "MGMT");
}

TEST_F(VLANTest, ListRefusalIsTheApisMessage) {
  api.server.reply(kListVlans, R"({"msg":"Simulated failure","status":false})", 500);
  auto list = FetchList(context);
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error().display(), "Simulated failure.");
  EXPECT_FALSE(list.error().plain);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(log.str(), "");
}

TEST_F(VLANTest, NetworkAllocations) {
  api.server.reply(kGetNetwork, envelope({{{"network_addr", "203.0.113.72"}, {"prefix", "32"}},
                                          {{"network_addr", "203.0.113.10"},
                                           {"prefix", "32"},
                                           {"date_allocated", "2023-01-16 10:01:33"},
                                           {"server_id", "20001"}}}));
  auto network = FetchNetwork(context, "100", "203.0.113.0/24");
  ASSERT_TRUE(network.ok()) << network.error().display();
  EXPECT_EQ(network->Network, "203.0.113.0/24");
  EXPECT_EQ(network->VlanID, "100");
  ASSERT_EQ(network->Allocations.size(), 2u);
  EXPECT_EQ(network->Allocations[1].ServerID, "20001");
  EXPECT_EQ(api.server.requests().back(),
            "/Admin/1.0/ip/get_network.json?network_addr=203.0.113.0&prefix=24&apikey=KEY");
}

TEST_F(VLANTest, NetworkErrors) {
  api.server.reply(kGetNetwork, R"({"msg":"Network not found","status":false})", 404);
  // Six malformed inputs cover a missing slash, an extra part, empty text, and an empty address or
  // prefix; none of them may reach the server.
  for (const char* text : {"203.0.113.0", "203.0.113.0/24/1", "", "/", "/24", "203.0.113.0/"}) {
    auto network = FetchNetwork(context, "100", text);
    ASSERT_FALSE(network.ok()) << text;
    EXPECT_EQ(network.error(), ErrInvalidNetwork) << text;
    // display() ends the message with a full stop.
    EXPECT_EQ(network.error().display(), "Network address is invalid.");
  }
  EXPECT_TRUE(api.server.requests().empty());
  // A well-formed network that the API rejects with 404 comes back as "Not found." after exactly
  // one request.
  auto unknown = FetchNetwork(context, "100", "10.9.9.0/24");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().display(), "Not found.");
  EXPECT_EQ(paths(), (std::vector<std::string>{kGetNetwork}));
}

// --- Completion --------------------------------------------------------------------------

TEST_F(VLANTest, VlanCandidatesFetchedOnceUntilAFlush) {
  api.server.reply(kListVlans, listReply({listEntry("100", "AKL-PUB-1"), listEntry("2", "MGMT")}));
  std::vector<std::string> expected = {"100", "AKL-PUB-1", "2", "MGMT"};
  EXPECT_EQ(VLANCandidates(context), expected);
  EXPECT_EQ(VLANCandidates(context), expected);
  EXPECT_EQ(api.server.requests().size(), 1u);
  // Flushing the "test" environment empties the cached list, so the third call fetches it again.
  cache->Flush("test");
  EXPECT_EQ(VLANCandidates(context), expected);
  EXPECT_EQ(api.server.requests().size(), 2u);
}

TEST_F(VLANTest, VlanCandidatesTryAgainAfterAnError) {
  api.server.reply(kListVlans, R"({"msg":"down","status":false})", 500);
  EXPECT_TRUE(VLANCandidates(context).empty());
  EXPECT_TRUE(VLANCandidates(context).empty());
  // A failed fetch leaves the cached list empty, so both calls reach the API.
  EXPECT_EQ(api.server.requests().size(), 2u);
}

TEST_F(VLANTest, NetworksOfTheVlanFetchedOnceEvenAfterAnError) {
  // The handler answers only vlan_id 100; any other VLAN gets a 404.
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
  // Four calls make two requests: one for VLAN 100, and one for 4095, whose failure is remembered
  // as an empty entry.
  EXPECT_EQ(api.server.requests().size(), 2u);
  EXPECT_EQ(cache->GetCache().VLANNetworks.count("4095"), 1u);
}

}  // namespace
}  // namespace cvn::models::vlan
