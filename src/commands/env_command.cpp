#include "commands/env_command.h"

#include <algorithm>

#include "models/environments.h"
#include "output/colours.h"
#include "shell/handler.h"
#include "util/format.h"
#include "util/strings.h"

namespace cvn::commands {

using shell::Handler;
using shell::Params;
namespace colours = output::colours;

namespace {

void change(Params& params, Handler& handler);
void list(Params& params, Handler& handler);
void remove(Params& params, Handler& handler);
void add(Params& params, Handler& handler);

std::vector<std::string> environments(Handler& handler, const Params&) {
  return handler.context().config.GetStages();
}

shell::Help help() {
  shell::Help env;
  env.Command = "env";
  env.FullCommand = "env";
  env.CommandParams = "env <environment>";
  env.Description = "Add, Delete and switch between environments production/staging/demo etc";
  env.LongDescription =
      "Switch between different environments. You can configure different environments eg: "
      "production, staging, etc in\nthe configuration file, located at "
      "'~/.cvn-console/config.yml'.\n\nThis configuration file has only one required environment "
      "which is the 'production' environment.";
  env.Commands = {
      {"add",
       "env add",
       "env add",
       "Add a new environment to the console.",
       "Adds a new MyCvn instances to cvn-console. This will prompt you for the "
       "requiredinformation "
       "to add a new\nreseller to MyCvn and then add it to the configuration file located at "
       "'~/.cvn-console/config.yml'.",
       {}},
      {"delete",
       "env delete",
       "env delete <environment>",
       "Remove and environment from the console.",
       "Remove an environment from cvn-console.",
       {}},
      {"list",
       "env list",
       "env list",
       "List all configured environments",
       "List all configured environments. This will list all environments configured in the "
       "configuration file\nlocated at '~/.cvn-console/config.yml'.",
       {}},
  };
  shell::Help outer;
  outer.Commands = {env};
  return outer;
}

}  // namespace

EnvHandler::EnvHandler()
    : Helper({.word = "env",
              .routes = {{"env", shell::helpPage({"env"})},
                         {"env delete", shell::helpPage({"env", "delete"})},
                         {"env add", add},
                         {"env delete <environment>", remove},
                         {"env list", list},
                         {"env <environment>", change}},
              .help = help(),
              .completers = {{"environment", environments}}}) {}

namespace {

const auto kNamePattern = std::make_shared<RE2>("^[a-z0-9_-]+$");
const auto kHostPattern = std::make_shared<RE2>("^[a-z0-9_\\-.]+$");
const auto kContactPattern = std::make_shared<RE2>("^[0-9]+$");

void logLine(Handler& handler, const std::string& text) {
  handler.log().write(text + "\n");
}

// "Error: <text>" on the console log; the command has failed.
void logError(Handler& handler, const std::string& text) {
  logLine(handler, "Error: " + text);
  handler.context().commandFailed = true;
}

void change(Params& params, Handler& handler) {
  const std::string name = params["environment"];
  handler.log().write(util::sprintf(colours::Yellow + "Switching environment to: " +
                                        colours::Reset + "%s" + colours::Reset + "\n",
                                    name));
  models::SwitchEnvironment(handler.context(), name);
  handler.UpdatePrompt();
}

void list(Params&, Handler& handler) {
  const auto& envs = handler.context().config.Environments;  // sorted: byte order of names
  size_t width = 0;
  for (const auto& [name, env] : envs) width = std::max(width, name.size());
  std::string text = colours::Orange + "Configured Environments:\n" + colours::Reset + "\n";
  for (const auto& [name, env] : envs) {
    text += util::sprintf(
        colours::White + "%" + std::to_string(width) + "s:" + colours::Reset + " %s\n", name,
        "(" + colours::Brown + "url: " + colours::Reset + env.URL + ")");
  }
  text += "\n";
  handler.log().write(text);
}

void remove(Params& params, Handler& handler) {
  const std::string name = params["environment"];
  if (Status deletable = models::CheckDeletable(handler.context(), name); !deletable) {
    logError(handler, deletable.error().text());
    return;
  }
  if (handler.Question("n", "Are you sure you want to delete " + name + "?") == "n") {
    logLine(handler, "Aborting...");
    return;
  }
  if (Status deleted = models::DeleteEnvironment(handler.context(), name); !deleted) {
    logError(handler, deleted.error().text());
  }
}

void explainAdd(Handler& handler) {
  const std::string examples = util::join(handler.context().settings.ExampleHosts, ", ");
  const std::string heading = colours::White + "   ";
  for (const std::string& line :
       {colours::Yellow + "Add MyCvn Environment" + colours::Reset, std::string(),
        std::string(" This command will add a new environment to the configuration file "
                    "and create a new API key for it."),
        std::string(" Please make sure all the supplied information is correct."), std::string(),
        std::string(" The following information is required:"), std::string(),
        heading + "Environment name" + colours::Reset,
        std::string("    This is the name of the environment, eg: production, staging, dev, etc."),
        std::string(), heading + "Hostname" + colours::Reset,
        "    The hostname of the MyCvn instance, eg: " + examples, std::string(),
        heading + "Contact ID" + colours::Reset,
        std::string("    The contact ID to use for the API key, this is the ID of your contact "
                    "in MyCvn."),
        std::string()}) {
    logLine(handler, line);
  }
}

void add(Params&, Handler& handler) {
  explainAdd(handler);
  auto name = handler.ReadValue({"Environment name", kNamePattern,
                                 "Must be lower case with no spaces, a-z, 0-9, _ and -", 17});
  if (!name) {
    logError(handler, name.error().text());
    return;
  }
  const auto& envs = handler.context().config.Environments;
  if (auto it = envs.find(name.value()); it != envs.end()) {
    logError(handler, "Environment " + it->first + " (" + it->second.URL + ") already exists");
    return;
  }
  auto host =
      handler.ReadValue({"Hostname", kHostPattern, "Must value hostname or IP address", 17});
  if (!host) {
    logError(handler, host.error().text());
    return;
  }
  for (const auto& [existing, env] : envs) {
    if (env.URL.find(host.value()) != std::string::npos) {
      logError(handler, "Environment " + existing + " (" + env.URL + ") already exists");
      return;
    }
  }
  auto contact = handler.ReadValue({"Contact ID", kContactPattern, "Must be a number", 17});
  if (!contact) {
    handler.out().write("Error: " + contact.error().text() + "\n");
    handler.context().commandFailed = true;
    return;
  }
  logLine(handler, "");
  logLine(handler, "");
  logLine(handler, colours::Brown + "Creating new environment " + name.value() + colours::Reset);
  logLine(handler, "");
  logLine(handler, "Preparing to create API key on host " + host.value());
  if (handler.Question("n", "Are you sure you want to create a reseller on " + host.value() +
                                "? [y/n] ") == "n") {
    handler.out().write("Aborting...\n");
    return;
  }
  std::string reseller;
  if (Status added = models::AddEnvironment(
          handler.context(), {name.value(), host.value(), contact.value()}, &reseller);
      !added) {
    logError(handler, added.error().text());
    // The reseller and its key exist on the instance: the operator must finish by hand.
    if (!reseller.empty()) {
      logLine(handler, "Reseller " + reseller + " was created on " + host.value() +
                           " but not stored: finish or remove it there by hand");
    }
    return;
  }
  logLine(handler, "Added environment " + name.value() + " (https://" + host.value() + ")");
}

}  // namespace

}  // namespace cvn::commands
