/*
 * These tests exercise the DNS zone model's Fetch and ZoneNames against the fake API server from
 * the ContextTest fixture. Each test registers canned JSON replies for the admin zone list and the
 * customer records endpoints, then calls the model. It then checks the parsed zone, the error
 * text, or the request paths the server recorded. Fetch asks for the zone list first and the
 * records second, so assertions on request order rely on that sequence.
 */
#include "models/dns_zone.h"

#include <gtest/gtest.h>

#include "models/test_context.h"
#include "models/test_name_filter_cases.h"

namespace cvn::models::dns {
namespace {

// Reply keys are bare paths, while recorded requests carry their query strings after these paths.
constexpr const char* kZones = "/Admin/1.0/dns/list_zones.json";
constexpr const char* kRecords = "/1.1/dns/list_records.json";

// The wanted zone is the second entry, behind a sub-domain of it, so a lookup that took the first
// entry or matched by suffix would go wrong. Account 42 is the client id that records are asked
// for later.
const std::string kAcmeZone =
    R"({"status":true,"return":{"data":[
        {"name":"shop.example.nz","account":"77","client_name":"Shop","is_corvane_registrar":false},
        {"name":"example.nz","account":"42","client_name":"Example & Sons",
         "template_id":"0","pending":"0","is_corvane_registrar":true}]}})";

class DNSZone : public testing::ContextTest {};

// Records keep the API's order (id 2 before id 1), and an uncommon type such as NAPTR passes
// through unchanged. A successful fetch writes nothing to out or log.
TEST_F(DNSZone, TheZoneWithItsOwnerAndRecordsInApiOrder) {
  api.server.reply(kZones, kAcmeZone);
  api.server.reply(kRecords, R"({"status":true,"return":[
      {"id":"2","name":"www","type":"A","content":"203.0.113.10"},
      {"id":"1","name":"@","type":"NAPTR","content":"x"}]})");
  auto zone = Fetch(context, "example.nz", "");
  ASSERT_TRUE(zone.ok()) << zone.error().text();
  EXPECT_EQ(zone->Domain, "example.nz");
  EXPECT_EQ(zone->Details.ClientName, "Example & Sons");
  EXPECT_EQ(zone->Details.ClientID, "42");
  EXPECT_TRUE(zone->Details.IsRegistrar);
  ASSERT_TRUE(zone->Records);
  ASSERT_EQ(zone->Records->size(), 2u);
  EXPECT_EQ((*zone->Records)[0].ID, "2");
  EXPECT_EQ((*zone->Records)[1].RType, "NAPTR");
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(log.str(), "");

  // A records reply whose return is null still succeeds and leaves Records without a value, which
  // differs from an empty list.
  api.server.reply(kRecords, R"({"status":true,"return":null})");
  zone = Fetch(context, "example.nz", "");
  ASSERT_TRUE(zone.ok());
  EXPECT_FALSE(zone->Records.has_value());
}

// An empty zone name fails with ErrDomainNotFound before any request is made, even when a client
// is given.
TEST_F(DNSZone, NoZoneNameAsksNothing) {
  auto zone = Fetch(context, "", "42");
  ASSERT_FALSE(zone.ok());
  EXPECT_EQ(zone.error(), ErrDomainNotFound);
  EXPECT_TRUE(api.server.requests().empty());
}

// Two fetches make four requests, the list and then the records each time. Indexes 1 and 3 are the
// records calls. The first uses account 42 from the zone list, and the second uses the given
// client 500 instead.
TEST_F(DNSZone, RecordsAreAskedForTheZonesAccountUnlessAClientIsGiven) {
  api.server.reply(kZones, kAcmeZone);
  api.server.reply(kRecords, R"({"status":true,"return":[]})");
  ASSERT_TRUE(Fetch(context, "example.nz", "").ok());
  ASSERT_TRUE(Fetch(context, "example.nz", "500").ok());
  std::vector<std::string> seen = api.server.requests();
  ASSERT_EQ(seen.size(), 4u);
  // Only prefixes are compared, via rfind(prefix, 0) == 0, because the apikey value and anything
  // after it vary.
  EXPECT_EQ(seen[0].rfind("/Admin/1.0/dns/list_zones.json?filters%5Bname%5D=example.nz&apikey=", 0),
            0u)
      << seen[0];
  EXPECT_EQ(seen[1].rfind("/1.1/dns/list_records.json?client_id=42&domain=example.nz&", 0), 0u)
      << seen[1];
  EXPECT_EQ(seen[3].rfind("/1.1/dns/list_records.json?client_id=500&domain=example.nz&", 0), 0u)
      << seen[3];
}

// Every failure to locate the zone or read its records yields the same "Domain not found" text,
// whether the cause is an exact-name miss, an empty list, a refused reply or a non-JSON reply.
TEST_F(DNSZone, FailuresToFindTheZone) {
  struct Case {
    std::string name;
    std::string zone;
    std::string zones;    // admin list reply
    std::string records;  // customer records reply
    std::string want;     // the error's text
  } cases[] = {
      {"a sub-domain of a hosted zone is no zone", "www.example.nz", kAcmeZone,
       R"({"status":true,"return":[]})", "Domain not found"},
      {"the admin list is empty", "example.nz", R"({"status":true,"return":{"data":[]}})",
       R"({"status":true,"return":[]})", "Domain not found"},
      {"the records are refused", "example.nz", kAcmeZone,
       R"({"status":false,"msg":"Access denied"})", "Domain not found"},
      {"the records reply is no JSON", "example.nz", kAcmeZone, "<html>", "Domain not found"},
  };
  // Replies are re-registered for each case, so one case's answer cannot leak into the next.
  for (const Case& c : cases) {
    api.server.reply(kZones, c.zones);
    api.server.reply(kRecords, c.records);
    auto built = Fetch(context, c.zone, "");
    ASSERT_FALSE(built.ok()) << c.name;
    EXPECT_EQ(built.error().text(), c.want) << c.name;
  }
}

// A failed request to the admin list keeps its own non-empty error text and is not folded into
// "Domain not found".
TEST_F(DNSZone, AdminListFailureIsPassedOn) {
  // Nothing listens on port 1: the request itself fails.
  context.config.Environments["test"].URL = "http://127.0.0.1:1";
  auto built = Fetch(context, "example.nz", "");
  ASSERT_FALSE(built.ok());
  EXPECT_NE(built.error().text(), "Domain not found");
  EXPECT_FALSE(built.error().text().empty());
}

TEST_F(DNSZone, ZoneNamesFilterByClientAndText) {
  api.server.reply(kZones, kAcmeZone);
  // Each (client, typed) pair must add exactly the listed filter parameters before apikey, and the
  // names come back in the reply's order.
  testing::expectNameFilters(api.server,
                             [&](const std::string& client, const std::string& typed) {
                               return ZoneNames(context, client, typed);
                             },
                             kZones, "apikey=", {"shop.example.nz", "example.nz"},
                             {
                                 {"", "", ""},
                                 {"", "exa", "filters%5Bname%5D=exa&"},
                                 {"42", "", "filters%5Bclient_id%5D=42&"},
                                 {"42", "exa", "filters%5Bclient_id%5D=42&filters%5Bname%5D=exa&"},
                             });
  // With nothing listening, ZoneNames returns an empty list and logs nothing at ERROR level.
  context.config.Environments["test"].URL = "http://127.0.0.1:1";
  EXPECT_TRUE(ZoneNames(context, "", "exa").empty());
  EXPECT_EQ(log.str().find("ERROR"), std::string::npos);
}

}  // namespace
}  // namespace cvn::models::dns
