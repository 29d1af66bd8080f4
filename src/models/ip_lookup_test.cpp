#include "models/ip_lookup.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/server_test_support.h"

namespace cvn::models::ip {
namespace {

using server::testing::envelope;
using server::testing::hypervisorRecord;

constexpr const char* kGetInfo = "/Admin/1.0/ip/get_info.json";

const std::string C = "\033[36m";  // label colour of the view
const std::string W = "\033[97m";
const std::string R = "\033[0m";
const std::string G = "\033[90m";

// Shaped as the sandbox answers for web1.acme.co.nz's address.
nlohmann::json usedRecord() {
  return {{"ip_addr", "203.0.113.10"},
          {"rdns", "web1.acme.co.nz"},
          {"allocated", true},
          {"client_id", "100231"},
          {"client_name", "Acme Widgets Ltd"},
          {"used", true},
          {"reserved", false},
          {"servers", {{{"id", "20001"}, {"name", "web1.acme.co.nz"}, {"label", "Acme Web 1"}}}},
          {"network",
           {{"id", "520"},
            {"label", "AKL public v4"},
            {"network_addr", "203.0.113.0/24"},
            {"gateway", "203.0.113.1"},
            {"allocation_size", "32"},
            {"total_available", "212"},
            {"dc", "AKL1"}}},
          {"vlan", {{"vlan_id", "100"}, {"label", "Auckland Public 1"}, {"code", "AKL-PUB-1"}}}};
}

std::string line(const std::string& label, const std::string& value) {
  std::string padded = std::string(20 - std::min<size_t>(20, label.size()), ' ') + label;
  return C + padded + W + (label.empty() ? " " : ":") + R + " " + value + "\n";
}

class IPLookup : public server::testing::ServerTest {
 protected:
  void serveRecord(nlohmann::json record) { api.server.reply(kGetInfo, envelope(record)); }
};

TEST_F(IPLookup, AllocatedAndUsedAddress) {
  serveRecord(usedRecord());
  auto model = IP::New(context, "203.0.113.10");
  ASSERT_TRUE(model.ok()) << model.error().display();
  model->Render();
  std::string expected =
      "\033[33mLooking up IP: \033[0m203.0.113.10\n" + line("Address", "203.0.113.10") +
      line("Reverse DNS", "web1.acme.co.nz") +
      line("Allocated", "Acme Widgets Ltd " + G + " client_id: 100231" + R) + "\n" +
      line("Used By", "Acme Web 1 " + G + " name: web1.acme.co.nz / id: 20001" + R) + "\n" +
      "\033[32mNetwork Details:" + R + "\n" + line("Network", "203.0.113.0/24") +
      line("Gateway", "203.0.113.1") + line("Datacenter", "AKL1") + "\n" +
      "\033[32mVLAN Details:" + R + "\n" + line("VLAN ID", "100") +
      line("Label", "Auckland Public 1") + "\n";
  EXPECT_EQ(log.str(), expected);
  EXPECT_EQ(context.format.HeadingColour, "\033[33m");
  EXPECT_EQ(context.format.LabelWidth, 20);
  EXPECT_EQ(api.server.requests().front(),
            "/Admin/1.0/ip/get_info.json?ip_addr=203.0.113.10&apikey=KEY");
}

TEST_F(IPLookup, NotAllocatedShowsNoAndNoServers) {
  nlohmann::json record = usedRecord();
  record["allocated"] = false;
  record["used"] = false;
  record["servers"] = nlohmann::json::array();
  serveRecord(record);
  auto model = IP::New(context, "203.0.113.10");
  ASSERT_TRUE(model.ok());
  model->Render();
  EXPECT_NE(log.str().find(line("Allocated", "No")), std::string::npos) << log.str();
  EXPECT_EQ(log.str().find("Used By"), std::string::npos);
}

TEST_F(IPLookup, SeveralServersLabelOnlyTheFirst) {
  nlohmann::json record = usedRecord();
  record["servers"] = {{{"id", "1"}, {"name", "a"}, {"label", "A"}},
                       {{"id", "2"}, {"name", "b"}, {"label", "B"}},
                       {{"id", "3"}, {"name", "c"}, {"label", "C"}}};
  serveRecord(record);
  auto model = IP::New(context, "203.0.113.10");
  ASSERT_TRUE(model.ok());
  model->Render();
  std::string expected = line("Used By", "A " + G + " name: a / id: 1" + R) +
                         line("", "B " + G + " name: b / id: 2" + R) +
                         line("", "C " + G + " name: c / id: 3" + R);
  EXPECT_NE(log.str().find(expected), std::string::npos) << log.str();
}

TEST_F(IPLookup, UsedFlagWithoutServersListsNone) {
  nlohmann::json record = usedRecord();
  record["servers"] = nullptr;
  serveRecord(record);
  auto model = IP::New(context, "203.0.113.10");
  ASSERT_TRUE(model.ok());
  model->Render();
  EXPECT_EQ(log.str().find("Used By"), std::string::npos);
}

TEST_F(IPLookup, NetworkFormLooksUpTheNetworkAddressWithoutSuffix) {
  serveRecord(usedRecord());
  auto model = IP::New(context, "192.0.2.0/24");
  ASSERT_TRUE(model.ok());
  EXPECT_EQ(log.str(), "\033[33mLooking up IP: \033[0m192.0.2.0\n");
  EXPECT_EQ(api.server.requests().front(),
            "/Admin/1.0/ip/get_info.json?ip_addr=192.0.2.0&apikey=KEY");
}

TEST_F(IPLookup, HostNameShowsTheResolvedAddressInParentheses) {
  serveRecord(usedRecord());
  auto model = IP::New(context, "localhost");
  ASSERT_TRUE(model.ok());
  std::string resolved = api.server.requests().front();
  resolved = resolved.substr(resolved.find("ip_addr=") + 8);
  resolved = resolved.substr(0, resolved.find('&'));
  ASSERT_FALSE(resolved.empty());
  EXPECT_EQ(log.str(), "\033[33mLooking up IP: \033[0mlocalhost (" +
                           (resolved == "%3A%3A1" ? std::string("::1") : resolved) + ")\n");
}

TEST_F(IPLookup, UnresolvableNameFailsBeforeAnyRequest) {
  auto model = IP::New(context, "no-such-host.invalid");
  ASSERT_FALSE(model.ok());
  EXPECT_EQ(model.error().display(), "Unable to resolve ip address.");
  // The failure goes to the console log, never into standard output's JSON.
  EXPECT_NE(log.str().find("Lookup of 'no-such-host.invalid' failed"), std::string::npos);
  EXPECT_TRUE(api.server.requests().empty());
  EXPECT_EQ(out.str(), "");
}

TEST_F(IPLookup, RefusalIsTheError) {
  api.server.reply(kGetInfo, R"({"msg":"IP address not found in the database","status":false})",
                   404);
  auto model = IP::New(context, "8.8.8.8");
  ASSERT_FALSE(model.ok());
  EXPECT_EQ(model.error().display(), "IP address not found in the database.");
}

TEST_F(IPLookup, ScriptFormHasTheSingleKeyIPAddress) {
  nlohmann::json record = usedRecord();
  record["servers"] = nullptr;
  record["rdns"] = "a<b>&c";
  serveRecord(record);
  auto model = IP::New(context, "203.0.113.10");
  ASSERT_TRUE(model.ok());
  out.clear();
  RenderJSON(*model);
  EXPECT_EQ(out.str(),
            R"({"IPAddress":{"ip_addr":"203.0.113.10","rdns":"a\u003cb\u003e\u0026c",)"
            R"("allocated":true,"client_id":"100231","client_name":"Acme Widgets Ltd",)"
            R"("used":true,"reserved":false,"servers":null,"network":{"id":"520",)"
            R"("label":"AKL public v4","network_addr":"203.0.113.0/24","gateway":"203.0.113.1",)"
            R"("allocation_size":"32","total_available":"212","dc":"AKL1"},"vlan":)"
            R"({"vlan_id":"100","label":"Auckland Public 1","code":"AKL-PUB-1"}}})"
            "\n");
}

struct ServerCase {
  const char* name;
  bool used;
  nlohmann::json servers;
  const char* error;  // empty: the server's view is shown
};

class IPLookupServer : public IPLookup, public ::testing::WithParamInterface<ServerCase> {};

TEST_P(IPLookupServer, ShowsTheFirstServerOrSaysWhy) {
  const ServerCase& c = GetParam();
  nlohmann::json record = usedRecord();
  record["used"] = c.used;
  record["servers"] = c.servers;
  serveRecord(record);
  serve({hypervisorRecord()});
  auto model = IP::New(context, "192.0.2.11");
  ASSERT_TRUE(model.ok());
  out.clear();
  Status shown = model->RenderServer(true);
  if (std::string(c.error).empty()) {
    ASSERT_TRUE(shown.ok()) << shown.error().display();
    auto json = nlohmann::json::parse(out.str(), nullptr, false);
    ASSERT_TRUE(json.is_object()) << out.str();
    EXPECT_EQ(json.value("name", ""), "hv1.test");
  } else {
    ASSERT_FALSE(shown.ok());
    EXPECT_EQ(shown.error().display(), c.error);
    EXPECT_EQ(out.str(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IPLookupServer,
    ::testing::Values(ServerCase{"FirstOfTwo",
                                 true,
                                 {{{"id", "10001"}, {"name", "hv1.test"}, {"label", "HV1"}},
                                  {{"id", "9"}, {"name", "other.test"}, {"label", "O"}}},
                                 ""},
                      ServerCase{"NotInUse", false, nlohmann::json::array(),
                                 "IP Address is not in use."},
                      ServerCase{"UsedWithoutServers", true, nullptr,
                                 "IP Address is in use but lists no server."},
                      ServerCase{"UnknownServer",
                                 true,
                                 {{{"id", "1"}, {"name", "gone.test"}, {"label", "G"}}},
                                 "Server not found."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cvn::models::ip
