/*
 * Creates an API key on a remote control-panel instance by running its console program over ssh
 * inside a container. AddEnvironment chooses the client id by whether the host is listed as
 * production and builds a label from the local user and machine names. It then runs
 * "reseller:create" through runMyCvnConsoleCommand, which checks the host, quotes the arguments
 * with remoteConsoleLine and captures the output. parseCreatedKey pulls the reseller id and key
 * from that output, and "reseller:modify" then grants permissions. The modify step needs the id
 * from create, so the two commands always run in that order.
 */
#include "net/remote_console.h"

#include <pwd.h>
#include <re2/re2.h>
#include <unistd.h>

#include <algorithm>

#include "net/ssh_address.h"
#include "util/process.h"
#include "util/strings.h"

namespace cvn::net {

// The command word itself is not quoted, while each argument is. For example, "it's" becomes
// 'it'\''s', with the quote closed, escaped and reopened.
std::string remoteConsoleLine(const std::string& command, const std::vector<std::string>& args) {
  // The remote side runs this through its shell: each argument is quoted so that nothing in
  // it (the label carries the local user and host names) can run a command there.
  std::string line = "php console " + command;
  for (const auto& a : args) line += " " + util::shellQuote(a);
  return line;
}

Result<std::string> runMyCvnConsoleCommand(const config::Settings& settings,
                                           const std::string& host, const std::string& command,
                                           const std::vector<std::string>& args, output::Sink& out,
                                           const util::InterruptFlag* interrupt) {
  // The check runs before ssh is started, so a host that ssh could read as an option, such as
  // "-oProxyCommand=...", never reaches it.
  if (Status fit = checkAddress(host); !fit) {
    out.write("Error: " + fit.error().text() + "\n");
    return fit.error();
  }
  std::vector<std::string> sshArgs = {"corvane@" + host, "sudo",
                                      "docker",          "exec",
                                      "core_mycvn_1",    remoteConsoleLine(command, args)};
  auto result = util::runCapture(settings.SSHProgram, sshArgs, interrupt);
  // The failure is printed with an "Error: " prefix and still returned, so callers that reword it
  // keep the detail on out.
  if (!result) out.write("Error: " + result.error().text() + "\n");
  return result;
}

Result<NewKey> parseCreatedKey(const std::string& output) {
  // Captures are strings. The lazy "dump" needs at least one character and stops at the first
  // digit run. RE2's "." does not cross a newline, so the id must sit on its label's line.
  // PartialMatch takes the first occurrence, so "5 and 6" gives "5".
  static const RE2 reseller("ResellerID(?P<dump>.+?)(?P<reseller_id>[0-9]+)");
  // The key is the first run of lowercase hex digits after its label, so "deadbeefXYZ" gives
  // "deadbeef".
  static const RE2 key("Client Key(?P<dump>.+?)(?P<reseller_id>[a-f0-9]+)");
  NewKey created;
  std::string dump;
  if (!RE2::PartialMatch(output, reseller, &dump, &created.ResellerID) ||
      !RE2::PartialMatch(output, key, &dump, &created.APIKey)) {
    return Error("unable to read the reseller id and API key from the output");
  }
  return created;
}

namespace {

Result<std::string> currentUser() {
  struct passwd pw;
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  // A passwd entry larger than this fixed buffer also fails, and so does an effective uid with no
  // entry.
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found) {
    return Error("unable to determine the current logged in user");
  }
  return std::string(found->pw_name);
}

std::string machineName() {
  char name[256] = {};
  // One byte is held back so the name stays NUL-terminated even when it is truncated. A failure
  // gives "", so the label then ends in "@".
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace

Result<NewKey> AddEnvironment(const config::Settings& settings, const std::string& /*name*/,
                              const std::string& host, const std::string& contactID,
                              output::Sink& out, const util::InterruptFlag* interrupt,
                              std::string* createdReseller) {
  const auto& prod = settings.ProductionHosts;
  // Production is decided by an exact string match against the configured host list.
  bool production = std::find(prod.begin(), prod.end(), host) != prod.end();
  long long clientID = production ? 432432 : 1;

  auto user = currentUser();
  if (!user) return user.error();
  std::string label = "cvn-console key: " + user.value() + "@" + machineName();

  std::vector<std::string> args = {"-c", std::to_string(clientID),
                                   "-o", contactID,
                                   "-l", label,
                                   "-m", "Admin",
                                   "-m", "Cloud",
                                   "-m", "DNS",
                                   "-m", "Server",
                                   "-m", "Job"};
  // Source-address limits are added only for production hosts, in the order of the settings.
  if (production) {
    for (const auto& address : settings.AllowedSourceAddresses) {
      args.push_back("-i");
      args.push_back(address);
    }
  }
  auto created = runMyCvnConsoleCommand(settings, host, "reseller:create", args, out, interrupt);
  // The detail of the failure was already written to out, and here it is replaced by a fixed
  // message.
  if (!created) return Error("unable to create the API Key");
  auto parsed = parseCreatedKey(created.value());
  if (!parsed) return parsed.error();
  NewKey key = parsed.value();
  // The client id comes from the choice above, not from the console's output.
  key.ClientID = clientID;
  // Set before the modify step, so a caller can still name the reseller if that step fails.
  if (createdReseller) *createdReseller = key.ResellerID;

  auto modified = runMyCvnConsoleCommand(settings, host, "reseller:modify",
                                         {key.ResellerID, "-a", "+/"}, out, interrupt);
  if (!modified) return Error("unable to add the admin permissions to the API Key");
  return key;
}

}  // namespace cvn::net
