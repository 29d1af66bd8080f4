/*
 * Reads the provider's VLANs through the admin IP API: the full list, one record (optionally with
 * the server named as its salt master), the allocations of one network, and completion candidates.
 * Every request goes through addresses(), which needs an admin session. The completers keep their
 * results in the context's cache when it has one, or in a local container that is discarded on
 * return.
 */
#include "models/vlan.h"

#include <map>

#include "api/admin/ip.h"
#include "api/session.h"
#include "cache/cache.h"
#include "models/server.h"
#include "util/strings.h"

namespace cvn::models::vlan {

namespace {

// The error text "no admin session" is returned when no session can be had; no request is sent in
// that case.
Result<api::admin::ip::Addresses> addresses(Context& context) {
  auto session = api::GetSession(context.apiContext(), "admin");
  if (!session) return Error("no admin session");
  return api::admin::ip::New(*session);
}

// A failed server lookup is not an error here: Found stays false and FetchError carries the
// display text, for example "Server not found.".
views::SaltMasterServer saltMasterServer(Context& context, const std::string& name) {
  views::SaltMasterServer shown;
  auto server = server::Server::New(context, name);
  if (!server) {
    shown.FetchError = server.error().display();
    return shown;
  }
  const auto& s = server->Server;
  shown.Found = true;
  shown.Label = s.Label;
  shown.Name = s.Name;
  shown.ID = s.ID;
  shown.PrimaryIP = server::GetPrimaryIP(s);
  return shown;
}

}  // namespace

Result<views::VlanList> FetchList(Context& context) {
  auto api = addresses(context);
  if (!api) return api.error();
  auto list = api->ListVLANs();
  if (!list) return list.error();
  return views::VlanList{std::move(list).value()};
}

Result<views::VlanDetail> FetchDetail(Context& context, const std::string& vlan, bool saltMaster) {
  if (vlan.empty()) return ErrNotFound;
  auto api = addresses(context);
  if (!api) return api.error();
  auto record = api->GetVLAN(vlan);
  if (!record) return record.error();
  views::VlanDetail detail{std::move(record).value(), std::nullopt};
  const std::string& master = detail.VLAN.SaltMaster.Name;
  // The salt master's server is fetched only when it is asked for and the record names one; an
  // empty name sends no second request.
  if (saltMaster && !master.empty()) detail.SaltMaster = saltMasterServer(context, master);
  return detail;
}

Result<views::VlanNetwork> FetchNetwork(Context& context, const std::string& vlanId,
                                        const std::string& network) {
  std::vector<std::string> parts = util::split(network, '/');
  // Neither part may be empty: the API is never asked for an empty filter.
  if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) return ErrInvalidNetwork;
  auto api = addresses(context);
  if (!api) return api.error();
  auto allocations = api->GetNetwork(parts[0], parts[1]);
  if (!allocations) return allocations.error();
  // vlanId is not sent to the API; it is only copied into the view.
  return views::VlanNetwork{network, vlanId, std::move(allocations).value()};
}

std::vector<std::string> VLANCandidates(Context& context) {
  std::vector<std::string> fetched;
  // Refers to the cached list when a cache exists, so the pushes below fill the cache in place.
  std::vector<std::string>& list = context.cache ? context.cache->GetCache().VLANs : fetched;
  if (!list.empty()) return list;
  auto api = addresses(context);
  // Failures store nothing, so the next call asks again; an API listing no VLANs is likewise asked
  // again on each call.
  if (!api) return list;
  auto vlans = api->ListVLANs();
  if (!vlans) return list;
  for (const auto& v : *vlans) {
    // Id and code alternate: entries 100/AKL-PUB-1 and 2/MGMT give {"100","AKL-PUB-1","2","MGMT"}.
    list.push_back(v.VlanID);
    list.push_back(v.Code);
  }
  return list;
}

std::vector<std::string> CompleterNetwork(Context& context, const std::string& vlan) {
  if (vlan.empty()) return {};
  std::map<std::string, std::vector<std::string>> fetched;
  auto& networks = context.cache ? context.cache->GetCache().VLANNetworks : fetched;
  if (auto it = networks.find(vlan); it != networks.end()) return it->second;
  // Creating the entry before the request means a failed fetch still leaves an empty entry, and
  // later calls return it without asking again.
  std::vector<std::string>& entry = networks[vlan];
  auto api = addresses(context);
  if (!api) return entry;
  auto record = api->GetVLAN(vlan);
  if (!record) return entry;
  if (record->Networks) {
    for (const auto& n : *record->Networks) entry.push_back(n.NetworkAddr + "/" + n.Prefix);
  }
  return entry;
}

}  // namespace cvn::models::vlan
