#include "models/registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "models/name_filter_cases.h"
#include "models/test_context.h"

namespace cvn::models::srs {
namespace {

using namespace std::chrono;

constexpr const char* kWhois = "/1.1/srs/whois.json";
constexpr const char* kDomains = "/Admin/1.0/domain/list_domains.json";

// 2026-12-15 12:00:00 UTC.
output::PreciseTime fixedNow() {
  return output::PreciseTime{sys_days{year{2026} / December / 15} + hours{12}};
}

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

const std::string kNoDomains = R"({"status":true,"return":{"data":[]}})";

std::string label(const std::string& colour, const std::string& text, const std::string& value) {
  return colour + std::string(text.size() < 16 ? 16 - text.size() : 0, ' ') + text +
         "\033[97m:\033[0m " + value + "\n";
}
std::string cyan(const std::string& text, const std::string& value) {
  return label("\033[36m", text, value);
}

class Registry : public testing::ContextTest {
 protected:
  SRS build(const std::string& whois, const std::string& domains,
            const std::string& domain = "example.nz") {
    api.server.reply(kWhois, whois);
    api.server.reply(kDomains, domains);
    auto built = SRS::New(context, domain, "");
    EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error().text());
    return built.ok() ? std::move(*built) : SRS{};
  }
};

TEST_F(Registry, ActiveDomainInFull) {
  SRS model = build(kActiveWhois, kDomainList);
  context.format.LabelWidth = 30;
  renderDomain(model, fixedNow);
  std::string want =
      "\033[33mWhois Details\033[0m\n" +
      cyan("Domain", "example.nz\033[90m domain_id: 3001\033[0m") + cyan("State", "Active") + "\n" +
      cyan("Client", "Example Ltd\033[90m client_id: 100231\033[0m") + cyan("API", "nzrs") + "\n" +
      cyan("Registered", "2011-03-14 10:22:00") + cyan("Modified", "2026-06-01 09:00:00") +
      cyan("Billed Until", "2028-03-14 00:00:00 (1 year, 2 months, 29 days)") + "\n" +
      cyan("Nameservers", "") +
      cyan("ns1", "ns1.corvane.net\033[90m ip: 203.0.113.53    / ip6: 2001:db8::53\033[0m") +
      cyan("ns2", "ns2.corvane.net\033[90m ip: 198.51.100.53\033[0m") +
      cyan("ns3", "ns3.corvane.net\033[90m ip6: 2001:db8::54\033[0m") + "\n" +
      label("\033[32m", "Registrant Contact", "") + cyan("Name", "Example Ltd") +
      cyan("Email", "domains@example.nz") + "\n" + label("\033[32m", "Technical Contact", "") +
      cyan("Name", "Tom Wilson") + cyan("Email", "tom@example.nz") + "\n" +
      label("\033[32m", "Admin Contact", "") + cyan("Name", "Jo Smith") +
      cyan("Email", "jo@example.nz") + "\n";
  EXPECT_EQ(log.str(), want);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(context.format.LabelWidth, 16);
  EXPECT_EQ(context.format.LabelColour, "\033[36m");
}

TEST_F(Registry, AvailableDomainStopsAfterItsState) {
  SRS model = build(R"({"status":true,"return":{"DomainName":"free.nz","Status":"Available"}})",
                    kNoDomains, "free.nz");
  renderDomain(model, fixedNow);
  EXPECT_EQ(log.str(), "\033[33mWhois Details\033[0m\n" + cyan("Domain", "free.nz") +
                           cyan("State", "Available") + "\n");
}

TEST_F(Registry, DomainOutsideTheProvidersListHasNoClient) {
  SRS model = build(kActiveWhois, kNoDomains);
  renderDomain(model, fixedNow);
  EXPECT_EQ(log.str().rfind("\033[33mWhois Details\033[0m\n" + cyan("Domain", "example.nz") +
                                cyan("State", "Active") + "\n" +
                                cyan("Registered", "2011-03-14 10:22:00"),
                            0),
            0u)
      << log.str();
  EXPECT_EQ(log.str().find("Client"), std::string::npos);
}

TEST_F(Registry, TimeLeftUntilTheBilledUntilDate) {
  struct Case {
    std::string billedUntil;
    std::string shown;
    std::string printed;  // on the console log, never on standard output
  } cases[] = {
      {"2028-03-14 00:00:00", "1 year, 2 months, 29 days", ""},
      {"2027-12-15 12:00:00", "1 year", ""},
      {"2026-12-16 12:00:00", "1 day", ""},
      {"2026-12-15 17:30:00", "5 hours, 30 minutes", ""},
      {"2026-12-15 12:00:30", "", ""},
      {"2025-11-30 00:00:00", "expired", ""},
      {"31/12/2027", "expired",
       R"(parsing time "31/12/2027" as "2006-01-02 15:04:05": cannot parse "31/12/2027" as "2006")"
       "\n"},
      {"", "expired",
       R"(parsing time "" as "2006-01-02 15:04:05": cannot parse "" as "2006")"
       "\n"},
  };
  for (const Case& c : cases) {
    nlohmann::json whois = nlohmann::json::parse(kActiveWhois);
    whois["return"]["BilledUntil"] = c.billedUntil;
    SRS model = build(whois.dump(), kDomainList);
    log.clear();
    out.clear();
    renderDomain(model, fixedNow);
    EXPECT_NE(log.str().find(cyan("Billed Until", c.billedUntil + " (" + c.shown + ")")),
              std::string::npos)
        << c.billedUntil << "\n"
        << log.str();
    EXPECT_EQ(out.str(), "") << c.billedUntil;
    if (!c.printed.empty()) {
      EXPECT_NE(log.str().find(c.printed), std::string::npos) << c.billedUntil << log.str();
    }
  }
}

TEST_F(Registry, NameserverLines) {
  struct Case {
    std::string name;
    std::string v4, v6;
    std::string want;
  } cases[] = {
      {"both", "192.0.2.1", "2001:db8::1",
       "ns.example.nz\033[90m ip: 192.0.2.1       / ip6: 2001:db8::1\033[0m"},
      {"IPv4 only", "192.0.2.1", "", "ns.example.nz\033[90m ip: 192.0.2.1\033[0m"},
      {"IPv6 only", "", "2001:db8::1", "ns.example.nz\033[90m ip6: 2001:db8::1\033[0m"},
      {"no glue", "", "", "ns.example.nz"},
  };
  for (const Case& c : cases) {
    nlohmann::json whois = nlohmann::json::parse(kActiveWhois);
    whois["return"]["Nameservers"] = {
        {{"FQDN", "ns.example.nz"}, {"IP4Addr", c.v4}, {"IP6Addr", c.v6}}};
    SRS model = build(whois.dump(), kDomainList);
    log.clear();
    renderDomain(model, fixedNow);
    EXPECT_NE(log.str().find(cyan("Nameservers", "") + cyan("ns1", c.want) + "\n"),
              std::string::npos)
        << c.name << "\n"
        << log.str();
  }
}

TEST_F(Registry, NoNameserversLeavesTheTitleAlone) {
  nlohmann::json whois = nlohmann::json::parse(kActiveWhois);
  whois["return"].erase("Nameservers");
  SRS model = build(whois.dump(), kDomainList);
  renderDomain(model, fixedNow);
  EXPECT_NE(
      log.str().find(cyan("Nameservers", "") + "\n" + label("\033[32m", "Registrant Contact", "")),
      std::string::npos)
      << log.str();
}

TEST_F(Registry, JsonLineInFieldOrder) {
  nlohmann::json whois = nlohmann::json::parse(kActiveWhois);
  whois["return"]["TechnicalContact"]["Name"] = "Tom <IT> & Co";
  SRS model = build(whois.dump(), kDomainList);
  Render(model, true);
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(
      out.str(),
      R"({"DomainID":"3001","DomainName":"example.nz","Status":"Active",)"
      R"("ClientName":"Example Ltd","ClientID":"100231","API":"nzrs","Delegate":"Yes",)"
      R"("RegisteredDate":"2011-03-14 10:22:00","ModifiedDate":"2026-06-01 09:00:00",)"
      R"("BilledUntil":"2028-03-14 00:00:00","Nameservers":[)"
      R"({"FQDN":"ns1.corvane.net","IP4Addr":"203.0.113.53","IP6Addr":"2001:db8::53"},)"
      R"({"FQDN":"ns2.corvane.net","IP4Addr":"198.51.100.53","IP6Addr":""},)"
      R"({"FQDN":"ns3.corvane.net","IP4Addr":"","IP6Addr":"2001:db8::54"}],)"
      R"("RegistrantContact":{"Name":"Example Ltd","Email":"domains@example.nz"},)"
      R"("TechnicalContact":{"Name":"Tom \u003cIT\u003e \u0026 Co","Email":"tom@example.nz"},)"
      R"("AdminContact":{"Name":"Jo Smith","Email":"jo@example.nz"}})"
      "\n");
}

TEST_F(Registry, JsonOfAnUnlistedDomainWithoutNameservers) {
  SRS model = build(R"({"status":true,"return":{"DomainName":"free.nz","Status":"Available"}})",
                    kNoDomains, "free.nz");
  Render(model, true);
  EXPECT_EQ(out.str(),
            R"({"DomainID":"","DomainName":"free.nz","Status":"Available","ClientName":"",)"
            R"("ClientID":"","API":"","Delegate":"","RegisteredDate":"","ModifiedDate":"",)"
            R"("BilledUntil":"","Nameservers":null,"RegistrantContact":{"Name":"","Email":""},)"
            R"("TechnicalContact":{"Name":"","Email":""},"AdminContact":{"Name":"","Email":""}})"
            "\n");
}

TEST_F(Registry, RequestsNameTheClientAndSearchOnePage) {
  api.server.reply(kWhois, kActiveWhois);
  api.server.reply(kDomains, kDomainList);
  ASSERT_TRUE(SRS::New(context, "example.nz", "100231").ok());
  std::vector<std::string> seen = api.server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].rfind("/1.1/srs/whois.json?client_id=100231&domain=example.nz&apikey=", 0), 0u)
      << seen[0];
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
  context.clientId = "555";
  ASSERT_TRUE(SRS::New(context, "example.nz", "").ok());
  EXPECT_EQ(
      api.server.requests()[0].rfind("/1.1/srs/whois.json?client_id=555&domain=example.nz&", 0), 0u)
      << api.server.requests()[0];
}

TEST_F(Registry, FailuresArePassedOnUnchanged) {
  api.server.reply(kWhois, R"({"status":false,"msg":"invalid domain name: bad..nz"})");
  api.server.reply(kDomains, kDomainList);
  auto refused = SRS::New(context, "bad..nz", "");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().display(), "Invalid domain name: bad..nz.");
  // The admin list is not asked once the whois failed.
  EXPECT_EQ(api.server.requests().size(), 1u);

  api.server.reply(kWhois, kActiveWhois);
  context.config.Environments["test"].URL = "http://127.0.0.1:1";
  auto unreachable = SRS::New(context, "example.nz", "");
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
  EXPECT_TRUE(DomainNames(context, "", "exam").empty());
}

}  // namespace
}  // namespace cvn::models::srs
