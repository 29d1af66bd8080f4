/*
 * Builds a server model by name and keeps the admin API's answer and the cache in step. New runs
 * get, then points the model's Container at the fetched record's client ID, ID and name. get reads
 * any cached record first, then asks the API. A fetched record is written back to the `svr` store.
 * A not-found answer removes the cached record and containers under that name. Any other failure
 * is logged and falls back to the cached copy. GetPrimaryIP and the type tests read the held
 * record, and GetPrimaryIP uses the server list store when no record is held.
 */
#include "models/server.h"

#include "api/session.h"
#include "cache/cache.h"
#include "cache/containers_store.h"
#include "cache/server_list_store.h"
#include "cache/server_record_store.h"
#include "models/cache_errors.h"
#include "output/terminal_safe.h"
#include "views/server_detail.h"

namespace cvn::models::server {

namespace {

// A null list gives nullptr. Otherwise it returns a pointer into the list itself, to the first
// entry with Family 4 and Primary set.
const IP* firstPrimaryIPv4(const api::List<IP>& ips) {
  if (!ips) return nullptr;
  for (const IP& ip : *ips) {
    if (ip.Family == 4 && ip.Primary) return &ip;
  }
  return nullptr;
}

}  // namespace

Result<Server> Server::New(Context& context, const std::string& name) {
  class Server model;
  model.context_ = &context;
  model.ID = name;
  // Only a not-found answer leaves get with an error. Every other outcome reaches the Container
  // setup, even with an empty record.
  if (Status fetched = model.get(name); !fetched) return fetched.error();
  model.Container = models::server::Container(context);
  model.Container.ClientID = model.Server.ClientID;
  model.Container.ServerID = model.Server.ID;
  model.Container.ServerName = model.Server.Name;
  return model;
}

Status Server::get(const std::string& name) {
  Context& ctx = *context_;
  cache::Cache* cache = ctx.cache;
  std::optional<GetServerResponse> cached;
  // The cached value serves twice: as the fallback below, and to decide whether a not-found answer
  // has cache entries to remove.
  if (cache) cached = found(*ctx.out, cache->svr().Get(ctx.environment, name));

  // Starting as an error means a missing admin session goes down the same fallback path as a
  // failed request.
  Result<GetServerResponse> fetched = Error("no admin session");
  if (auto session = api::GetSession(ctx.apiContext(), "admin")) {
    fetched = api::admin::server::Servers{*session}.GetServer(name);
  }

  if (fetched.ok()) {
    if (cache) logStoreError(ctx.log, cache->svr().Add(ctx.environment, *fetched));
    Server = std::move(fetched).value();
    hasServer = true;
    return Status::Ok();
  }
  if (fetched.error() == api::admin::server::ErrServerNotFound) {
    // Removal is attempted only when the store held a record under this name.
    if (cache && cached) {
      logStoreError(ctx.log, cache->svr().Remove(ctx.environment, name));
      logStoreError(ctx.log, cache->containers().Remove(ctx.environment, name));
    }
    Server = {};
    hasServer = false;
    return ErrNotFound;
  }
  ctx.log.write("ERROR: " + output::terminalSafe(fetched.error().display()) + "\n");
  // This is still reported as Ok. The model holds the cached record if one was read; otherwise it
  // is empty with hasServer false.
  if (cached) {
    Server = std::move(*cached);
    hasServer = true;
  } else {
    Server = {};
    hasServer = false;
  }
  return Status::Ok();
}

Result<Server> Server::GetParent() const {
  if (Server.Parent.empty()) return ErrNoParent;
  return New(*context_, Server.Parent);
}

std::string Server::GetPrimaryIP() const {
  if (hasServer) {
    if (const IP* ip = firstPrimaryIPv4(Server.IPs)) return ip->IPAddress;
    return Server.PrimaryIP;
  }
  // Without a record, the address comes from the server list entry under ID, the name exactly as
  // typed.
  if (!context_ || !context_->cache) return "";
  Context& ctx = *context_;
  auto entry = found(*ctx.out, ctx.cache->servers().Get(ctx.environment, ID));
  return entry ? entry->PrimaryIP : "";
}

bool Server::isVirtualServer() const {
  return views::isVirtualServer(Server);
}

bool Server::isHypervisor() const {
  return views::isHypervisor(Server);
}

// Example: IPs listing a primary IPv6 address and then a non-primary IPv4 address has no primary
// IPv4, so the first address is returned, which is the IPv6 one.
std::string GetPrimaryIP(const GetServerResponse& record) {
  if (!record.IPs || record.IPs->empty()) return record.PrimaryIP;
  if (record.Type == "Linode") return record.IPs->front().IPAddress;
  if (const IP* ip = firstPrimaryIPv4(record.IPs)) return ip->IPAddress;
  return record.IPs->front().IPAddress;
}

}  // namespace cvn::models::server
