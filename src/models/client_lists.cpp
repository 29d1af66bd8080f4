// The client's lists gathered for their views: DNS zones with the templates, servers (every
// page), registry domains and sub-accounts. A refusal is an error here, never an empty list.
#include "api/admin/client.h"
#include "api/admin/server.h"
#include "api/call.h"
#include "api/customer/dns.h"
#include "api/customer/srs.h"
#include "api/response.h"
#include "models/client.h"

namespace cvn::models::client {

namespace {

const Error kNoClient("no client to list for");

// Sessions for the operator's command: Ctrl-C abandons the request.
std::optional<api::Client> session(Context& context, std::string_view type) {
  return api::GetSession(context.apiContext(), type);
}

// A refusal without a message, or a reply that is no envelope at all, still needs words.
Error worded(const Error& error) {
  if (!error.text().empty()) return error;
  return Error("the API gave no usable answer");
}

}  // namespace

Result<views::ClientZones> FetchZones(Context& context, const std::string& clientId) {
  if (clientId.empty()) return kNoClient;
  auto customer = session(context, "api");
  if (!customer) return Error("no customer session");
  auto zones = api::customer::dns::DNS{*customer}.ListDomains(clientId);
  if (!zones) return worded(zones.error());
  auto templates =
      api::customer::dns::DNS{*customer}.ListTemplates(clientId, api::Refusals::Reported);
  if (!templates) return worded(templates.error());
  return views::ClientZones{std::move(*zones), std::move(*templates)};
}

Result<views::ServerList> FetchServers(Context& context, const std::string& clientId) {
  if (clientId.empty()) return kNoClient;
  auto admin = session(context, "admin");
  if (!admin) return Error("no admin session");
  api::admin::server::Servers group{*admin};
  views::ServerList servers;
  for (long long page = 1;; ++page) {
    auto reply = group.ListServers({.ClientID = clientId, .Page = page, .PageSize = 500});
    if (!reply) return worded(reply.error());
    if (!reply->Status) {
      bool said = !reply->Message.empty() || !reply->Garbled;
      return worded(said ? Error::Plain(reply->Message) : *reply->Garbled);
    }
    if (reply->Garbled) return *reply->Garbled;
    bool empty = reply->Servers.empty();
    for (auto& s : reply->Servers) servers.push_back(std::move(s));
    if (empty || reply->TotalPages == 0 || reply->CurrentPage >= reply->TotalPages) break;
  }
  return servers;
}

Result<views::DomainList> FetchDomains(Context& context, const std::string& clientId) {
  if (clientId.empty()) return kNoClient;
  auto customer = session(context, "api");
  if (!customer) return Error("no customer session");
  auto domains = api::customer::srs::SRS{*customer}.ListDomains(clientId, "domain", "asc",
                                                                api::Refusals::Reported);
  if (!domains) return worded(domains.error());
  return std::move(*domains);
}

Result<views::SubAccountList> FetchSubAccounts(Context& context, const std::string& clientId) {
  if (clientId.empty()) return kNoClient;
  auto admin = session(context, "admin");
  if (!admin) return Error("no admin session");
  api::admin::client::ListClientsInput input;
  input.ParentID = clientId;
  input.SortBy = "name";
  input.SortDir = "asc";
  auto subs = api::admin::client::New(*admin).ListClients(input, api::Refusals::Reported);
  if (!subs) return worded(subs.error());
  return std::move(*subs);
}

}  // namespace cvn::models::client
