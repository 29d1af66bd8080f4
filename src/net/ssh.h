#pragma once
// Interactive SSH sessions on a pseudo-terminal, and removal of a host from known_hosts.
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/settings.h"
#include "net/host_lookup.h"
#include "net/ssh_address.h"
#include "output/raw_mode.h"
#include "output/streams.h"
#include "util/result.h"

namespace cvn::net {

// The switch of the console's terminal to raw mode and back, filled by the caller from the
// line editor (net/ knows nothing of the line editor).
using RawMode = output::RawMode;

// The console side of a session: where keystrokes come from (and the window size is read),
// where the remote output goes, how the terminal turns raw, and the sinks for the headings
// (console log) and failure messages (standard output).
struct SessionConsole {
  output::Streams streams;
  RawMode rawMode;
  int input = STDIN_FILENO;
  int output = STDOUT_FILENO;
};

// The arguments of the SSH program: "-i" and the key when `keyPath` is set, "user@host",
// and "--" with the extra arguments when there are any. A user or host that checkUser or
// checkAddress refuses gives their error: the program would misread "user@host".
Result<std::vector<std::string>> sshArguments(const std::string& keyPath, const std::string& user,
                                              const std::string& host,
                                              const std::vector<std::string>& extraArgs);

// Runs settings.SSHProgram on a new pseudo-terminal with the arguments above (the key from
// config.SSHKey), copies the console's input to it and its output back, keeps its window size
// equal to the console's, and returns when the session has ended: the program's exit status
// (128 + the signal's number when a signal ended it), or the error when it could not be
// started (reported on the console's standard output as "cmd.Run() failed with ..."). Nothing
// of the session is left running on return: the input copier has stopped without taking
// further input.
Result<int> Connect(const SessionConsole& console, const config::Settings& settings,
                    const config::Config& config, const std::string& displayName,
                    const std::string& host, const std::string& user,
                    const std::vector<std::string>& extraArgs);

// Runs settings.SSHKeygenProgram with "-R" and `host`, its output and errors going to the
// console's (`outputFd`, `errorFd`), and waits for it. Its status and a failed start are not
// reported. A host checkAddress refuses gives its error, unreported, and nothing runs.
Status ClearKnownHosts(const output::Streams& streams, const config::Settings& settings,
                       const std::string& host, int outputFd = STDOUT_FILENO,
                       int errorFd = STDERR_FILENO);

// The address and remote user of an `ssh` command line.
struct UserHost {
  std::string address;
  std::string user;
};

// A server name to its primary address; "" (after reporting why) when there is none.
using ServerAddressLookup = std::function<std::string(const std::string& name)>;

// The address of an `ssh` line could not be had (the lookup has said why).
inline const Error ErrServerNotFound("Server Not Found");

// The default remote user.
inline const std::string DefaultSSHUser = "corvane";

// From the parameters "host" and "username": a host with a dot inside is resolved with
// LookupHostname, anything else is a server name given to `lookupServerName`. An empty
// address gives the error "Server Not Found" (already reported by the lookup). A user name
// checkUser refuses is refused before any lookup; that error is not reported here.
Result<UserHost> getUserHost(const std::map<std::string, std::string>& params,
                             const output::Streams& streams,
                             const ServerAddressLookup& lookupServerName,
                             const Resolver& resolve = systemResolve);

}  // namespace cvn::net
