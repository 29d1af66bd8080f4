/*
 * Implements the `server` shell command: a route table maps word patterns to handler functions,
 * together with a help tree and completers for the bound words. Each handler builds a server model
 * from the `<name>` word through build, buildWithRecord or buildParent; these report their own
 * failures and return empty, so the handler just returns NotFound. Views are drawn through
 * shell::present with a text renderer and a script-mode renderer. State changes go through
 * confirmed and changed, which turn results into Outcome values. Rescue passwords are kept in the
 * context under the typed name for the rest of the run.
 */
#include "commands/server_command.h"

#include "models/server.h"
#include "models/server_actions.h"
#include "models/server_children.h"
#include "models/server_detail.h"
#include "models/server_names.h"
#include "output/terminal_safe.h"
#include "shell/handler.h"
#include "shell/present.h"
#include "util/format.h"
#include "views/containers.h"
#include "views/rescue_password.h"
#include "views/server_children.h"
#include "views/server_detail.h"

namespace cvn::commands {

using shell::Handler;
using shell::Params;
namespace server = models::server;

namespace {

// Declared ahead so the ServerHandler route table, which comes before the definitions, can name
// these functions.
Outcome show(Params& params, Handler& handler);
Outcome showParent(Params& params, Handler& handler);
Outcome showParentChildren(Params& params, Handler& handler);
Outcome showChildren(Params& params, Handler& handler);
Outcome showContainers(Params& params, Handler& handler);
Outcome showContainer(Params& params, Handler& handler);
Outcome boot(Params& params, Handler& handler);
Outcome reboot(Params& params, Handler& handler);
Outcome shutdown(Params& params, Handler& handler);
Outcome ip(Params& params, Handler& handler);
Outcome rescueEnable(Params& params, Handler& handler);
Outcome rescueDisable(Params& params, Handler& handler);
Outcome rescuePassword(Params& params, Handler& handler);
Outcome ssh(Params& params, Handler& handler);
Outcome sshRoot(Params& params, Handler& handler);
Outcome sshParent(Params& params, Handler& handler);
Outcome sshParentKnownHosts(Params& params, Handler& handler);
Outcome sshKnownHosts(Params& params, Handler& handler);

// Shared tail of the boot, reboot and shutdown long descriptions; it starts with a space so "Boot"
// + kVpsAction reads as one sentence.
const std::string kVpsAction =
    " a VPS, This will work on all VPS based servers (except maybe linode). After confirming you "
    "want to\nproceed, the API request is sent to the API, and then the job is tracked till "
    "completion, updating after each check.";
// Shared tail of the rescue long descriptions, appended to "Enable rescue mode", "Disable rescue
// mode" and "Enable/Disable rescue mode".
const std::string kRescueAction =
    " on a VPS, This will work on all VPS based servers (except linode). After confirming\nyou "
    "want to proceed, the API request is sent to the API, and then the job is tracked till "
    "completion, updating after each check.";
// Used by both `server children` and `server parent children`.
const std::string kChildren =
    "Shows a hypervisor's children. If the server is a Hypervisor, this command will show all "
    "the children\nrunning on that node.";
// Used as the description and, with a full stop added, as the long description of both dockerfile
// entries.
const std::string kDockerfile = "Show the raw dockerfile for a specific container";

// The name and label entries each carry a dockerfile child, matching the routes that take a sixth
// word.
shell::Help containersHelp() {
  return {.Command = "containers",
          .FullCommand = "server containers",
          .CommandParams = "server <name> containers",
          .Description = "Show containers for a server",
          .Commands = {
              {.Command = "type",
               .FullCommand = "server containers type",
               .CommandParams = "server <name> containers type <type>",
               .Description = "Show server containers of a specific type "
                              "[infrastructure|integrated|service|www]",
               .LongDescription = "Shows all containers of a specific type."},
              {.Command = "name",
               .FullCommand = "server containers name",
               .CommandParams = "server <name> containers name <name>",
               .Description = "Show a specific container",
               .LongDescription = "Shows a specific container by name.",
               .Commands = {{.Command = "dockerfile",
                             .FullCommand = "server containers name dockerfile",
                             .CommandParams = "server <name> containers name <name> dockerfile",
                             .Description = kDockerfile,
                             .LongDescription = kDockerfile + "."}}},
              {.Command = "label",
               .FullCommand = "server containers label",
               .CommandParams = "server <name> containers label <name>",
               .Description = "Show a specific container",
               .LongDescription = "Shows a specific container by label.",
               .Commands = {{.Command = "dockerfile",
                             .FullCommand = "server containers label dockerfile",
                             .CommandParams = "server <name> containers label <name> dockerfile",
                             .Description = kDockerfile,
                             .LongDescription = kDockerfile + "."}}},
          }};
}

// Has no CommandParams at this level because the bare `rescue` route only shows this help page.
shell::Help rescueHelp() {
  return {.Command = "rescue",
          .FullCommand = "server rescue",
          .Description = "Enable / Disable rescue mode on a VPS",
          .LongDescription = "Enable/Disable rescue mode" + kRescueAction,
          .Commands = {
              {.Command = "enable",
               .FullCommand = "server rescue enable",
               .CommandParams = "server <name> rescue enable",
               .Description = "Enable rescue mode on a VPS",
               .LongDescription = "Enable rescue mode" + kRescueAction},
              {.Command = "disable",
               .FullCommand = "server rescue disable",
               .CommandParams = "server <name> rescue disable",
               .Description = "Disable rescue mode on a VPS",
               .LongDescription = "Disable rescue mode" + kRescueAction},
              {.Command = "password",
               .FullCommand = "server rescue password",
               .CommandParams = "server <name> rescue password",
               .Description = "If the VPS is in rescue mode, this will have the current password",
               .LongDescription = "Retrieves the rescue password out of memory, this will be "
                                  "present while the application is open, if you exit\nthe "
                                  "password will be lost."},
          }};
}

// The user entry documents `ssh user <username>`, which routes to ssh with the username parameter
// bound.
shell::Help sshHelp() {
  return {
      .Command = "ssh",
      .FullCommand = "server ssh",
      .CommandParams = "server <name> ssh",
      .Description = "SSH to the server (as the corvane user)",
      .LongDescription = "SSH into the named server as the corvane user",
      .Commands = {
          {.Command = "known-hosts",
           .FullCommand = "server ssh known-hosts",
           .CommandParams = "server <name> ssh known-hosts",
           .Description = "Clear the known hosts entry for this server",
           .LongDescription = "Clears the ssh known hosts entry for this server. This is the same "
                              "as running `ssh-keyken -R <ip>`"},
          {.Command = "parent",
           .FullCommand = "server ssh parent",
           .CommandParams = "server <name> ssh parent",
           .Description = "SSH to the servers hypervisor",
           .LongDescription = "SSH into the named servers parent (hypervisor).",
           .Commands = {{.Command = "known-hosts",
                         .FullCommand = "server ssh parent known-hosts",
                         .CommandParams = "server <name> ssh parent known-hosts",
                         .Description = "Clear the known hosts entry for this servers parent",
                         .LongDescription =
                             "Clears the ssh known hosts entry for this server';'s parent. This "
                             "is the same as running `ssh-keyken -R <ip>`"}}},
          {.Command = "root",
           .FullCommand = "server ssh root",
           .CommandParams = "server <name> ssh root",
           .Description = "SSH to the server (as the root user)",
           .LongDescription = "SSH into the named server exactly the same as the `server ssh` "
                              "command, However this will login as the root user."},
          {.Command = "user",
           .FullCommand = "server ssh user",
           .CommandParams = "server <name> ssh user <username>",
           .Description = "SSH to the server as a specific user",
           .LongDescription = "SSH into the named server exactly the same as the `server ssh` "
                              "command, However this will login as the specified user."},
      }};
}

// One root entry, `server`, whose children follow the route table; it is wrapped as the single
// command of the returned Help.
shell::Help help() {
  shell::Help serverHelp{
      .Command = "server",
      .FullCommand = "server",
      .Description = "Commands for working with Servers",
      .Commands = {
          {.Command = "boot",
           .FullCommand = "server boot",
           .CommandParams = "server <name> boot",
           .Description = "Boot a server",
           .LongDescription = "Boot" + kVpsAction},
          {.Command = "ip",
           .FullCommand = "server ip",
           .CommandParams = "server <name> ip",
           .Description = "Return the IP address of the server",
           .LongDescription = "Returns the primary IP address for this server. This is designed "
                              "to have no output except for the IP address\nfor scripting "
                              "purposes."},
          {.Command = "reboot",
           .FullCommand = "server reboot",
           .CommandParams = "server <name> reboot",
           .Description = "Reboot a server",
           .LongDescription = "Reboot" + kVpsAction},
          rescueHelp(),
          {.Command = "children",
           .FullCommand = "server children",
           .CommandParams = "server <name> children",
           .Description = "Show children",
           .LongDescription = kChildren},
          containersHelp(),
          {.Command = "parent",
           .FullCommand = "server parent",
           .CommandParams = "server <name> parent",
           .Description = "Show servers parent details",
           .LongDescription =
               "Shows basic information about the servers parent (hypervisor), if it has one.",
           .Commands = {{.Command = "children",
                         .FullCommand = "server parent children",
                         .CommandParams = "server <name> parent children",
                         .Description = "Show servers parent's children",
                         .LongDescription = kChildren}}},
          {.Command = "shutdown",
           .FullCommand = "server shutdown",
           .CommandParams = "server <name> shutdown",
           .Description = "Shutdown a server",
           .LongDescription = "Shutdown" + kVpsAction},
          sshHelp(),
      }};
  return shell::Help{.Commands = {serverHelp}};
}

// Server names from the cached server list.
std::vector<std::string> serverNames(Handler& handler, const Params& words) {
  // Candidates come from the model layer, given the context and the `name` word on the line.
  return models::ServerNameCandidates(handler.context(), shell::word(words, "name"));
}

// The containers of the server on the line, by name or by label.
std::vector<std::string> containerNames(Handler& handler, const Params& words) {
  // Both the server name and the container word are passed, so candidates come from that server's
  // containers.
  return server::ContainerNameCandidates(handler.context(), shell::word(words, "name"),
                                         shell::word(words, "container"));
}
std::vector<std::string> containerLabels(Handler& handler, const Params& words) {
  return server::ContainerLabelCandidates(handler.context(), shell::word(words, "name"),
                                          shell::word(words, "label"));
}

// A fixed list matching the types named in the help text; it does not depend on the server.
std::vector<std::string> containerTypes(Handler&, const Params&) {
  return {"infrastructure", "integrated", "service", "www"};
}

// Any sixth word asks for the compose document; this is the one offered.
std::vector<std::string> dockerfile(Handler&, const Params&) {
  // The route's `<dockerfile>` is a parameter, so any word matches it; completion offers only this
  // one.
  return {"dockerfile"};
}

}  // namespace

// Plain words in a pattern must match, and `<word>` binds a parameter of that name, which is also
// the key in the completers. Several patterns share one function: the `show` forms are aliases,
// and the label and name routes, with or without a sixth word, all reach showContainer, which
// checks which parameters are bound. Bare `server` and `server <name> rescue` only show help
// pages.
ServerHandler::ServerHandler()
    : Helper({.word = "server",
              .routes = {{"server", shell::helpPage({"server"})},
                         {"server <name>", show},
                         {"server <name> show", show},
                         {"server <name> show parent", showParent},
                         {"server <name> show parent children", showParentChildren},
                         {"server <name> show children", showChildren},
                         {"server <name> parent", showParent},
                         {"server <name> parent children", showParentChildren},
                         {"server <name> children", showChildren},
                         {"server <name> containers", showContainers},
                         {"server <name> containers type <type>", showContainers},
                         {"server <name> containers label <label>", showContainer},
                         {"server <name> containers label <label> <dockerfile>", showContainer},
                         {"server <name> containers name <container>", showContainer},
                         {"server <name> containers name <container> <dockerfile>", showContainer},
                         {"server <name> boot", boot},
                         {"server <name> reboot", reboot},
                         {"server <name> shutdown", shutdown},
                         {"server <name> ip", ip},
                         {"server <name> rescue", shell::helpPage({"server", "rescue"})},
                         {"server <name> rescue enable", rescueEnable},
                         {"server <name> rescue disable", rescueDisable},
                         {"server <name> rescue password", rescuePassword},
                         {"server <name> ssh", ssh},
                         {"server <name> ssh parent", sshParent},
                         {"server <name> ssh parent known-hosts", sshParentKnownHosts},
                         {"server <name> ssh known-hosts", sshKnownHosts},
                         {"server <name> ssh user <username>", ssh},
                         // Offered by help and completion: logs in as root.
                         {"server <name> ssh root", sshRoot}},
              .help = help(),
              .completers = {{"name", serverNames},
                             {"container", containerNames},
                             {"label", containerLabels},
                             {"type", containerTypes},
                             {"dockerfile", dockerfile}}}) {}

namespace {

// An error that may carry the API's words, as a terminal may show it.
Error shown(Error error) {
  error.message = output::terminalSafe(error.message);
  return error;
}

// The model of the server named on the line; the failure is reported.
std::optional<server::Server> build(Params& params, Handler& handler) {
  // New can succeed with a model that has no record (hasServer false); only a returned error is
  // reported here.
  auto built = server::Server::New(handler.context(), params["name"]);
  if (!built) {
    shell::renderError(handler, "Server not found", built.error());
    return std::nullopt;
  }
  return std::move(*built);
}

// The model of the server named on the line when it holds its record. Without one (the API
// failed and nothing was cached) the UNAVAILABLE line is shown and nothing is asked for it.
std::optional<server::Server> buildWithRecord(Params& params, Handler& handler) {
  auto built = build(params, handler);
  // A failure from build has been reported already and passes through; only the missing-record
  // case is shown here.
  if (built && !built->hasServer) {
    views::renderServerUnavailable(handler.streams());
    return std::nullopt;
  }
  return built;
}

// The model of the parent of the server named on the line, with its record; failures are
// reported as for the server itself.
std::optional<server::Server> buildParent(Params& params, Handler& handler) {
  auto built = buildWithRecord(params, handler);
  if (!built) return std::nullopt;
  // Only reached with a child that has its record, so the parent lookup starts from a full model.
  auto parent = built->GetParent();
  if (!parent) {
    shell::renderError(handler, "Server not found", parent.error());
    return std::nullopt;
  }
  // A parent that is found but has no record is shown as unavailable, just as buildWithRecord does
  // for the server itself.
  if (!parent->hasServer) {
    views::renderServerUnavailable(handler.streams());
    return std::nullopt;
  }
  return std::move(*parent);
}

// Shows the detail of a built model: its record alone in script mode.
Outcome showDetail(Handler& handler, const server::Server& model) {
  // What to gather beyond the model is decided from the context.
  server::Gather gather = server::gatherFor(handler.context());
  views::ServerDetail detail = server::GatherDetail(model, gather);
  shell::present(handler, detail, views::renderServerDetail, views::renderServerDetailJson);
  // The detail is presented even without a server, so the view can show that; the outcome is then
  // NotFound, or Failed when only part of it could be gathered.
  if (!detail.server) return Outcome::NotFound();
  return detail.incomplete ? Outcome::Failed() : Outcome::Done();
}

Outcome showChildrenOf(Handler& handler, const views::ServerChildren& children) {
  shell::present(handler, children, views::renderServerChildren, views::renderServerChildrenJson);
  // The view is drawn either way; a result without a server becomes NotFound.
  return children.server ? Outcome::Done() : Outcome::NotFound();
}

Outcome show(Params& params, Handler& handler) {
  // Uses build rather than buildWithRecord, because showDetail can present a model that lacks a
  // record.
  auto s = build(params, handler);
  if (!s) return Outcome::NotFound();
  return showDetail(handler, *s);
}

Outcome showParent(Params& params, Handler& handler) {
  auto parent = buildParent(params, handler);
  if (!parent) return Outcome::NotFound();
  return showDetail(handler, *parent);
}

Outcome showParentChildren(Params& params, Handler& handler) {
  auto parent = buildParent(params, handler);
  if (!parent) return Outcome::NotFound();
  return showChildrenOf(handler, server::Children(*parent));
}

Outcome showChildren(Params& params, Handler& handler) {
  // Like show, children are gathered from a model without a record too; showChildrenOf turns a
  // result without a server into NotFound.
  auto s = build(params, handler);
  if (!s) return Outcome::NotFound();
  return showChildrenOf(handler, server::Children(*s));
}

Outcome showContainers(Params& params, Handler& handler) {
  auto s = buildWithRecord(params, handler);
  if (!s) return Outcome::NotFound();
  // Without a `type` word every container is listed; the type word is passed on as typed.
  std::string type = params.count("type") ? params["type"] : "all";
  Result<views::ContainerList> list = s->Container.Collect(type, false);
  if (!list) {
    shell::renderError(handler, "Unable to list containers", shown(list.error()));
    return Outcome::Failed();
  }
  shell::present(handler, *list, views::renderContainerList, views::renderContainerListJson);
  return Outcome::Done();
}

// One stack by name or label; with a sixth word, its compose document as stored.
Outcome showContainer(Params& params, Handler& handler) {
  auto s = buildWithRecord(params, handler);
  if (!s) return Outcome::NotFound();
  // The label and name routes both end here: the label word wins when bound, otherwise the
  // container word is the name, and both go through the same GetDetail.
  std::string name = params.count("label") ? params["label"] : params["container"];
  Result<views::StackDetail> stack = s->Container.GetDetail(name);
  if (!stack) {
    shell::renderError(handler, "Unable to list containers", shown(stack.error()));
    return Outcome::Failed();
  }
  // Bound only on the routes with a sixth word, whatever that word is.
  if (params.count("dockerfile")) {
    shell::present(handler, *stack, views::renderComposeDocument, views::renderComposeDocumentJson);
  } else {
    shell::present(handler, *stack, views::renderStack, views::renderStackJson);
  }
  // A lookup can succeed without a stack; the view is still shown and the outcome is NotFound.
  return stack->stack ? Outcome::Done() : Outcome::NotFound();
}

// What a state change came to: a failed request is reported under `title`; a refusal has
// been shown already.
Outcome changed(Handler& handler, const Result<server::StateChange>& change,
                const std::string& title) {
  if (!change) {
    shell::renderError(handler, title, shown(change.error()));
    // Only the two rescue-state errors count as refusals; any other error is a failure.
    bool refused =
        change.error() == server::ErrAlreadyInRescue || change.error() == server::ErrNotInRescue;
    return refused ? Outcome::Refused() : Outcome::Failed();
  }
  // A call that succeeded can still carry a Refusal, which gives Refused rather than Done.
  return change->Refusal ? Outcome::Refused() : Outcome::Done();
}

// Asks before a state change of the server named on the line ("Are you sure you want to
// reboot server 'web1'"); only "y" goes ahead.
bool confirmed(Params& params, Handler& handler, const std::string& what) {
  // The answer is compared with "y" exactly as Question returns it; anything else declines.
  return handler.Question("n", util::sprintf("Are you sure you want to %s server '%s'", what,
                                             params["name"])) == "y";
}

// Asks before a power action; an answer other than "y" sends nothing.
Outcome powerAction(Params& params, Handler& handler, const char* verb,
                    Result<server::StateChange> (*action)(const server::Server&)) {
  auto s = buildWithRecord(params, handler);
  if (!s) return Outcome::NotFound();
  // Declining is not an error: the outcome is Done with nothing sent.
  if (!confirmed(params, handler, verb)) return Outcome::Done();
  // For verb "reboot" the failure title reads "Unable to reboot server".
  return changed(handler, action(*s), util::sprintf("Unable to %s server", verb));
}

Outcome boot(Params& params, Handler& handler) {
  // The model function is passed as a pointer matching powerAction's action signature.
  return powerAction(params, handler, "boot", server::Boot);
}

Outcome reboot(Params& params, Handler& handler) {
  return powerAction(params, handler, "reboot", server::Reboot);
}

Outcome shutdown(Params& params, Handler& handler) {
  return powerAction(params, handler, "shutdown", server::Shutdown);
}

// The primary address; without a record it comes from the cached server list.
Outcome ip(Params& params, Handler& handler) {
  auto s = build(params, handler);
  if (!s) return Outcome::NotFound();
  // GetPrimaryIP may return an empty address; it is still presented, and the outcome becomes
  // NotFound.
  views::ServerAddress address{s->GetPrimaryIP()};
  // The second renderer is the script-mode form, which prints the address line alone.
  shell::present(handler, address, views::renderServerAddress, views::renderServerAddressLine);
  return address.address.empty() ? Outcome::NotFound() : Outcome::Done();
}

// Rescue mode reboots the server: asked as the power actions are, once the record allows it.
Outcome rescueEnable(Params& params, Handler& handler) {
  const std::string title = "Unable to enable rescue mode";
  auto s = buildWithRecord(params, handler);
  if (!s) return Outcome::NotFound();
  // Checked before asking, so a server in the wrong rescue state is turned away without a
  // question; the error goes through changed, which gives Refused for the two rescue-state errors.
  if (Status allowed = server::CanEnableRescue(*s); !allowed) {
    return changed(handler, allowed.error(), title);
  }
  if (!confirmed(params, handler, "enable rescue mode for")) return Outcome::Done();
  auto change = server::RescueEnable(*s);
  Outcome outcome = changed(handler, change, title);
  // The password is kept only when the outcome is ok and the API returned one; it is stored under
  // the name as typed.
  if (outcome.ok() && !change->Accepted.Password.empty()) {
    server::RememberRescuePassword(handler.context(), params["name"], change->Accepted.Password);
  }
  return outcome;
}

// The password is forgotten only once the API took the change: until then the server may
// still be in rescue mode.
Outcome rescueDisable(Params& params, Handler& handler) {
  const std::string title = "Unable to disable rescue mode";
  auto s = buildWithRecord(params, handler);
  if (!s) return Outcome::NotFound();
  if (Status allowed = server::CanDisableRescue(*s); !allowed) {
    return changed(handler, allowed.error(), title);
  }
  if (!confirmed(params, handler, "disable rescue mode for")) return Outcome::Done();
  Outcome outcome = changed(handler, server::RescueDisable(*s), title);
  // Only an ok outcome forgets the password; a failure or refusal leaves it held.
  if (outcome.ok()) server::ForgetRescuePassword(handler.context(), params["name"]);
  return outcome;
}

// Needs no server: the passwords of this run are held by the name typed.
Outcome rescuePassword(Params& params, Handler& handler) {
  // Held under the typed name, so a password stored when enable ran with "web1" is found only by
  // "web1".
  views::RescuePasswords held = server::RescuePasswords(handler.context(), params["name"]);
  shell::present(handler, held, views::renderRescuePasswords, views::renderRescuePasswordLines);
  return held.entries.empty() ? Outcome::NotFound() : Outcome::Done();
}

// A session to the server as `user`: the SSH program's exit status passes through.
Outcome sshTo(Handler& handler, const server::Server& s, const std::string& user) {
  Result<int> status = server::SSH(s, user, handler.RawMode());
  // The shell's title is set again once the session ends, whatever its result.
  handler.SetTitle();
  if (!status)
    return status.error() == server::ErrNoPrimaryIP ? Outcome::NotFound() : Outcome::Failed();
  return Outcome::Exited(*status);
}

Outcome ssh(Params& params, Handler& handler) {
  auto s = buildWithRecord(params, handler);
  if (!s) return Outcome::NotFound();
  // Without a username word, net::DefaultSSHUser is used.
  return sshTo(handler, *s, params.count("username") ? params["username"] : net::DefaultSSHUser);
}

Outcome sshRoot(Params& params, Handler& handler) {
  // Binding the parameter reuses ssh's path, as if `ssh user root` had been typed.
  params["username"] = "root";
  return ssh(params, handler);
}

Outcome sshParent(Params& params, Handler& handler) {
  auto parent = buildParent(params, handler);
  if (!parent) return Outcome::NotFound();
  // The parent is always logged into as the default user.
  return sshTo(handler, *parent, net::DefaultSSHUser);
}

Outcome sshKnownHosts(Params& params, Handler& handler) {
  auto s = buildWithRecord(params, handler);
  if (!s) return Outcome::NotFound();
  // The result of clearing is not checked; the outcome is Done whenever the model was built.
  server::ClearSSHKnownHosts(*s);
  return Outcome::Done();
}

Outcome sshParentKnownHosts(Params& params, Handler& handler) {
  auto parent = buildParent(params, handler);
  if (!parent) return Outcome::NotFound();
  // As for the server itself: Done whenever the parent was built.
  server::ClearSSHKnownHosts(*parent);
  return Outcome::Done();
}

}  // namespace

}  // namespace cvn::commands
