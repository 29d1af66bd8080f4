/*
 * Tests the registry model against a fake API server that answers the whois and admin domain-list
 * paths with canned JSON. Each test queues replies with api.server.reply, calls Fetch or
 * DomainNames, then checks the returned value, the requests the server recorded, or both. Fetch
 * asks for the whois first and the domain list second, so a failed whois leaves only one recorded
 * request. Pointing the test environment's URL at an unreachable address covers transport failures
 * without a reply.
 */
#include "models/registry.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/test_context.h"
#include "models/test_name_filter_cases.h"

namespace cvn::models::srs {
namespace {

// Request paths the fake server matches replies against; each is also the prefix of a recorded
// request.
constexpr const char* kWhois = "/1.1/srs/whois.json";
constexpr const char* kDomains = "/Admin/1.0/domain/list_domains.json";

const std::string kActiveWhois = R"({"status":true,"return":{
    "DomainName":"example.nz","Status":"Active","Delegate":"Yes",
    "RegisteredDate":"2011-03-14 10:22:00","ModifiedDate":"2026-06-01 09:00:00",
    "BilledUntil":"2028-03-14 00:00:00",
    "Nameservers":[{"FQDN":"ns1.corvane.net","IP4Addr":"203.0.113.53","IP6Addr":"2001:db8::53"},
                   {"FQDN":"ns2.corvane.net","IP4Addr":"198.51.100.53","IP6Addr":""},
                   {"FQDN":"ns3.corvane.net","IP4Addr":"","IP6Addr":"2001:db8::54"}],
    "RegistrantContact":{"Name":"Example Ltd","Email":"domains@example.nz"},
    "TechnicalContact":{"Name":"Tom Wilson","Email":"tom@example.nz"},
    "AdminContact":{"Name":"Jo Smith","Email":"jo@example.nz"}}})";

// The search for example.nz also finds names that only contain it.
const std::string kDomainList = R"({"status":true,"return":{"data":[
    {"domain_id":"3000","client_id":"9","domain":"myexample.nz","client_name":"Other","api":"x"},
    {"domain_id":"3001","client_id":"100231","domain":"example.nz","state":"Active",
     "api":"nzrs","client_name":"Example Ltd"}]}})";

// A successful list with no rows: Fetch must still succeed, with an empty DomainEntry.
const std::string kNoDomains = R"({"status":true,"return":{"data":[]}})";

// The ContextTest base supplies the context, the fake server under api, and the out and log
// streams checked below.
class Registry : public testing::ContextTest {};

TEST_F(Registry, TheWhoisAndTheListEntryOfExactlyThisDomain) {
  api.server.reply(kWhois, kActiveWhois);
  api.server.reply(kDomains, kDomainList);
  auto whois = Fetch(context, "example.nz", "");
  ASSERT_TRUE(whois.ok()) << whois.error().text();
  EXPECT_EQ(whois->Record.Domain, "example.nz");
  EXPECT_EQ(whois->Record.Admin.Name, "Jo Smith");
  ASSERT_TRUE(whois->Record.Nameservers);
  EXPECT_EQ(whois->Record.Nameservers->size(), 3u);
  // Not myexample.nz, which the search found first.
  EXPECT_EQ(whois->Domain.DomainID, "3001");
  EXPECT_EQ(whois->Domain.ClientName, "Example Ltd");
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(log.str(), "");

  // Only the list reply is replaced, while the whois reply queued above is still served.
  api.server.reply(kDomains, kNoDomains);
  whois = Fetch(context, "example.nz", "");
  ASSERT_TRUE(whois.ok());
  EXPECT_EQ(whois->Domain.DomainID, "");
}

TEST_F(Registry, NoDomainNameAsksNothing) {
  // The client id is present, so only the empty domain makes Fetch fail, before any session or
  // request.
  EXPECT_FALSE(Fetch(context, "", "42").ok());
  EXPECT_TRUE(api.server.requests().empty());
}

TEST_F(Registry, RequestsNameTheClientAndSearchOnePage) {
  api.server.reply(kWhois, kActiveWhois);
  api.server.reply(kDomains, kDomainList);
  ASSERT_TRUE(Fetch(context, "example.nz", "100231").ok());
  std::vector<std::string> seen = api.server.requests();
  ASSERT_EQ(seen.size(), 2u);
  // rfind at position 0 is a prefix test: the apikey value varies, so only the text before it is
  // fixed.
  EXPECT_EQ(seen[0].rfind("/1.1/srs/whois.json?client_id=100231&domain=example.nz&apikey=", 0), 0u)
      << seen[0];
  // The list request is one page, page 1 of size 100, sorted ascending by domain_id, searched by
  // domain only.
  EXPECT_EQ(seen[1].rfind("/Admin/1.0/domain/list_domains.json?filters%5Bdomain%5D=example.nz&"
                          "filters%5Bsort_dir%5D=ASC&filters%5Bsort_by%5D=domain_id&"
                          "filters%5Bpage_number%5D=1&filters%5Bpage_size%5D=100&apikey=",
                          0),
            0u)
      << seen[1];
}

TEST_F(Registry, WithoutAClientTheAssumedOneIsSent) {
  api.server.reply(kWhois, kActiveWhois);
  api.server.reply(kDomains, kDomainList);
  // With an empty clientId argument, the context's clientId is the one sent as client_id.
  context.clientId = "555";
  ASSERT_TRUE(Fetch(context, "example.nz", "").ok());
  EXPECT_EQ(
      api.server.requests()[0].rfind("/1.1/srs/whois.json?client_id=555&domain=example.nz&", 0), 0u)
      << api.server.requests()[0];
}

TEST_F(Registry, FailuresArePassedOnUnchanged) {
  api.server.reply(kWhois, R"({"status":false,"msg":"invalid domain name: bad..nz"})");
  api.server.reply(kDomains, kDomainList);
  auto refused = Fetch(context, "bad..nz", "");
  ASSERT_FALSE(refused.ok());
  // The refusal's message reaches display() capitalised and ending with a full stop.
  EXPECT_EQ(refused.error().display(), "Invalid domain name: bad..nz.");
  // The admin list is not asked once the whois failed.
  EXPECT_EQ(api.server.requests().size(), 1u);

  api.server.reply(kWhois, kActiveWhois);
  // No server listens at this address, so the whois request fails without any envelope.
  context.config.Environments["test"].URL = "http://127.0.0.1:1";
  auto unreachable = Fetch(context, "example.nz", "");
  ASSERT_FALSE(unreachable.ok());
  EXPECT_FALSE(unreachable.error().text().empty());
}

TEST_F(Registry, DomainNamesFilterByClientAndText) {
  api.server.reply(kDomains, kDomainList);
  testing::expectNameFilters(
      api.server,
      [&](const std::string& client, const std::string& typed) {
        return DomainNames(context, client, typed);
      },
      kDomains, "", {"myexample.nz", "example.nz"},
      {
          {"", "", ""},
          {"", "exam", "filters%5Bdomain%5D=exam&"},
          {"100231", "", "filters%5Bclient_id%5D=100231&"},
          {"100231", "exam", "filters%5Bclient_id%5D=100231&filters%5Bdomain%5D=exam&"},
      });
  context.config.Environments["test"].URL = "http://127.0.0.1:1";
  // A failed list read yields no names instead of an error.
  EXPECT_TRUE(DomainNames(context, "", "exam").empty());
}

}  // namespace
}  // namespace cvn::models::srs
