#include "models/ssh_sessions.h"

#include "output/terminal_safe.h"

namespace cvn::models {

namespace {

// The address (from the API, most often) and the user must reach the program as exactly
// that; a refusal is said where a script hears it, and the command has failed.
Status checkTarget(Context& context, const std::string& address, const std::string& user) {
  Status fit = net::checkAddress(address);
  if (fit) fit = net::checkUser(user);
  if (!fit) {
    context.err->write("ERROR: " + fit.error().text() + "\n");
    context.commandFailed = true;
  }
  return fit;
}

}  // namespace

Result<int> OpenSSHSession(Context& context, const net::RawMode& rawMode,
                           const std::string& displayName, const std::string& address,
                           const std::string& user, const std::vector<std::string>& extraArgs) {
  if (Status fit = checkTarget(context, address, user); !fit) return fit.error();
  net::SessionConsole console{.streams = context.streams(), .rawMode = rawMode};
  context.showHeldBack();
  return net::Connect(console, context.settings, context.config, output::terminalSafe(displayName),
                      address, user, extraArgs);
}

Status ForgetKnownHost(Context& context, const std::string& address) {
  if (Status fit = checkTarget(context, address, net::DefaultSSHUser); !fit) return fit;
  context.showHeldBack();
  return net::ClearKnownHosts(context.streams(), context.settings, address);
}

Result<net::UserHost> ResolveSSHTarget(Context& context,
                                       const std::map<std::string, std::string>& params,
                                       const net::ServerAddressLookup& lookupServerName) {
  return net::getUserHost(params, context.streams(), lookupServerName);
}

}  // namespace cvn::models
