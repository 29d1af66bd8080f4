#pragma once
// What the operator can do to a server: power actions and rescue mode (each followed as a
// background job), and SSH to it. Each needs the server's record: a model without one sends
// nothing and starts nothing.
#include <string>

#include "api/admin/server.h"
#include "models/server.h"
#include "net/ssh.h"
#include "util/result.h"
#include "views/rescue_password.h"

namespace cvn::models::server {

inline const Error ErrAlreadyInRescue("server is already in rescue mode");
inline const Error ErrNotInRescue("server is not in rescue mode, try enable");
// A model built without its record (the API failed and nothing was cached).
inline const Error ErrNoRecord("the server's record is not available");
// SSH to a server without a primary address (said on the console log).
inline const Error ErrNoPrimaryIP("no primary ip found");

using api::admin::server::StateChange;

// The state change (models/server_state.h) with the record's client and name; its error is
// the failed request's.
Result<StateChange> Boot(const Server& server);
Result<StateChange> Reboot(const Server& server);
Result<StateChange> Shutdown(const Server& server);
// ErrAlreadyInRescue, without asking the API, when the record says rescue mode is on.
Result<StateChange> RescueEnable(const Server& server);
// ErrNotInRescue, without asking the API, when the record says rescue mode is off.
Result<StateChange> RescueDisable(const Server& server);
// Whether the record lets rescue mode be switched on (off): the error RescueEnable
// (RescueDisable) would give without asking the API.
Status CanEnableRescue(const Server& server);
Status CanDisableRescue(const Server& server);

// An interactive session to the server's primary address as `user`; the SSH program's exit
// status once it has ended. "No primary ip found, unable to connect." on the console log and
// ErrNoPrimaryIP when there is no address; the launcher's error when the program could not
// start.
Result<int> SSH(const Server& server, const std::string& user, const net::RawMode& rawMode);
void ClearSSHKnownHosts(const Server& server);

// The rescue passwords of this run, by server name as typed: kept in memory only.
void RememberRescuePassword(Context& context, const std::string& name, const std::string& password);
void ForgetRescuePassword(Context& context, const std::string& name);
// The passwords held under `name` (none or one).
views::RescuePasswords RescuePasswords(Context& context, const std::string& name);

}  // namespace cvn::models::server
