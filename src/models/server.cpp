#include "models/server.h"

#include <charconv>
#include <map>
#include <vector>

#include "api/session.h"
#include "cache/cache.h"
#include "cache/containers_store.h"
#include "cache/server_list_store.h"
#include "cache/server_record_store.h"
#include "models/cache_errors.h"
#include "util/strings.h"

namespace cvn::models::server {

namespace {

const std::map<std::string, std::string>& attributeNames() {
  static const std::map<std::string, std::string> names = {
      {"HIGH_CPU", "High CPU"},
      {"STANDARD_CPU", "Standard CPU"},
      {"RATE_LIMITED", "Rate Limited"},
  };
  return names;
}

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
  if (cache) cached = found(*ctx.out, cache->svr().Get(ctx.environment, name));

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
    if (cache && cached) {
      logStoreError(ctx.log, cache->svr().Remove(ctx.environment, name));
      logStoreError(ctx.log, cache->containers().Remove(ctx.environment, name));
    }
    Server = {};
    hasServer = false;
    return ErrNotFound;
  }
  ctx.log.write("ERROR: " + fetched.error().text() + "\n");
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
  if (!context_ || !context_->cache) return "";
  Context& ctx = *context_;
  auto entry = found(*ctx.out, ctx.cache->servers().Get(ctx.environment, ID));
  return entry ? entry->PrimaryIP : "";
}

bool Server::isVirtualServer() const {
  return Server.Type == "VPS" || Server.Type == "High Performance Virtual Server";
}

bool Server::isHypervisor() const {
  return Server.Type == "Domain0" || Server.Type == "Proxmox Hypervisor";
}

std::string Server::generateAttributes() const {
  std::vector<std::string> names;
  if (Server.Attributes) {
    for (const std::string& code : *Server.Attributes) {
      auto it = attributeNames().find(code);
      if (it != attributeNames().end()) names.push_back(it->second);
    }
  }
  return util::join(names, ", ");
}

std::string Server::generateTags() const {
  return Server.Tags ? util::join(*Server.Tags, ", ") : "";
}

std::string GetPrimaryIP(const GetServerResponse& record) {
  if (!record.IPs || record.IPs->empty()) return record.PrimaryIP;
  if (record.Type == "Linode") return record.IPs->front().IPAddress;
  if (const IP* ip = firstPrimaryIPv4(record.IPs)) return ip->IPAddress;
  return record.IPs->front().IPAddress;
}

std::string GetType(const IP& ip) {
  std::string_view text = ip.IPType;
  // A leading "+" is a valid sign for the API's decimal numbers; from_chars takes only "-".
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return "";
  static const std::pair<long long, const char*> kinds[] = {
      {1, "Standard"}, {2, "ILOM"}, {4, "Backup"}, {8, "DRBD"}};
  std::vector<std::string> names;
  for (const auto& [bit, name] : kinds) {
    if (value & bit) names.emplace_back(name);
  }
  return util::join(names, ", ");
}

const api::RecordInfo& Cores::fields() {
  using api::field;
  static const api::RecordInfo info("Cores", {
                                                 field<&Cores::Host>("dom0"),
                                                 field<&Cores::Floating>("floating"),
                                                 field<&Cores::Dedicated>("dedicated"),
                                             });
  return info;
}

Cores decodeCores(const std::string& core) {
  Cores cores;
  // A wrong-typed field stays empty and the others still decode, which is all the view needs.
  (void)api::decode(core, cores);
  return cores;
}

}  // namespace cvn::models::server
