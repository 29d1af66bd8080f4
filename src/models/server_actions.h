#pragma once
// What the operator can do to a server: power actions and rescue mode (each followed as a
// background job), and SSH to it.
#include <string>

#include "models/server.h"
#include "net/ssh.h"
#include "util/result.h"

namespace cvn::models::server {

inline const Error ErrAlreadyInRescue("server is already in rescue mode");
inline const Error ErrNotInRescue("server is not in rescue mode, try enable");

void Boot(const Server& server);
void Reboot(const Server& server);
void Shutdown(const Server& server);
// The temporary password (empty when the API gave none or refused), or ErrAlreadyInRescue
// when the record says rescue mode is on.
Result<std::string> RescueEnable(const Server& server);
// ErrNotInRescue when the record says rescue mode is off.
Status RescueDisable(const Server& server);

// An interactive session to the server's primary address as `user`; "No primary ip found,
// unable to connect." on the console log when it has none.
void SSH(const Server& server, const std::string& user, const net::RawMode& rawMode);
void ClearSSHKnownHosts(const Server& server);

// The rescue passwords of this run, by server name as typed: kept in memory only.
void RememberRescuePassword(Context& context, const std::string& name, const std::string& password);
void ForgetRescuePassword(Context& context, const std::string& name);
// "The temporary rescue password for server <name> is: <password>" on standard output for
// the password held under `name`; nothing when there is none.
void RenderRescuePassword(Context& context, const std::string& name);

}  // namespace cvn::models::server
