// The dns and srs commands of the real binary against the sandbox.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/harness.h"

namespace cvn::e2e {
namespace {

// Each test builds its own sandbox and home, so the configuration the constructor writes always
// points at that test's sandbox.
class ZonesScript : public ::testing::Test {
 protected:
  // Members are built before this body runs, so the sandbox's URL already exists when the home's
  // configuration is written.
  ZonesScript() { home.writeDefaultConfig(sandbox.url(), Sandbox::kKey); }

  // Outside script mode the window title comes first on standard output; it is dropped here.
  ScriptResult run(const std::vector<std::string>& args, bool script = true) {
    ScriptResult r = runScript(home.path(), args,
                               script ? std::map<std::string, std::string>{{"SCRIPT", "1"}}
                                      : std::map<std::string, std::string>{});
    // The title is dropped only when standard output starts with "\033]0;" and holds a BEL.
    // Everything up to and including the first BEL goes, so "\033]0;T\a{...}" becomes "{...}".
    if (r.out.rfind("\033]0;", 0) == 0 && r.out.find('\a') != std::string::npos) {
      r.out.erase(0, r.out.find('\a') + 1);
    }
    return r;
  }

  // The single JSON line of a script-mode run.
  nlohmann::json line(const std::vector<std::string>& args) {
    ScriptResult r = run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.out.empty());
    // This passes only when the single newline is the last character. Empty output would pass it
    // too, since size()-1 wraps to npos, and that is why the line above checks for emptiness.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    // Parsing without exceptions gives a discarded value on bad JSON. The callers' is_object
    // checks then fail instead of the test aborting.
    return nlohmann::json::parse(r.out, nullptr, false);
  }

  // Declared before home, so it is built first and destroyed last.
  Sandbox sandbox;
  TempHome home;
};

TEST_F(ZonesScript, ZoneAsJsonWithRecordsInApiOrder) {
  nlohmann::json zone = line({"dns", "acme.co.nz"});
  ASSERT_TRUE(zone.is_object()) << zone;
  EXPECT_EQ(zone["DomainName"], "acme.co.nz");
  EXPECT_EQ(zone["ClientName"], "Acme Widgets Ltd");
  EXPECT_EQ(zone["ClientID"], "100231");
  EXPECT_EQ(zone["IsRegistrar"], true);
  // Indexes 0 and 20 are the first and last of the 21 records, which checks the API's order at
  // both ends.
  ASSERT_EQ(zone["Records"].size(), 21u);
  EXPECT_EQ(zone["Records"][0]["id"], "1500001");
  EXPECT_EQ(zone["Records"][20]["id"], "1500021");
  EXPECT_EQ(zone["Records"][18]["type"], "NAPTR");
}

TEST_F(ZonesScript, ZoneViewWithoutScriptMode) {
  ScriptResult r = run({"dns", "orcamarine.co.nz", "show"}, false);
  EXPECT_EQ(r.status, 0);
  // rfind at position 0 is a prefix check: the zone header is the first line once the title is
  // dropped.
  EXPECT_EQ(r.out.rfind("\033[33mDNS Zone: \033[0morcamarine.co.nz\033[0m\n", 0), 0u) << r.out;
  // The 32-character name sets the name column; the long SPF record is cut at 150.
  EXPECT_NE(r.out.find("  legacy-intranet-gateway.internal \033[35m CNAME\033[0m"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("...\n"), std::string::npos);
  // This zone's view shows no TLSA or NAPTR row.
  EXPECT_EQ(r.out.find("TLSA"), std::string::npos);
  EXPECT_EQ(r.out.find("NAPTR"), std::string::npos);
}

TEST_F(ZonesScript, UnknownZonePrintsNothingOnStandardOutput) {
  ScriptResult r = run({"dns", "www.acme.co.nz"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("DNS Zone not found"), std::string::npos) << r.err;
  // Outside script mode the failure likewise reaches only standard error.
  ScriptResult shown = run({"dns", "www.acme.co.nz"}, false);
  EXPECT_EQ(shown.out, "");
  EXPECT_NE(shown.err.find("DNS Zone not found"), std::string::npos) << shown.err;
}

TEST_F(ZonesScript, ClientCommandShowsItsZonesAndDomains) {
  nlohmann::json zone = line({"client", "100231", "dns", "acme.co.nz"});
  // A lookup scoped to the owning client gives the same JSON as the direct lookup.
  EXPECT_EQ(zone, line({"dns", "acme.co.nz"}));
  nlohmann::json domain = line({"client", "Acme Widgets Ltd", "srs", "acme.co.nz"});
  ASSERT_TRUE(domain.is_object()) << domain;
  EXPECT_EQ(domain.dump().find("acme.co.nz") != std::string::npos, true) << domain;

  // Another client's zone is not this client's.
  ScriptResult other = run({"client", "100233", "dns", "acme.co.nz"}, false);
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.out, "");
  EXPECT_NE(other.err.find("DNS Zone not found"), std::string::npos) << other.err;
}

TEST_F(ZonesScript, WhoisAsJson) {
  nlohmann::json acme = line({"srs", "acme.co.nz"});
  ASSERT_TRUE(acme.is_object()) << acme;
  EXPECT_EQ(acme["DomainID"], "3001");
  EXPECT_EQ(acme["ClientID"], "100231");
  EXPECT_EQ(acme["API"], "nzrs");
  ASSERT_EQ(acme["Nameservers"].size(), 3u);
  EXPECT_EQ(acme["Nameservers"][2]["IP6Addr"], "2001:db8:100::54");
  EXPECT_EQ(acme["AdminContact"]["Name"], "Jo Smith");

  nlohmann::json elsewhere = line({"srs", "elsewhere.co.nz", "whois"});
  EXPECT_EQ(elsewhere["DomainName"], "elsewhere.co.nz");
  // A domain held elsewhere keeps its ID fields as empty strings rather than leaving them out.
  EXPECT_EQ(elsewhere["DomainID"], "");
  EXPECT_EQ(elsewhere["ClientID"], "");

  nlohmann::json available = line({"srs", "nothing-here.co.nz"});
  EXPECT_EQ(available["Status"], "Available");
  // An available domain has null nameservers, not an empty list.
  EXPECT_TRUE(available["Nameservers"].is_null());
}

TEST_F(ZonesScript, WhoisViewWithAnUnparsableBilledUntilDate) {
  ScriptResult r = run({"srs", "studio54.co.nz"}, false);
  EXPECT_EQ(r.status, 0);
  // The date's failure is told on the console log, never on standard output.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("parsing time \"31/12/2027\" as \"2006-01-02 15:04:05\": cannot parse "
                       "\"31/12/2027\" as \"2006\"\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("31/12/2027 (expired)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Studio 54 Design\033[90m client_id: 100315\033[0m"), std::string::npos)
      << r.err;
}

TEST_F(ZonesScript, InvalidDomainIsReported) {
  ScriptResult r = run({"srs", "bad..name"}, false);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("ERROR[Domain not found]:\033[0m Invalid domain name: bad..name."),
            std::string::npos)
      << r.err;
  // Script mode prints nothing on standard output for an invalid name either.
  EXPECT_EQ(run({"srs", "bad..name"}).out, "");
}

}  // namespace
}  // namespace cvn::e2e
