/*
 * Draws a client's zones, servers, registry domains and sub-accounts as a yellow heading on the
 * log followed by a two-column table, or as JSON lines. Empty zone, server and domain lists print
 * their "No ..." line on standard output after the heading and skip the table. The zone views look
 * up each zone's template in ClientZones by id, with "0" meaning manual DNS.
 */
#include "views/client_lists.h"

#include <nlohmann/json.hpp>

#include "api/record.h"
#include "output/colours.h"
#include "output/format.h"
#include "output/json_line.h"
#include "output/table.h"

namespace cvn::views {

namespace colours = output::colours;
using api::customer::dns::ListDomainsResponse;
using api::customer::dns::ListTemplatesResponse;

namespace {

// The two columns every list uses; item i of n goes left while i < (n+1)/2.
struct TwoColumns {
  // The columns exist only once the row has been added in the body, so they are held by pointer
  // and not bound as references.
  explicit TwoColumns(const output::Streams& streams) : table(streams, 75) {
    output::Row& row = table.AddRow();
    left = &row.AddColumn(10);
    right = &row.AddColumn(10);
  }
  // n = 5 splits at 3, so items 0 to 2 fill the left column and 3 and 4 the right; n = 1 puts the
  // single item on the left.
  output::Column& at(size_t i, size_t n) { return i < (n + 1) / 2 ? *left : *right; }

  output::Table table;
  output::Column* left = nullptr;
  output::Column* right = nullptr;
};

void heading(const output::Streams& streams, const std::string& text) {
  streams.log->write(colours::Yellow + text + colours::Reset + "\n");
}

const ListTemplatesResponse* templateOf(const ClientZones& zones, const ListDomainsResponse& zone) {
  // Template "0" means manual DNS and never matches, even if a template carries that id.
  if (zone.TemplateID == "0") return nullptr;
  // Linear search; the first template with a matching id wins.
  for (const ListTemplatesResponse& t : zones.Templates) {
    if (t.TemplateID == zone.TemplateID) return &t;
  }
  return nullptr;
}

}  // namespace

void makeTerminalSafe(ClientZones& zones) {
  api::makeTerminalSafe(zones.Zones);
  api::makeTerminalSafe(zones.Templates);
}

std::string templateText(const ClientZones& zones, const ListDomainsResponse& zone) {
  if (zone.TemplateID == "0") return "Manual DNS";
  const ListTemplatesResponse* t = templateOf(zones, zone);
  // An id missing from the list gives " / template_id: " with both parts empty, as the test shows
  // for id 99.
  return (t ? t->TemplateName : "") + " / template_id: " + (t ? t->TemplateID : "");
}

void renderClientZones(const output::Streams& streams, const ClientZones& zones) {
  heading(streams, "Listing clients DNS Zones");
  if (zones.Zones.empty()) {
    streams.out->write("No DNS Zones\n");
    return;
  }
  TwoColumns columns(streams);
  for (size_t i = 0; i < zones.Zones.size(); ++i) {
    const ListDomainsResponse& zone = zones.Zones[i];
    columns.at(i, zones.Zones.size())
        .AddLine(zone.Name + colours::Grey + " template: " + templateText(zones, zone) +
                 colours::Reset);
  }
  columns.table.Render();
  output::NewLine(streams);
}

void renderClientZonesJson(output::Sink& out, const ClientZones& zones) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const ListDomainsResponse& zone : zones.Zones) {
    nlohmann::ordered_json entry = api::toJson(zone);
    const ListTemplatesResponse* t = templateOf(zones, zone);
    // The template record is copied into each zone entry. Null covers both manual DNS and an id
    // not in the list.
    entry["template"] = t ? api::toJson(*t) : nlohmann::ordered_json(nullptr);
    list.push_back(std::move(entry));
  }
  output::writeJsonLine(out, list);
}

void renderClientServers(const output::Streams& streams, const ServerList& servers) {
  heading(streams, "Listing clients Servers");
  if (servers.empty()) {
    streams.out->write("No Servers\n");
    return;
  }
  TwoColumns columns(streams);
  for (size_t i = 0; i < servers.size(); ++i) {
    const auto& s = servers[i];
    output::Column& column = columns.at(i, servers.size());
    // Label in green, name plain, id in grey; the line is built by hand and not as a labelled
    // String.
    column.AddLine(colours::Green + s.Label + " " + colours::Reset + "(name: " + s.Name + ")" +
                   colours::Grey + " server_id: " + s.ID + colours::Reset);
    // Set on each item, because the labelled lines below read the shared label colour.
    streams.format->LabelColour = colours::Cyan;
    // "On" and "Off" are both green; any other state, such as one in progress, is yellow.
    const std::string& stateColour =
        s.State == "On" || s.State == "Off" ? colours::Green : colours::Yellow;
    column.String("state", stateColour + s.State + colours::Reset);
    // RAM arrives as a string; the test shows "4096" drawn as 4GB.
    column.String("ram", output::BytesToSizeRAM(s.RAM));
    column.String("ip", s.PrimaryIP);
    column.String("dist",
                  s.Distribution + colours::Grey + " (arch: " + s.Arch + ")" + colours::Reset);
    column.String("product", s.ProductName + colours::Grey + " (code: " + s.ProductCode +
                                 " / type: " + s.ProductType + ")" + colours::Reset);
    column.NewLine();
  }
  columns.table.Render();
}

void renderClientServersJson(output::Sink& out, const ServerList& servers) {
  output::writeJsonLine(out, api::toJson(servers));
}

void renderClientDomains(const output::Streams& streams, const DomainList& domains) {
  heading(streams, "Listing clients SRS Domains");
  if (domains.empty()) {
    streams.out->write("No SRS Domains\n");
    return;
  }
  TwoColumns columns(streams);
  for (size_t i = 0; i < domains.size(); ++i) {
    const auto& d = domains[i];
    output::Column& column = columns.at(i, domains.size());
    const std::string& colour = d.State == "Active" ? colours::Green : colours::Yellow;
    column.AddLine(d.Domain + colours::Grey + " api: " + d.API + " / domain_id: " + d.ID +
                   colours::Reset);
    // The padding width counts the colour codes. "Active" with its 9 bytes of escapes is 15 long
    // and gets ten spaces to reach 25.
    column.AddLine("         state: " + output::leftJustify(colour + d.State + colours::Reset, 25));
    column.AddLine("    registered: " + d.DateRegistered);
    column.AddLine("  billed until: " + d.DateBilledUntil);
    column.AddLine("");
  }
  columns.table.Render();
}

void renderClientDomainsJson(output::Sink& out, const DomainList& domains) {
  output::writeJsonLine(out, api::toJson(domains));
}

// There is no empty-list check here: an empty list still draws the heading, an empty table and a
// blank line, and writes nothing to standard output.
void renderSubAccounts(const output::Streams& streams, const SubAccountList& accounts) {
  heading(streams, "Listing clients Sub Accounts");
  TwoColumns columns(streams);
  for (size_t i = 0; i < accounts.size(); ++i) {
    const auto& sub = accounts[i];
    columns.at(i, accounts.size())
        .AddLine(" " + colours::Grey + sub.ClientID + colours::Reset + " - " + sub.Name);
  }
  columns.table.Render();
  output::NewLine(streams);
}

void renderSubAccountsJson(output::Sink& out, const SubAccountList& accounts) {
  output::writeJsonLine(out, api::toJson(accounts));
}

}  // namespace cvn::views
