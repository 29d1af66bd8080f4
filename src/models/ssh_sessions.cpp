#include "models/ssh_sessions.h"

#include "output/terminal_safe.h"

namespace cvn::models {

Result<int> OpenSSHSession(Context& context, const net::RawMode& rawMode,
                           const std::string& displayName, const std::string& address,
                           const std::string& user, const std::vector<std::string>& extraArgs) {
  net::SessionConsole console{.streams = context.streams(), .rawMode = rawMode};
  return net::Connect(console, context.settings, context.config, output::terminalSafe(displayName),
                      address, user, extraArgs);
}

void ForgetKnownHost(Context& context, const std::string& address) {
  net::ClearKnownHosts(context.streams(), context.settings, address);
}

Result<net::UserHost> ResolveSSHTarget(Context& context,
                                       const std::map<std::string, std::string>& params,
                                       const net::ServerAddressLookup& lookupServerName) {
  return net::getUserHost(params, context.streams(), lookupServerName);
}

}  // namespace cvn::models
