/*
 * Tests the lookup model against a fake admin API: address, prefix and host name input with what
 * each logs and requests, failures before and from the API, and a table of records whose used flag
 * and server list decide whether ServerDetail gathers a server or reports why not.
 */
#include "models/ip_lookup.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/server_test_support.h"
#include "views/test_ip_lookup_record.h"

namespace cvn::models::ip {
namespace {

using server::testing::envelope;
using server::testing::hypervisorRecord;

constexpr const char* kGetInfo = "/Admin/1.0/ip/get_info.json";

using views::testing::usedIPRecord;

class IPLookup : public server::testing::ServerTest {
 protected:
  // Every get_info request is answered with `record` wrapped in the API envelope.
  void serveRecord(nlohmann::json record) { api.server.reply(kGetInfo, envelope(record)); }
};

TEST_F(IPLookup, FetchesTheRecordOfTheAddress) {
  serveRecord(usedIPRecord());
  auto model = IP::New(context, "203.0.113.10");
  ASSERT_TRUE(model.ok()) << model.error().display();
  EXPECT_EQ(model->IPAddress.RDNS, "web1.acme.co.nz");
  ASSERT_TRUE(model->IPAddress.Server.has_value());
  EXPECT_EQ(model->IPAddress.Server->front().Name, "web1.acme.co.nz");
  // The label is wrapped in yellow and reset escape codes; no suffix follows a dotted quad.
  EXPECT_EQ(log.str(), "\033[33mLooking up IP: \033[0m203.0.113.10\n");
  EXPECT_EQ(api.server.requests().front(),
            "/Admin/1.0/ip/get_info.json?ip_addr=203.0.113.10&apikey=KEY");
}

TEST_F(IPLookup, NetworkFormLooksUpTheNetworkAddressWithoutSuffix) {
  serveRecord(usedIPRecord());
  // The /24 is cut before resolution, so neither the log nor the request carries it.
  auto model = IP::New(context, "192.0.2.0/24");
  ASSERT_TRUE(model.ok());
  EXPECT_EQ(log.str(), "\033[33mLooking up IP: \033[0m192.0.2.0\n");
  EXPECT_EQ(api.server.requests().front(),
            "/Admin/1.0/ip/get_info.json?ip_addr=192.0.2.0&apikey=KEY");
}

TEST_F(IPLookup, HostNameShowsTheResolvedAddressInParentheses) {
  serveRecord(usedIPRecord());
  auto model = IP::New(context, "localhost");
  ASSERT_TRUE(model.ok());
  std::string resolved = api.server.requests().front();
  // The resolved address is read back from the ip_addr query value, whatever localhost resolves to
  // on this machine.
  resolved = resolved.substr(resolved.find("ip_addr=") + 8);
  resolved = resolved.substr(0, resolved.find('&'));
  ASSERT_FALSE(resolved.empty());
  EXPECT_EQ(log.str(), "\033[33mLooking up IP: \033[0mlocalhost (" +
                           (resolved == "%3A%3A1" ? std::string("::1") : resolved) + ")\n");
}

TEST_F(IPLookup, UnresolvableNameFailsBeforeAnyRequest) {
  // Names under .invalid never resolve, so the failure comes before any request.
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
  // The API's msg becomes the error, and display() adds the full stop.
  EXPECT_EQ(model.error().display(), "IP address not found in the database.");
}

struct ServerCase {
  const char* name;
  bool used;
  nlohmann::json servers;
  const char* error;  // empty: the server's detail is gathered
};

class IPLookupServer : public IPLookup, public ::testing::WithParamInterface<ServerCase> {};

TEST_P(IPLookupServer, GathersTheFirstServerOrSaysWhy) {
  const ServerCase& c = GetParam();
  nlohmann::json record = usedIPRecord();
  // Only used and servers vary; the rest of the record is the used-address fixture's.
  record["used"] = c.used;
  record["servers"] = c.servers;
  serveRecord(record);
  serve({hypervisorRecord()});
  auto model = IP::New(context, "192.0.2.11");
  ASSERT_TRUE(model.ok());
  // The get_info request of New is cleared, so the count below covers ServerDetail alone.
  api.server.clearRequests();
  auto detail = model->ServerDetail(server::Gather::Record);
  if (std::string(c.error).empty()) {
    ASSERT_TRUE(detail.ok()) << detail.error().display();
    ASSERT_TRUE(detail->server.has_value());
    EXPECT_EQ(detail->server->Name, "hv1.test");
  } else {
    ASSERT_FALSE(detail.ok());
    EXPECT_EQ(detail.error().display(), c.error);
  }
  // Only a listed server is asked for.
  EXPECT_EQ(api.server.requests().size(),
            std::string(c.error).empty() || std::string(c.error) == "Server not found." ? 1u : 0u);
  EXPECT_EQ(out.str(), "");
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
