/*
 * Drives renderWhois with a fixed clock and compares the console log byte for byte. The cases
 * cover a full active domain, an available one, an unlisted one, time-left wording, the glue
 * variants and an absent nameserver list. It also checks the exact JSON lines and the
 * terminal-safety rewrite of record and list fields.
 */
#include "views/registry.h"

#include <gtest/gtest.h>

#include <chrono>

#include "output/sink.h"

namespace cvn::views {
namespace {

using namespace std::chrono;
using api::customer::srs::WhoisNameServer;

// 2026-12-15 12:00:00 UTC.
output::PreciseTime fixedNow() {
  // This fixed moment is passed as the Clock, so the time-left strings are reproducible.
  return output::PreciseTime{sys_days{year{2026} / December / 15} + hours{12}};
}

// Fields are {FQDN, IP4Addr, IP6Addr}.
WhoisNameServer ns(const std::string& fqdn, const std::string& v4, const std::string& v6) {
  return {fqdn, v4, v6};
}

// The record has every field set, with one nameserver for each glue case: both addresses, IPv4
// only and IPv6 only.
Whois active() {
  Whois w;
  auto& r = w.Record;
  r.Domain = "example.nz";
  r.State = "Active";
  r.Delegate = "Yes";
  r.DateRegistered = "2011-03-14 10:22:00";
  r.DateModified = "2026-06-01 09:00:00";
  r.DateBilledUntil = "2028-03-14 00:00:00";
  r.Nameservers = std::vector<WhoisNameServer>{
      ns("ns1.corvane.net", "203.0.113.53", "2001:db8::53"),
      ns("ns2.corvane.net", "198.51.100.53", ""), ns("ns3.corvane.net", "", "2001:db8::54")};
  r.Registrant = {"Example Ltd", "domains@example.nz"};
  r.Technical = {"Tom Wilson", "tom@example.nz"};
  r.Admin = {"Jo Smith", "jo@example.nz"};
  w.Domain.DomainID = "3001";
  w.Domain.ClientID = "100231";
  w.Domain.Domain = "example.nz";
  w.Domain.API = "nzrs";
  w.Domain.ClientName = "Example Ltd";
  return w;
}

// Right-aligns the label to 16 columns with no padding when it is longer, e.g. "Registrant
// Contact" (18) gets none.
std::string label(const std::string& colour, const std::string& text, const std::string& value) {
  return colour + std::string(text.size() < 16 ? 16 - text.size() : 0, ' ') + text +
         "\033[97m:\033[0m " + value + "\n";
}
std::string cyan(const std::string& text, const std::string& value) {
  return label("\033[36m", text, value);
}

class WhoisView : public ::testing::Test {
 protected:
  void draw(const Whois& w) { renderWhois(streams, w, fixedNow); }
  output::StringSink out, log;
  output::FormatSettings format;
  // Streams is initialised by position: the standard output sink, the log sink, the settings and a
  // fourth member given a lambda.
  output::Streams streams{&out, &log, &format, [] { return 0; }};
};

TEST_F(WhoisView, ActiveDomainInFull) {
  // The width starts at 30 to show that the view sets its own 16.
  format.LabelWidth = 30;
  draw(active());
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
  // The view leaves width 16 and, through renderContact, the cyan label colour in the settings.
  EXPECT_EQ(format.LabelWidth, 16);
  EXPECT_EQ(format.LabelColour, "\033[36m");
}

TEST_F(WhoisView, AvailableDomainStopsAfterItsState) {
  Whois w;
  w.Record.Domain = "free.nz";
  w.Record.State = "Available";
  draw(w);
  EXPECT_EQ(log.str(), "\033[33mWhois Details\033[0m\n" + cyan("Domain", "free.nz") +
                           cyan("State", "Available") + "\n");
}

TEST_F(WhoisView, DomainOutsideTheProvidersListHasNoClient) {
  Whois w = active();
  // An empty list entry drops the domain_id suffix and the whole client block.
  w.Domain = {};
  draw(w);
  // rfind from position 0 only matches at the start, so this checks that the log begins with this
  // prefix.
  EXPECT_EQ(log.str().rfind("\033[33mWhois Details\033[0m\n" + cyan("Domain", "example.nz") +
                                cyan("State", "Active") + "\n" +
                                cyan("Registered", "2011-03-14 10:22:00"),
                            0),
            0u)
      << log.str();
  EXPECT_EQ(log.str().find("Client"), std::string::npos);
}

// Each case gives the billed-until text and the time left expected in brackets. Exactly a year
// gives "1 year", 30 seconds gives an empty string and a past date gives "expired". Unparseable or
// empty text also gives "expired" and adds a parse error on the log.
TEST_F(WhoisView, TimeLeftUntilTheBilledUntilDate) {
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
    Whois w = active();
    w.Record.DateBilledUntil = c.billedUntil;
    log.clear();
    // Both sinks are cleared so each case sees only its own output.
    out.clear();
    draw(w);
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

TEST_F(WhoisView, NameserverLines) {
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
    Whois w = active();
    // Only one nameserver, so its row is always ns1 right after the title.
    w.Record.Nameservers = std::vector<WhoisNameServer>{ns("ns.example.nz", c.v4, c.v6)};
    log.clear();
    draw(w);
    EXPECT_NE(log.str().find(cyan("Nameservers", "") + cyan("ns1", c.want) + "\n"),
              std::string::npos)
        << c.name << "\n"
        << log.str();
  }
}

TEST_F(WhoisView, NoNameserversLeavesTheTitleAlone) {
  Whois w = active();
  // With no list, the title is followed directly by the blank line before the contacts.
  w.Record.Nameservers.reset();
  draw(w);
  EXPECT_NE(
      log.str().find(cyan("Nameservers", "") + "\n" + label("\033[32m", "Registrant Contact", "")),
      std::string::npos)
      << log.str();
}

TEST_F(WhoisView, JsonLineInFieldOrder) {
  Whois w = active();
  w.Record.Technical.Name = "Tom <IT> & Co";
  renderWhoisJson(out, w);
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

// A default Whois renders every string empty and the missing nameserver list as null.
TEST_F(WhoisView, JsonOfAnUnlistedDomainWithoutNameservers) {
  Whois w;
  w.Record.Domain = "free.nz";
  w.Record.State = "Available";
  renderWhoisJson(out, w);
  EXPECT_EQ(out.str(),
            R"({"DomainID":"","DomainName":"free.nz","Status":"Available","ClientName":"",)"
            R"("ClientID":"","API":"","Delegate":"","RegisteredDate":"","ModifiedDate":"",)"
            R"("BilledUntil":"","Nameservers":null,"RegistrantContact":{"Name":"","Email":""},)"
            R"("TechnicalContact":{"Name":"","Email":""},"AdminContact":{"Name":"","Email":""}})"
            "\n");
}

TEST(WhoisSafety, ContactsAndNameserversAreMadeSafe) {
  Whois w = active();
  w.Record.Registrant.Name = "Evil\033]52;c;Zm9v\a";
  (*w.Record.Nameservers)[0].FQDN = std::string("ns\0.x", 5);
  w.Domain.ClientName = "\xC3";
  makeTerminalSafe(w);
  // The ESC and BEL bytes become ^[ and ^G, and the NUL becomes ^@. The lone lead byte 0xC3 in the
  // list entry becomes U+FFFD, which shows that the Domain half is cleaned too.
  EXPECT_EQ(w.Record.Registrant.Name, "Evil^[]52;c;Zm9v^G");
  EXPECT_EQ((*w.Record.Nameservers)[0].FQDN, "ns^@.x");
  EXPECT_EQ(w.Domain.ClientName, "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace cvn::views
