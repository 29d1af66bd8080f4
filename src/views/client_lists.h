#pragma once
// The lists of one client: its DNS zones with their templates, its servers, its registry
// domains and its sub-accounts, each a heading and a two-column table (an empty list has its
// "No ..." line), and each with a JSON form for scripts.
#include <vector>

#include "api/admin/client.h"
#include "api/admin/server.h"
#include "api/customer/dns.h"
#include "api/customer/srs.h"
#include "output/sink.h"
#include "output/streams.h"

namespace cvn::views {

// The client's zones in the order the API gave them, and its DNS templates.
struct ClientZones {
  std::vector<api::customer::dns::ListDomainsResponse> Zones;
  std::vector<api::customer::dns::ListTemplatesResponse> Templates;
};
void makeTerminalSafe(ClientZones& zones);

// What a zone's template column says: "Manual DNS" for template "0", else the template's
// name and id (both empty when the id is not among the templates).
std::string templateText(const ClientZones& zones,
                         const api::customer::dns::ListDomainsResponse& zone);

void renderClientZones(const output::Streams& streams, const ClientZones& zones);
// The zones as a JSON array: each zone's record with the key "template" added, holding the
// record of its template, or null for manual DNS or a template the list does not hold.
void renderClientZonesJson(output::Sink& out, const ClientZones& zones);

using ServerList = std::vector<api::admin::server::ListServersResponse>;
void renderClientServers(const output::Streams& streams, const ServerList& servers);
void renderClientServersJson(output::Sink& out, const ServerList& servers);

using DomainList = std::vector<api::customer::srs::ListDomainsResponse>;
void renderClientDomains(const output::Streams& streams, const DomainList& domains);
void renderClientDomainsJson(output::Sink& out, const DomainList& domains);

using SubAccountList = std::vector<api::admin::client::ListClientsResponse>;
void renderSubAccounts(const output::Streams& streams, const SubAccountList& accounts);
void renderSubAccountsJson(output::Sink& out, const SubAccountList& accounts);

}  // namespace cvn::views
