#pragma once
// The server model: one server of the provider (a virtual server, a hypervisor or any other
// machine the admin API knows), built by name. Every build asks the admin API first, keeps
// the `svr` store in step with the answer (forgetting servers the API no longer knows) and
// falls back to the cached record when the API cannot be reached.
#include <string>

#include "api/admin/server.h"
#include "api/record.h"
#include "models/containers.h"
#include "models/context.h"
#include "util/result.h"

namespace cvn::models::server {

using api::admin::server::GetServerResponse;
using api::admin::server::IP;

// What New reports when the API says the server does not exist.
inline const Error ErrNotFound("Server not found");
// What GetParent reports for a server without a parent name.
inline const Error ErrNoParent("Server has no parent");

// Owned by the command that built it; `context` must outlive it.
class Server {
 public:
  // The record; empty while hasServer is false.
  GetServerResponse Server;
  // The name the model was built for, exactly as typed.
  std::string ID;
  models::server::Container Container;
  // A record is held, from the API or from the cache.
  bool hasServer = false;

  // Builds and fetches the model. The only error is ErrNotFound; any other failure still
  // gives a model, without a record when nothing was cached.
  static Result<class Server> New(Context& context, const std::string& name);

  // Asks the API and keeps `svr` in step; see New.
  Status get(const std::string& name);

  // The model of the record's parent (a hypervisor), or ErrNoParent.
  Result<class Server> GetParent() const;

  // The first primary IPv4 address, else the record's primary_ip; without a record, the
  // primary_ip of the server list's entry of ID (empty when there is none).
  std::string GetPrimaryIP() const;

  // By the record's type (views/server_detail.h).
  bool isVirtualServer() const;
  bool isHypervisor() const;

  Context& context() const { return *context_; }

 private:
  Context* context_ = nullptr;
};

// The primary address of a record: primary_ip when it lists no addresses; the first address
// of a Linode; else the first primary IPv4 address, or failing that the first address.
std::string GetPrimaryIP(const GetServerResponse& record);

}  // namespace cvn::models::server
