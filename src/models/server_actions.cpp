/*
 * Carries out the operator's actions on a server model. Power and rescue actions all go through
 * changeState. It refuses a model without a record, opens an admin session and passes the record's
 * client ID and name to changeServerState. The rescue pair first checks the record's Rescue flag.
 * SSH connects to the model's primary address. The rescue password helpers keep passwords in the
 * cache's rescuePasswords store under the name given, and do nothing when there is no cache.
 */
#include "models/server_actions.h"

#include "api/session.h"
#include "cache/cache.h"
#include "cache/rescue.h"
#include "models/server_state.h"
#include "models/ssh_sessions.h"

namespace cvn::models::server {

namespace {

Result<StateChange> changeState(const Server& server, const std::string& state,
                                const std::string& description) {
  // Without the record the request would name no server and client 0.
  if (!server.hasServer) return ErrNoRecord;
  Context& context = server.context();
  auto session = api::GetSession(context.apiContext(), "admin");
  // Without a session, no request is sent and the caller gets this error to report.
  if (!session) return Error("no admin session");
  return changeServerState(api::admin::server::Servers{*session}, server.Server.ClientID,
                           server.Server.Name, state, description, context.streams());
}

}  // namespace

Result<StateChange> Boot(const Server& server) {
  return changeState(server, "power_on", "Booting up");
}

Result<StateChange> Reboot(const Server& server) {
  return changeState(server, "reboot", "Rebooting");
}

Result<StateChange> Shutdown(const Server& server) {
  return changeState(server, "power_off", "Shutting down");
}

Status CanEnableRescue(const Server& server) {
  // Without a record the check passes, so only the API can refuse. Rescue is compared against the
  // strings "1" and "0", and any other value lets both directions through.
  if (server.hasServer && server.Server.Rescue == "1") return ErrAlreadyInRescue;
  return Status::Ok();
}

Status CanDisableRescue(const Server& server) {
  if (server.hasServer && server.Server.Rescue == "0") return ErrNotInRescue;
  return Status::Ok();
}

Result<StateChange> RescueEnable(const Server& server) {
  if (Status allowed = CanEnableRescue(server); !allowed) return allowed.error();
  return changeState(server, "rescue_on", "Enabling rescue mode for");
}

Result<StateChange> RescueDisable(const Server& server) {
  if (Status allowed = CanDisableRescue(server); !allowed) return allowed.error();
  return changeState(server, "rescue_off", "Disabling rescue mode for");
}

Result<int> SSH(const Server& server, const std::string& user, const net::RawMode& rawMode) {
  // Without the record there is no name to open the session under.
  if (!server.hasServer) return ErrNoRecord;
  // This prefers the held record's first primary IPv4 address over its primary_ip field.
  std::string address = server.GetPrimaryIP();
  if (address.empty()) {
    server.context().log.write("No primary ip found, unable to connect.\n");
    return ErrNoPrimaryIP;
  }
  return OpenSSHSession(server.context(), rawMode, server.Server.Name, address, user);
}

void ClearSSHKnownHosts(const Server& server) {
  // A refused address has been reported and has marked the command failed.
  (void)ForgetKnownHost(server.context(), server.GetPrimaryIP());
}

void RememberRescuePassword(Context& context, const std::string& name,
                            const std::string& password) {
  // With no cache the password is simply not kept, and nothing reports that.
  if (context.cache) context.cache->rescuePasswords().Put({name, password});
}

void ForgetRescuePassword(Context& context, const std::string& name) {
  if (context.cache) context.cache->rescuePasswords().Remove(name);
}

views::RescuePasswords RescuePasswords(Context& context, const std::string& name) {
  views::RescuePasswords value;
  // No cache yields an empty list rather than an error.
  if (!context.cache) return value;
  // Each stored entry is copied into the view, keeping its server name as stored together with its
  // password.
  for (const cache::RescuePassword& entry : context.cache->rescuePasswords().For(name)) {
    value.entries.push_back({entry.ServerName, entry.Password});
  }
  return value;
}

}  // namespace cvn::models::server
