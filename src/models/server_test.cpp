/*
 * Tests how Server::New fetches a record, stores it in the server record cache and fills the
 * container selector. They also cover how it falls back to the cached copy or the server list when
 * the API fails, how it forgets a server the API reports missing, and how refusals are logged.
 * ServerTest supplies the loopback API, a cache in a temporary home, and serve(), which answers
 * named records and refuses every other name. The last tests check GetPrimaryIP of a record and of
 * a model, and the kind predicates, on records built in memory.
 */
#include "models/server.h"

#include <gtest/gtest.h>

#include "api/record.h"
#include "cache/containers_store.h"
#include "cache/server_list_store.h"
#include "cache/server_record_store.h"
#include "models/server_test_support.h"

namespace cvn::models::server {
namespace {

using testing::containerHostRecord;
using testing::hypervisorRecord;
using testing::ServerTest;
using testing::virtualServerRecord;

// Decodes a fixture record through the same fromJson that API replies go through, failing the test
// if it does not fit.
GetServerResponse record(const nlohmann::json& json) {
  GetServerResponse r;
  EXPECT_TRUE(api::fromJson(json, r).ok());
  return r;
}

IP address(const std::string& addr, long long family, bool primary) {
  IP ip;
  ip.IPAddress = addr;
  ip.Family = family;
  ip.Primary = primary;
  return ip;
}

// --- Fetching -------------------------------------------------------------------------------

TEST_F(ServerTest, FreshRecordIsStoredAndFillsTheContainerSelector) {
  serve({virtualServerRecord()});
  auto model = Server::New(context, "web1.test");
  ASSERT_TRUE(model.ok());
  EXPECT_TRUE(model->hasServer);
  EXPECT_EQ(model->ID, "web1.test");
  EXPECT_EQ(model->Server.Label, "Web One");
  // The container selector takes the client id, server id and name from the fetched record.
  EXPECT_EQ(model->Container.ClientID, 1234);
  EXPECT_EQ(model->Container.ServerID, "20001");
  EXPECT_EQ(model->Container.ServerName, "web1.test");
  // The fetched record is cached under environment test together with its parent.
  auto cached = cache->svr().Get("test", "web1.test");
  ASSERT_TRUE(cached.value.has_value());
  EXPECT_EQ(cached.value->Parent, "hv1.test");
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(out.str(), "");
}

TEST_F(ServerTest, NotFoundRemovesTheCachedCopyAndItsStacks) {
  ASSERT_TRUE(cache->svr().Add("test", record(virtualServerRecord())).ok());
  ASSERT_TRUE(cache->svr().Add("test", record(hypervisorRecord())).ok());
  api::customer::cloud::ListAllResponse stack;
  stack.ServerID = "20001";
  stack.Name = "shop";
  stack.ServerName = "web1.test";
  // The stack is stored under server id 20001, yet found again by the server name.
  EXPECT_TRUE(cache->containers().Add("test", "20001", {stack}).empty());
  ASSERT_EQ(cache->containers().Get("test", "web1.test").value.size(), 1u);
  // Every name now gets the 404 not-found refusal.
  serve({});

  auto model = Server::New(context, "web1.test");
  ASSERT_FALSE(model.ok());
  EXPECT_EQ(model.error().text(), "Server not found");
  EXPECT_FALSE(cache->svr().Get("test", "web1.test").value.has_value());
  EXPECT_TRUE(cache->containers().Get("test", "web1.test").value.empty());
  // Only that server is forgotten.
  EXPECT_TRUE(cache->svr().Get("test", "hv1.test").value.has_value());
  // Gone for good: the API being down now finds nothing to fall back on.
  unplug();
  // With the cached copy removed and the API unreachable, New succeeds but has no record.
  auto again = Server::New(context, "web1.test");
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(again->hasServer);
}

TEST_F(ServerTest, ApiDownFallsBackToTheCachedCopy) {
  ASSERT_TRUE(cache->svr().Add("test", record(virtualServerRecord())).ok());
  unplug();
  auto model = Server::New(context, "web1.test");
  ASSERT_TRUE(model.ok());
  EXPECT_TRUE(model->hasServer);
  EXPECT_EQ(model->Server.Label, "Web One");
  EXPECT_EQ(model->Container.ServerID, "20001");
  // The API failure is logged, starting with ERROR:, even though the cached copy is used.
  EXPECT_EQ(log.str().rfind("ERROR: ", 0), 0u) << log.str();
}

TEST_F(ServerTest, ApiDownWithoutACachedCopyGivesAModelWithoutRecord) {
  // Only the server list knows web1; there is no cached record for it.
  cache::ServerListStore::Page list{
      {.ID = "20001", .Name = "web1.test", .PrimaryIP = "198.51.100.5"}};
  ASSERT_TRUE(cache->servers().Add("test", list).empty());
  unplug();
  auto model = Server::New(context, "web1.test");
  ASSERT_TRUE(model.ok());
  EXPECT_FALSE(model->hasServer);
  EXPECT_EQ(model->Server.ID, "");
  EXPECT_EQ(log.str().rfind("ERROR: ", 0), 0u) << log.str();
  // The primary address then comes from the server list.
  EXPECT_EQ(model->GetPrimaryIP(), "198.51.100.5");
}

TEST_F(ServerTest, AnswerThatIsNoRecordCountsAsApiFailure) {
  ASSERT_TRUE(cache->svr().Add("test", record(hypervisorRecord())).ok());
  // An undecodable body is handled like an unreachable API: the cached hv1 record is used and an
  // error is logged.
  api.server.reply(testing::kGetServerPath, "{not json");
  auto model = Server::New(context, "hv1.test");
  ASSERT_TRUE(model.ok());
  EXPECT_TRUE(model->hasServer);
  EXPECT_EQ(model->Server.Name, "hv1.test");
  EXPECT_NE(log.str().find("ERROR: "), std::string::npos);
}

TEST_F(ServerTest, TheApisRefusalIsShownShapedAndSafely) {
  struct Case {
    std::string reply;
    std::string logged;
  };
  // Each reply goes through the plain reply path rather than serve's 404, and New still succeeds
  // without a record.
  const Case cases[] = {
      // A refusal is the program's Error: capital first letter, full stop added.
      {R"({"status":false,"msg":"server web1 is not found in this region"})",
       "ERROR: Server web1 is not found in this region.\n"},
      {R"({"status":false,"msg":"denied\u001b]0;owned\u0007\r"})",
       "ERROR: Denied^[]0;owned^G^M.\n"},
      // A reply that is no envelope tells why, as the decoder words it.
      {"<html>", "ERROR: invalid character '<' looking for beginning of value\n"},
  };
  // Control characters in msg appear in caret notation (ESC as ^[, BEL as ^G, CR as ^M) before the
  // full stop is added.
  for (const Case& c : cases) {
    log.clear();
    api.server.reply(testing::kGetServerPath, c.reply);
    auto model = Server::New(context, "web1.test");
    ASSERT_TRUE(model.ok());
    EXPECT_FALSE(model->hasServer);
    EXPECT_EQ(log.str(), c.logged) << c.reply;
  }
}

TEST_F(ServerTest, WithoutACacheTheApiStillAnswers) {
  // Without a cache the record is neither stored nor looked up, and the API answer is used as it
  // is.
  context.cache = nullptr;
  serve({hypervisorRecord()});
  auto model = Server::New(context, "hv1.test");
  ASSERT_TRUE(model.ok());
  EXPECT_TRUE(model->hasServer);
  EXPECT_EQ(model->GetPrimaryIP(), "192.0.2.11");
}

TEST_F(ServerTest, ParentIsBuiltAndCached) {
  serve({virtualServerRecord(), hypervisorRecord()});
  auto model = Server::New(context, "web1.test");
  ASSERT_TRUE(model.ok());
  // GetParent fetches the parent named in the record and caches it as well.
  auto parent = model->GetParent();
  ASSERT_TRUE(parent.ok());
  EXPECT_EQ(parent->Server.Name, "hv1.test");
  EXPECT_TRUE(parent->isHypervisor());
  EXPECT_TRUE(cache->svr().Get("test", "hv1.test").value.has_value());

  // A hypervisor has no parent, which GetParent reports as an error.
  auto none = parent->GetParent();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text(), "Server has no parent");
}

