#include "commands/ssh_command.h"

#include "models/server.h"
#include "models/server_names.h"
#include "models/ssh_sessions.h"
#include "shell/handler.h"
#include "util/strings.h"
#include "views/server_detail.h"

namespace cvn::commands {

using shell::Handler;
using shell::Params;

namespace {

Outcome ssh(Params& params, Handler& handler);
Outcome sshAsRoot(Params& params, Handler& handler);
Outcome knownHosts(Params& params, Handler& handler);

shell::Help help() {
  shell::Help ssh{
      .Command = "ssh",
      .FullCommand = "ssh",
      .CommandParams = "ssh <host|ip|server_name>",
      .Description = "SSH To Hostname / Server Name / IP Address",
      .LongDescription =
          "SSH into servers using Hostname, Server Name or IP Address as the 'corvane' user. "
          "Everything\nthat follows the server name is passed through as the command to execute, "
          "if omitted, you will\nsimply get a shell.\n\nThis is an extended version of `server "
          "ssh`."};
  ssh.Commands = {
      {.Command = "user",
       .FullCommand = "ssh user <username> [command]",
       .CommandParams = "ssh <host|ip|server_name> root [command]",
       .Description = "SSH To Hostname / Server Name / IP Address (as superuser)",
       .LongDescription = "SSH into servers exactly the same as the ssh command, However this "
                          "will login as the root user."},
      {.Command = "known-hosts",
       .FullCommand = "ssh known-hosts",
       .CommandParams = "ssh <host|ip|server_name> known-hosts",
       .Description = "Clear the known hosts entry for this server/ip or hostname",
       .LongDescription = "Clears the ssh known hosts entry for this server. This is the same as "
                          "running `ssh-keyken -R <ip>`"},
  };
  return shell::Help{.Commands = {ssh}};
}

std::vector<std::string> users(Handler&, const Params&) {
  return {"root", "corvane", "admin"};
}

}  // namespace

SSHHandler::SSHHandler()
    : Helper({.word = "ssh",
              .routes = {{"ssh", shell::helpPage({"ssh"})},
                         {"ssh <host>", ssh},
                         {"ssh <host> known-hosts", knownHosts},
                         {"ssh <host> user <username>", ssh},
                         {"ssh <host> user <username> <...>", ssh},
                         // "as superuser", as the help has it: ahead of a remote command.
                         {"ssh <host> root", sshAsRoot},
                         {"ssh <host> root <...>", sshAsRoot},
                         {"ssh <host> <...>", ssh}},
              .help = help(),
              .completers = {{"host",
                              [](Handler& h, const Params& words) {
                                return models::ServerNameCandidates(h.context(),
                                                                    shell::word(words, "host"));
                              }},
                             {"username", users}}}) {}

namespace {

// A server name to its primary address; reports a server that cannot be built and one whose
// address cannot be had.
std::string lookupServerName(Handler& handler, const std::string& name) {
  auto server = models::server::Server::New(handler.context(), name);
  if (!server) {
    shell::renderError(handler, "Server not found", server.error());
    return "";
  }
  std::string address = server->GetPrimaryIP();
  if (address.empty()) {
    if (server->hasServer) {
      handler.log().write("No primary ip found, unable to connect.\n");
    } else {
      views::renderServerUnavailable(handler.streams());
    }
  }
  return address;
}

// The address and user of the line. A user the SSH program could misread is refused
// (Failed) before anything runs; a host that resolves to no address is NotFound, its
// lookup having said why.
Result<net::UserHost> target(Params& params, Handler& handler, Outcome& failure) {
  auto resolved = models::ResolveSSHTarget(
      handler.context(), params,
      [&handler](const std::string& name) { return lookupServerName(handler, name); });
  if (!resolved) {
    if (resolved.error() == net::ErrServerNotFound) {
      failure = Outcome::NotFound();
    } else {
      shell::renderError(handler, "Invalid user", resolved.error());
      failure = Outcome::Failed();
    }
  }
  return resolved;
}

// The words of the remote command, each with the spaces it was typed with: script mode turns
// the spaces inside an argument into U+00A0 to keep it one word.
std::vector<std::string> remoteCommand(const std::string& remainder) {
  std::vector<std::string> words;
  if (remainder.empty()) return words;
  for (const std::string& word : util::split(remainder, ' ')) {
    words.push_back(util::nbspToSpaces(word));
  }
  return words;
}

// The SSH program's exit status passes through.
Outcome ssh(Params& params, Handler& handler) {
  Outcome failure;
  auto resolved = target(params, handler, failure);
  if (!resolved) return failure;
  Result<int> status =
      models::OpenSSHSession(handler.context(), handler.RawMode(), params["host"],
                             resolved->address, resolved->user, remoteCommand(params["remainder"]));
  handler.SetTitle();
  return status ? Outcome::Exited(*status) : Outcome::Failed();
}

Outcome sshAsRoot(Params& params, Handler& handler) {
  params["username"] = "root";
  return ssh(params, handler);
}

Outcome knownHosts(Params& params, Handler& handler) {
  Outcome failure;
  auto resolved = target(params, handler, failure);
  if (!resolved) return failure;
  Status forgotten = models::ForgetKnownHost(handler.context(), resolved->address);
  return forgotten ? Outcome::Done() : Outcome::Failed();
}

}  // namespace

}  // namespace cvn::commands
