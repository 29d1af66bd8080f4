/*
 * Tests the client list views against exact expected text. It covers zones with known, manual and
 * unknown templates, the "No ..." lines of empty lists, the colours chosen for server and domain
 * states, the JSON forms, and makeTerminalSafe rewriting escape sequences in zone and template
 * names. The fixture gives each test its own out and log sinks and format settings, bundled into
 * one streams value.
 */
#include "views/client_lists.h"

#include <gtest/gtest.h>

#include "output/sink.h"

namespace cvn::views {
namespace {

using api::customer::dns::ListDomainsResponse;
using api::customer::dns::ListTemplatesResponse;

class ClientListView : public ::testing::Test {
 protected:
  output::StringSink out, log;
  output::FormatSettings format;
  output::Streams streams{&out, &log, &format, [] { return 0; }};
};

ListDomainsResponse zone(const std::string& name, const std::string& templateId) {
  ListDomainsResponse z;
  z.Name = name;
  z.ClientID = "7";
  z.TemplateID = templateId;
  return z;
}

ListTemplatesResponse templ(const std::string& id, const std::string& name) {
  ListTemplatesResponse t;
  t.ClientID = "7";
  t.TemplateID = id;
  t.TemplateName = name;
  return t;
}

// Three zones for the three template cases: id 12 is in the list, 0 is manual DNS and 99 is
// absent.
ClientZones zones() {
  return {{zone("acme.co.nz", "12"), zone("acme.nz", "0"), zone("acme.org", "99")},
          {templ("12", "Acme Standard")}};
}

// With three zones, the left column holds two and the right one. The expected text lists the left
// column's zones first, and the trailing blank line comes from the NewLine after the table.
TEST_F(ClientListView, ZonesWithTheirTemplates) {
  renderClientZones(streams, zones());
  EXPECT_EQ(log.str(),
            "\033[33mListing clients DNS Zones\033[0m\n"
            "acme.co.nz\033[90m template: Acme Standard / template_id: 12\033[0m\n"
            "acme.nz\033[90m template: Manual DNS\033[0m\n"
            "acme.org\033[90m template:  / template_id: \033[0m\n"
            "\n");
  EXPECT_EQ(out.str(), "");
}

// Sub-accounts are the exception: no "No" line, only the heading and a blank line, with nothing on
// standard output.
TEST_F(ClientListView, EmptyListsHaveTheirNoLine) {
  struct Case {
    const char* name;
    std::function<void()> draw;
    std::string log, out;
  } cases[] = {
      {"zones", [&] { renderClientZones(streams, {}); },
       "\033[33mListing clients DNS Zones\033[0m\n", "No DNS Zones\n"},
      {"servers", [&] { renderClientServers(streams, {}); },
       "\033[33mListing clients Servers\033[0m\n", "No Servers\n"},
      {"domains", [&] { renderClientDomains(streams, {}); },
       "\033[33mListing clients SRS Domains\033[0m\n", "No SRS Domains\n"},
      {"sub-accounts", [&] { renderSubAccounts(streams, {}); },
       "\033[33mListing clients Sub Accounts\033[0m\n\n", ""},
  };
  for (const Case& c : cases) {
    // Cleared between cases, because the fixture's sinks are shared across the loop.
    out.clear();
    log.clear();
    c.draw();
    EXPECT_EQ(log.str(), c.log) << c.name;
    EXPECT_EQ(out.str(), c.out) << c.name;
  }
}

TEST_F(ClientListView, ZonesJsonCarriesEachZonesTemplate) {
  renderClientZonesJson(out, zones());
  // The "template" key follows the zone's own fields, and unset zone fields such as pending appear
  // as empty strings.
  EXPECT_EQ(
      out.str(),
      R"([{"name":"acme.co.nz","client_id":"7","pending":"","template_id":"12",)"
      R"("template":{"client_id":"7","template_id":"12","template_name":"Acme Standard",)"
      R"("domain_count":""}},)"
      R"({"name":"acme.nz","client_id":"7","pending":"","template_id":"0","template":null},)"
      R"({"name":"acme.org","client_id":"7","pending":"","template_id":"99","template":null}])"
      "\n");
  out.clear();
  // An empty zone list still yields an array, not null.
  renderClientZonesJson(out, {});
  EXPECT_EQ(out.str(), "[]\n");
}

api::admin::server::ListServersResponse server(const std::string& id, const std::string& state) {
  api::admin::server::ListServersResponse s;
  s.ID = id;
  s.Name = "web" + id + ".acme.nz";
  s.Label = "Web " + id;
  s.State = state;
  s.RAM = "4096";
  s.PrimaryIP = "203.0.113." + id;
  s.Distribution = "Debian";
  s.Arch = "x86_64";
  s.ProductName = "VPS";
  s.ProductCode = "vps-4";
  s.ProductType = "vps";
  return s;
}

TEST_F(ClientListView, ServersColouredByState) {
  renderClientServers(streams, {server("1", "On"), server("2", "Off"), server("3", "Building")});
  const std::string& shown = log.str();
  // rfind at position 0 checks that the log begins with this text. Only the first server is
  // compared in full, with its RAM string "4096" shown as 4GB; the others are checked by their
  // state lines.
  EXPECT_EQ(shown.rfind("\033[33mListing clients Servers\033[0m\n"
                        "\033[32mWeb 1 \033[0m(name: web1.acme.nz)\033[90m server_id: 1\033[0m\n"
                        "\033[36m     state\033[97m:\033[0m \033[32mOn\033[0m\n"
                        "\033[36m       ram\033[97m:\033[0m 4GB\n"
                        "\033[36m        ip\033[97m:\033[0m 203.0.113.1\n"
                        "\033[36m      dist\033[97m:\033[0m Debian\033[90m (arch: x86_64)\033[0m\n"
                        "\033[36m   product\033[97m:\033[0m VPS\033[90m (code: vps-4 / type: "
                        "vps)\033[0m\n\n",
                        0),
            0u)
      << shown;
  // "Off" shares the green of "On", while the in-progress "Building" gets yellow.
  EXPECT_NE(shown.find("state\033[97m:\033[0m \033[32mOff\033[0m"), std::string::npos);
  EXPECT_NE(shown.find("state\033[97m:\033[0m \033[33mBuilding\033[0m"), std::string::npos);
  EXPECT_EQ(out.str(), "");
}

TEST_F(ClientListView, ServersJsonIsTheListRecords) {
  renderClientServersJson(out, {server("1", "On")});
  EXPECT_EQ(out.str().rfind(R"([{"id":"1",)", 0), 0u) << out.str();
  EXPECT_NE(out.str().find(R"("state":"On")"), std::string::npos) << out.str();
  // The only newline is the last character, so the whole array is on one line.
  EXPECT_EQ(out.str().find('\n'), out.str().size() - 1);
}

TEST_F(ClientListView, DomainsColouredByState) {
  api::customer::srs::ListDomainsResponse active, cancelled;
  active.ID = "3001";
  active.Domain = "acme.co.nz";
  active.State = "Active";
  active.API = "nzrs";
  active.DateRegistered = "2011-03-14 10:22:00";
  active.DateBilledUntil = "2028-03-14 00:00:00";
  // The second domain copies the first, so both show id 3001 and the same dates; only name and
  // state differ.
  cancelled = active;
  cancelled.Domain = "acme.org";
  cancelled.State = "Cancelled";
  renderClientDomains(streams, {active, cancelled});
  // The padding follows name length: Active gets ten spaces and Cancelled seven, both reaching 25
  // bytes with their colour codes.
  EXPECT_EQ(log.str(),
            "\033[33mListing clients SRS Domains\033[0m\n"
            "acme.co.nz\033[90m api: nzrs / domain_id: 3001\033[0m\n"
            "         state: \033[32mActive\033[0m          \n"
            "    registered: 2011-03-14 10:22:00\n"
            "  billed until: 2028-03-14 00:00:00\n\n"
            "acme.org\033[90m api: nzrs / domain_id: 3001\033[0m\n"
            "         state: \033[33mCancelled\033[0m       \n"
            "    registered: 2011-03-14 10:22:00\n"
            "  billed until: 2028-03-14 00:00:00\n\n");
  renderClientDomainsJson(out, {active});
  EXPECT_EQ(out.str().rfind(R"([{"domain_id":"3001","domain":"acme.co.nz",)", 0), 0u) << out.str();
}

TEST_F(ClientListView, SubAccounts) {
  api::admin::client::ListClientsResponse a, b;
  a.ClientID = "100233";
  a.Name = "Acme Retail NZ";
  b.ClientID = "100232";
  b.Name = "Acme <Staging>";
  renderSubAccounts(streams, {a, b});
  EXPECT_EQ(log.str(),
            "\033[33mListing clients Sub Accounts\033[0m\n"
            " \033[90m100233\033[0m - Acme Retail NZ\n"
            " \033[90m100232\033[0m - Acme <Staging>\n"
            "\n");
  renderSubAccountsJson(out, {a, b});
  EXPECT_EQ(out.str(), R"([{"client_id":"100233","name":"Acme Retail NZ"},)"
                       R"({"client_id":"100232","name":"Acme \u003cStaging\u003e"}])"
                       "\n");
}

// Escape and bell characters become caret notation (^[ and ^G), so the names no longer carry raw
// control bytes.
TEST(ClientListSafety, ZonesAndTemplatesAreMadeSafe) {
  ClientZones z = zones();
  z.Zones[0].Name = "evil\033[2J.nz";
  z.Templates[0].TemplateName = "T\033]0;x\a";
  makeTerminalSafe(z);
  EXPECT_EQ(z.Zones[0].Name, "evil^[[2J.nz");
  EXPECT_EQ(z.Templates[0].TemplateName, "T^[]0;x^G");
}

}  // namespace
}  // namespace cvn::views