// --- Record helpers -------------------------------------------------------------------------

TEST(ServerPrimaryIP, Rules) {
  struct Case {
    const char* name;
    std::string type;
    api::List<IP> ips;
    std::string model;   // GetPrimaryIP of the model holding the record
    std::string record;  // GetPrimaryIP of the record
  };
  const Case cases[] = {
      {"no addresses", "VPS", std::nullopt, "203.0.113.1", "203.0.113.1"},
      {"empty list", "VPS", std::vector<IP>{}, "203.0.113.1", "203.0.113.1"},
      {"primary IPv4 wins", "VPS",
       std::vector<IP>{address("10.0.0.1", 4, false), address("10.0.0.2", 4, true)}, "10.0.0.2",
       "10.0.0.2"},
      {"IPv6 primary and IPv4 secondary", "VPS",
       std::vector<IP>{address("2001:db8::1", 6, true), address("10.0.0.3", 4, false)},
       "203.0.113.1", "2001:db8::1"},
      {"Linode takes the first address", "Linode",
       std::vector<IP>{address("10.0.0.4", 4, false), address("10.0.0.5", 4, true)}, "10.0.0.5",
       "10.0.0.4"},
      {"linode in lower case is no Linode", "linode",
       std::vector<IP>{address("10.0.0.4", 4, false), address("10.0.0.5", 4, true)}, "10.0.0.5",
       "10.0.0.5"},
  };
  for (const Case& c : cases) {
    GetServerResponse r;
    r.Type = c.type;
    r.PrimaryIP = "203.0.113.1";
    r.IPs = c.ips;
    EXPECT_EQ(GetPrimaryIP(r), c.record) << c.name;
    // A default-constructed model with its record set by hand; no context or API is involved.
    Server model;
    model.Server = r;
    model.hasServer = true;
    EXPECT_EQ(model.GetPrimaryIP(), c.model) << c.name;
  }
}

// VPS is a virtual server and Domain0 a hypervisor; neither type satisfies both predicates.
TEST(ServerKinds, FromTheRecord) {
  Server model;
  model.Server.Type = "VPS";
  EXPECT_TRUE(model.isVirtualServer());
  EXPECT_FALSE(model.isHypervisor());
  model.Server.Type = "Domain0";
  EXPECT_FALSE(model.isVirtualServer());
  EXPECT_TRUE(model.isHypervisor());
}

}  // namespace
}  // namespace cvn::models::server
