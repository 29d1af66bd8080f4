#include "commands/server_command.h"

#include "models/server.h"
#include "models/server_actions.h"
#include "models/server_children.h"
#include "models/server_names.h"
#include "models/server_view.h"
#include "output/colours.h"
#include "shell/handler.h"
#include "util/format.h"
#include "util/strings.h"

namespace cvn::commands {

using shell::Handler;
using shell::Params;
using shell::staticItem;
namespace colours = output::colours;
namespace server = models::server;

namespace {

void show(Params& params, Handler& handler);
void showParent(Params& params, Handler& handler);
void showParentChildren(Params& params, Handler& handler);
void showChildren(Params& params, Handler& handler);
void showContainers(Params& params, Handler& handler);
void boot(Params& params, Handler& handler);
void reboot(Params& params, Handler& handler);
void shutdown(Params& params, Handler& handler);
void ip(Params& params, Handler& handler);
void rescueEnable(Params& params, Handler& handler);
void rescueDisable(Params& params, Handler& handler);
void rescuePassword(Params& params, Handler& handler);
void ssh(Params& params, Handler& handler);
void sshRoot(Params& params, Handler& handler);
void sshParent(Params& params, Handler& handler);
void sshParentKnownHosts(Params& params, Handler& handler);
void sshKnownHosts(Params& params, Handler& handler);

const std::string kVpsAction =
    " a VPS, This will work on all VPS based servers (except maybe linode). After confirming you "
    "want to\nproceed, the API request is sent to the API, and then the job is tracked till "
    "completion, updating after each check.";
const std::string kRescueAction =
    " on a VPS, This will work on all VPS based servers (except linode). After confirming\nyou "
    "want to proceed, the API request is sent to the API, and then the job is tracked till "
    "completion, updating after each check.";
const std::string kChildren =
    "Shows a hypervisor's children. If the server is a Hypervisor, this command will show all "
    "the children\nrunning on that node.";

shell::Help entry(std::string command, std::string full, std::string usage, std::string description,
                  std::string longDescription, std::vector<shell::Help> commands = {}) {
  return {std::move(command),         std::move(full),    std::move(usage), std::move(description),
          std::move(longDescription), std::move(commands)};
}

shell::Help help() {
  shell::Help dockerfile =
      entry("dockerfile", "", "", "Show the raw dockerfile for a specific container",
            "Show the raw dockerfile for a specific container.");
  shell::Help byName = dockerfile;
  byName.FullCommand = "server containers name dockerfile";
  byName.CommandParams = "server <name> containers name <name> dockerfile";
  shell::Help byLabel = dockerfile;
  byLabel.FullCommand = "server containers label dockerfile";
  byLabel.CommandParams = "server <name> containers label <name> dockerfile";
  shell::Help serverHelp = entry(
      "server", "server", "", "Commands for working with Servers", "",
      {entry("boot", "server boot", "server <name> boot", "Boot a server", "Boot" + kVpsAction),
       entry("ip", "server ip", "server <name> ip", "Return the IP address of the server",
             "Returns the primary IP address for this server. This is designed to have no output "
             "except for the IP address\nfor scripting purposes."),
       entry("reboot", "server reboot", "server <name> reboot", "Reboot a server",
             "Reboot" + kVpsAction),
       entry("rescue", "server rescue", "", "Enable / Disable rescue mode on a VPS",
             "Enable/Disable rescue mode" + kRescueAction,
             {entry("enable", "server rescue enable", "server <name> rescue enable",
                    "Enable rescue mode on a VPS", "Enable rescue mode" + kRescueAction),
              entry("disable", "server rescue disable", "server <name> rescue disable",
                    "Disable rescue mode on a VPS", "Disable rescue mode" + kRescueAction),
              entry("password", "server rescue password", "server <name> rescue password",
                    "If the VPS is in rescue mode, this will have the current password",
                    "Retrieves the rescue password out of memory, this will be present while the "
                    "application is open, if you exit\nthe password will be lost.")}),
       entry("children", "server children", "server <name> children", "Show children", kChildren),
       entry(
           "containers", "server containers", "server <name> containers",
           "Show containers for a server", "",
           {entry("type", "server containers type", "server <name> containers type <type>",
                  "Show server containers of a specific type "
                  "[infrastructure|integrated|service|www]",
                  "Shows all containers of a specific type."),
            entry("name", "server containers name", "server <name> containers name <name>",
                  "Show a specific container", "Shows a specific container by name.", {byName}),
            entry("label", "server containers label", "server <name> containers label <name>",
                  "Show a specific container", "Shows a specific container by label.", {byLabel})}),
       entry("parent", "server parent", "server <name> parent", "Show servers parent details",
             "Shows basic information about the servers parent (hypervisor), if it has one.",
             {entry("children", "server parent children", "server <name> parent children",
                    "Show servers parent's children", kChildren)}),
       entry("shutdown", "server shutdown", "server <name> shutdown", "Shutdown a server",
             "Shutdown" + kVpsAction),
       entry("ssh", "server ssh", "server <name> ssh", "SSH to the server (as the corvane user)",
             "SSH into the named server as the corvane user",
             {entry("known-hosts", "server ssh known-hosts", "server <name> ssh known-hosts",
                    "Clear the known hosts entry for this server",
                    "Clears the ssh known hosts entry for this server. This is the same as "
                    "running `ssh-keyken -R <ip>`"),
              entry("parent", "server ssh parent", "server <name> ssh parent",
                    "SSH to the servers hypervisor",
                    "SSH into the named servers parent (hypervisor).",
                    {entry("known-hosts", "server ssh parent known-hosts",
                           "server <name> ssh parent known-hosts",
                           "Clear the known hosts entry for this servers parent",
                           "Clears the ssh known hosts entry for this server';'s parent. This is "
                           "the same as running `ssh-keyken -R <ip>`")}),
              entry("root", "server ssh root", "server <name> ssh root",
                    "SSH to the server (as the root user)",
                    "SSH into the named server exactly the same as the `server ssh` command, "
                    "However this will login as the root user."),
              entry("user", "server ssh user", "server <name> ssh user <username>",
                    "SSH to the server as a specific user",
                    "SSH into the named server exactly the same as the `server ssh` command, "
                    "However this will login as the specified user.")})});
  return shell::Help{.Commands = {serverHelp}};
}

// The words after a server name, in the order the operator is offered them.
shell::CompletionItem completion(Handler& handler) {
  auto words = [](std::vector<std::string> names) {
    std::vector<shell::CompletionItem> items;
    for (std::string& name : names) items.push_back(staticItem(std::move(name)));
    return items;
  };
  auto containers = [&handler](bool byLabel) {
    return shell::dynamicItem(
        [&handler, byLabel](const std::string& line) {
          return byLabel ? models::server::ContainerLabelCandidates(handler.context(), line)
                         : models::server::ContainerNameCandidates(handler.context(), line);
        },
        {staticItem("dockerfile")});
  };
  std::vector<shell::CompletionItem> actions = words({"boot", "ip", "reboot", "children"});
  actions.push_back(
      staticItem("containers",
                 {staticItem("name", {containers(false)}), staticItem("label", {containers(true)}),
                  staticItem("type", words({"infrastructure", "integrated", "service", "www"}))}));
  actions.push_back(staticItem("parent", {staticItem("children")}));
  actions.push_back(staticItem("rescue", words({"enable", "disable", "password"})));
  actions.push_back(
      staticItem("show", {staticItem("children"), staticItem("parent", {staticItem("children")})}));
  actions.push_back(staticItem("shutdown"));
  actions.push_back(staticItem(
      "ssh", {staticItem("known-hosts"), staticItem("parent", {staticItem("known-hosts")}),
              staticItem("user"), staticItem("root")}));
  return staticItem("server", {shell::dynamicItem(
                                  [&handler](const std::string& line) {
                                    std::vector<std::string> words = util::split(line, ' ');
                                    return models::ServerNameCandidates(
                                        handler.context(), words.size() > 1 ? words[1] : "");
                                  },
                                  std::move(actions))});
}

}  // namespace

ServerHandler::ServerHandler()
    : Helper(
          {.word = "server",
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
                      {"server <name> containers label <container>", showContainers},
                      {"server <name> containers label <container> <dockerfile>", showContainers},
                      {"server <name> containers name <container>", showContainers},
                      {"server <name> containers name <container> <dockerfile>", showContainers},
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
           .completion = completion}) {}

namespace {

// The model of the server named on the line; the failure is reported.
std::optional<server::Server> build(Params& params, Handler& handler) {
  auto built = server::Server::New(handler.context(), params["name"]);
  if (!built) {
    shell::renderError(handler, "Server not found", built.error());
    return std::nullopt;
  }
  return std::move(*built);
}

std::optional<server::Server> buildParent(Params& params, Handler& handler) {
  auto built = build(params, handler);
  if (!built) return std::nullopt;
  auto parent = built->GetParent();
  if (!parent) {
    shell::renderError(handler, "Server not found", parent.error());
    return std::nullopt;
  }
  return std::move(*parent);
}

bool script(Handler& handler) {
  return handler.context().script;
}

void show(Params& params, Handler& handler) {
  if (auto s = build(params, handler)) server::Render(*s, script(handler));
}

void showParent(Params& params, Handler& handler) {
  if (auto parent = buildParent(params, handler)) server::Render(*parent, script(handler));
}

void showParentChildren(Params& params, Handler& handler) {
  if (auto parent = buildParent(params, handler)) server::RenderChildren(*parent, script(handler));
}

void showChildren(Params& params, Handler& handler) {
  if (auto s = build(params, handler)) server::RenderChildren(*s, script(handler));
}

void showContainers(Params& params, Handler& handler) {
  auto s = build(params, handler);
  if (!s) return;
  if (params.count("container")) {
    s->Container.Render(script(handler), params["container"], params.count("dockerfile") > 0);
  } else {
    s->Container.RenderAll(script(handler), params.count("type") ? params["type"] : "all");
  }
}

// Asks before a power action; only "y" goes ahead.
void powerAction(Params& params, Handler& handler, const char* verb,
                 void (*action)(const server::Server&)) {
  auto s = build(params, handler);
  if (!s) return;
  if (handler.Question("n", util::sprintf("Are you sure you want to %s server '%s'", verb,
                                          params["name"])) == "y") {
    action(*s);
  }
}

void boot(Params& params, Handler& handler) {
  powerAction(params, handler, "boot", server::Boot);
}

void reboot(Params& params, Handler& handler) {
  powerAction(params, handler, "reboot", server::Reboot);
}

void shutdown(Params& params, Handler& handler) {
  powerAction(params, handler, "shutdown", server::Shutdown);
}

void ip(Params& params, Handler& handler) {
  auto s = build(params, handler);
  if (!s) return;
  if (script(handler)) {
    handler.out().write(s->GetPrimaryIP() + "\n");
  } else {
    handler.log().write(colours::Orange + "IP: " + colours::Reset + s->GetPrimaryIP() + "\n");
  }
}

void rescueEnable(Params& params, Handler& handler) {
  auto s = build(params, handler);
  if (!s) return;
  auto password = server::RescueEnable(*s);
  if (!password) {
    shell::renderError(handler, "Unable to enable rescue mode", password.error());
    return;
  }
  if (!password->empty())
    server::RememberRescuePassword(handler.context(), params["name"], *password);
}

void rescueDisable(Params& params, Handler& handler) {
  auto s = build(params, handler);
  if (!s) return;
  if (Status disabled = server::RescueDisable(*s); !disabled) {
    shell::renderError(handler, "Unable to disable rescue mode", disabled.error());
    return;
  }
  server::ForgetRescuePassword(handler.context(), params["name"]);
}

void rescuePassword(Params& params, Handler& handler) {
  server::RenderRescuePassword(handler.context(), params["name"]);
}

void ssh(Params& params, Handler& handler) {
  auto s = build(params, handler);
  if (!s) return;
  std::string user = params.count("username") ? params["username"] : net::DefaultSSHUser;
  server::SSH(*s, user, handler.RawMode());
  handler.SetTitle();
}

void sshRoot(Params& params, Handler& handler) {
  params["username"] = "root";
  ssh(params, handler);
}

void sshParent(Params& params, Handler& handler) {
  auto parent = buildParent(params, handler);
  if (!parent) return;
  server::SSH(*parent, net::DefaultSSHUser, handler.RawMode());
  handler.SetTitle();
}

void sshKnownHosts(Params& params, Handler& handler) {
  if (auto s = build(params, handler)) server::ClearSSHKnownHosts(*s);
}

void sshParentKnownHosts(Params& params, Handler& handler) {
  if (auto parent = buildParent(params, handler)) server::ClearSSHKnownHosts(*parent);
}

}  // namespace

}  // namespace cvn::commands
