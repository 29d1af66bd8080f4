#pragma once
// SSH sessions and known-host entries as commands use them, with the context's settings,
// configuration and sinks.
#include <map>
#include <string>
#include <vector>

#include "models/context.h"
#include "net/ssh.h"
#include "util/result.h"

namespace cvn::models {

// Runs an interactive session to `address` as `user`; returns when it has ended, with the SSH
// program's exit status (or why it could not start). `displayName` is shown terminal-safe.
// An address that is no IP address or host name, or a user ssh could misread, is refused
// with an "ERROR: " line on the context's error sink, the command marked failed, and nothing
// is started.
Result<int> OpenSSHSession(Context& context, const net::RawMode& rawMode,
                           const std::string& displayName, const std::string& address,
                           const std::string& user, const std::vector<std::string>& extraArgs = {});
// Removes `address` from the operator's known hosts; an address is refused as above.
Status ForgetKnownHost(Context& context, const std::string& address);
// The address and user of an `ssh` line: "host" (a host name or address, or a server name
// given to `lookupServerName`) and "username".
Result<net::UserHost> ResolveSSHTarget(Context& context,
                                       const std::map<std::string, std::string>& params,
                                       const net::ServerAddressLookup& lookupServerName);

}  // namespace cvn::models
