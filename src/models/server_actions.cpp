#include "models/server_actions.h"

#include "api/admin/server.h"
#include "cache/cache.h"
#include "cache/rescue.h"
#include "models/rescue_view.h"
#include "models/server_state.h"
#include "models/ssh_sessions.h"

namespace cvn::models::server {

namespace {

std::string changeState(const Server& server, const std::string& state,
                        const std::string& description) {
  Context& context = server.context();
  auto session = api::GetSession(context.apiContext(), "admin");
  bool failed = false;
  std::string password =
      changeServerState(api::admin::server::Servers{*session}, server.Server.ClientID,
                        server.Server.Name, state, description, context.streams(), &failed);
  if (failed) context.commandFailed = true;
  return password;
}

}  // namespace

void Boot(const Server& server) {
  (void)changeState(server, "power_on", "Booting up");
}

void Reboot(const Server& server) {
  (void)changeState(server, "reboot", "Rebooting");
}

void Shutdown(const Server& server) {
  (void)changeState(server, "power_off", "Shutting down");
}

Result<std::string> RescueEnable(const Server& server) {
  if (server.Server.Rescue == "1") return ErrAlreadyInRescue;
  return changeState(server, "rescue_on", "Enabling rescue mode for");
}

Status RescueDisable(const Server& server) {
  if (server.Server.Rescue == "0") return ErrNotInRescue;
  (void)changeState(server, "rescue_off", "Disabling rescue mode for");
  return Status::Ok();
}

void SSH(const Server& server, const std::string& user, const net::RawMode& rawMode) {
  std::string address = server.GetPrimaryIP();
  if (address.empty()) {
    server.context().log.write("No primary ip found, unable to connect.\n");
    return;
  }
  OpenSSHSession(server.context(), rawMode, server.Server.Name, address, user);
}

void ClearSSHKnownHosts(const Server& server) {
  ForgetKnownHost(server.context(), server.GetPrimaryIP());
}

void RememberRescuePassword(Context& context, const std::string& name,
                            const std::string& password) {
  if (context.cache) context.cache->rescuePasswords().Put({name, password});
}

void ForgetRescuePassword(Context& context, const std::string& name) {
  if (context.cache) context.cache->rescuePasswords().Remove(name);
}

void RenderRescuePassword(Context& context, const std::string& name) {
  if (context.cache) renderRescuePasswords(*context.out, context.cache->rescuePasswords(), name);
}

}  // namespace cvn::models::server
