// The client's lists: DNS zones with their templates, servers (every page), registry domains
// and sub-accounts, each as a two-column table on the console log.
#include <map>

#include "api/admin/client.h"
#include "api/admin/server.h"
#include "api/customer/dns.h"
#include "api/customer/srs.h"
#include "models/client.h"
#include "output/colours.h"
#include "output/format.h"
#include "output/table.h"

namespace cvn::models::client {

namespace colours = output::colours;

namespace {

// The two columns every list uses; item i of n goes left while i < (n+1)/2.
struct TwoColumns {
  explicit TwoColumns(const output::Streams& streams) : table(streams, 75) {
    output::Row& row = table.AddRow();
    left = &row.AddColumn(10);
    right = &row.AddColumn(10);
  }
  output::Column& at(size_t i, size_t n) { return i < (n + 1) / 2 ? *left : *right; }

  output::Table table;
  output::Column* left = nullptr;
  output::Column* right = nullptr;
};

// The heading line, and whether there is a client to list for: without an id the API's
// filters would fall away and list everyone's.
bool heading(const Client& client, const std::string& text) {
  client.context().log.write(colours::Yellow + text + colours::Reset + "\n");
  return !client.Client.ClientID.empty();
}

}  // namespace

void renderDNS(const Client& client) {
  Context& ctx = client.context();
  if (!heading(client, "Listing clients DNS Zones")) return;
  auto session = api::GetSession(ctx.apiContext(), "api");
  if (!session) return;
  api::customer::dns::DNS dns{*session};
  const std::string& id = client.Client.ClientID;
  auto zones = dns.ListDomains(id);
  if (!zones) return;
  auto templates = dns.ListTemplates(id);
  if (!templates) return;
  if (zones->empty()) {
    ctx.out->write("No DNS Zones\n");
    return;
  }
  std::map<std::string, const api::customer::dns::ListTemplatesResponse*> byId;
  for (const auto& t : *templates) byId[t.TemplateID] = &t;

  output::Streams streams = ctx.streams();
  TwoColumns columns(streams);
  for (size_t i = 0; i < zones->size(); ++i) {
    const auto& zone = (*zones)[i];
    std::string text = "Manual DNS";
    if (zone.TemplateID != "0") {
      auto it = byId.find(zone.TemplateID);
      std::string name = it != byId.end() ? it->second->TemplateName : "";
      std::string tid = it != byId.end() ? it->second->TemplateID : "";
      text = name + " / template_id: " + tid;
    }
    columns.at(i, zones->size())
        .AddLine(zone.Name + colours::Grey + " template: " + text + colours::Reset);
  }
  columns.table.Render();
  output::NewLine(streams);
}

void renderServers(const Client& client) {
  Context& ctx = client.context();
  if (!heading(client, "Listing clients Servers")) return;
  auto session = api::GetSession(ctx.apiContext(), "admin");
  if (!session) return;
  api::admin::server::Servers group{*session};
  std::vector<api::admin::server::ListServersResponse> servers;
  for (long long page = 1;; ++page) {
    auto reply =
        group.ListServers({.ClientID = client.Client.ClientID, .Page = page, .PageSize = 500});
    if (!reply) return;
    bool empty = reply->Servers.empty();
    for (auto& s : reply->Servers) servers.push_back(std::move(s));
    if (empty || reply->TotalPages == 0 || reply->CurrentPage >= reply->TotalPages) break;
  }
  if (servers.empty()) {
    ctx.out->write("No Servers\n");
    return;
  }
  output::Streams streams = ctx.streams();
  TwoColumns columns(streams);
  for (size_t i = 0; i < servers.size(); ++i) {
    const auto& s = servers[i];
    output::Column& column = columns.at(i, servers.size());
    column.AddLine(colours::Green + s.Label + " " + colours::Reset + "(name: " + s.Name + ")" +
                   colours::Grey + " server_id: " + s.ID + colours::Reset);
    ctx.format.LabelColour = colours::Cyan;
    const std::string& stateColour =
        s.State == "On" || s.State == "Off" ? colours::Green : colours::Yellow;
    column.String("state", stateColour + s.State + colours::Reset);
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

void renderSRS(const Client& client) {
  Context& ctx = client.context();
  if (!heading(client, "Listing clients SRS Domains")) return;
  auto session = api::GetSession(ctx.apiContext(), "api");
  if (!session) return;
  auto domains =
      api::customer::srs::SRS{*session}.ListDomains(client.Client.ClientID, "domain", "asc");
  if (!domains) return;
  if (domains->empty()) {
    ctx.out->write("No SRS Domains\n");
    return;
  }
  output::Streams streams = ctx.streams();
  TwoColumns columns(streams);
  for (size_t i = 0; i < domains->size(); ++i) {
    const auto& d = (*domains)[i];
    output::Column& column = columns.at(i, domains->size());
    const std::string& colour = d.State == "Active" ? colours::Green : colours::Yellow;
    column.AddLine(d.Domain + colours::Grey + " api: " + d.API + " / domain_id: " + d.ID +
                   colours::Reset);
    column.AddLine("         state: " + output::leftJustify(colour + d.State + colours::Reset, 25));
    column.AddLine("    registered: " + d.DateRegistered);
    column.AddLine("  billed until: " + d.DateBilledUntil);
    column.AddLine("");
  }
  columns.table.Render();
}

void renderSubAccounts(const Client& client) {
  Context& ctx = client.context();
  if (!heading(client, "Listing clients Sub Accounts")) return;
  auto session = api::GetSession(ctx.apiContext(), "admin");
  if (!session) return;
  api::admin::client::ListClientsInput input;
  input.ParentID = client.Client.ClientID;
  input.SortBy = "name";
  input.SortDir = "asc";
  auto subs = api::admin::client::New(*session).ListClients(input);
  if (!subs) return;
  output::Streams streams = ctx.streams();
  TwoColumns columns(streams);
  for (size_t i = 0; i < subs->size(); ++i) {
    const auto& sub = (*subs)[i];
    columns.at(i, subs->size())
        .AddLine(" " + colours::Grey + sub.ClientID + colours::Reset + " - " + sub.Name);
  }
  columns.table.Render();
  output::NewLine(streams);
}

}  // namespace cvn::models::client
