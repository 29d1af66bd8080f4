/*
 * Implements the env command group, where each accepted line routes to one of four handlers that
 * switch, list, delete or add an environment. Each handler reads its arguments from Params and
 * leaves the configuration work to the models layer. Progress goes to the log sink, "Error:" lines
 * go to the err sink, and each handler reports an Outcome. Adding is interactive: it explains the
 * fields, reads three validated answers in order, checks them against the configured environments
 * and asks for confirmation before AddEnvironment runs.
 */
#include "commands/env_command.h"

#include "models/environments.h"
#include "output/colours.h"
#include "shell/handler.h"
#include "shell/present.h"
#include "util/format.h"
#include "util/strings.h"
#include "views/environments.h"

namespace cvn::commands {

using shell::Handler;
using shell::Params;
namespace colours = output::colours;

namespace {

// These are declared ahead so that the EnvHandler constructor's route table can name handlers that
// are defined further down the file.
Outcome change(Params& params, Handler& handler);
Outcome list(Params& params, Handler& handler);
Outcome remove(Params& params, Handler& handler);
Outcome add(Params& params, Handler& handler);

// Completer for the <environment> placeholder. It suggests the stage names from the loaded
// configuration and ignores the params.
std::vector<std::string> environments(Handler& handler, const Params&) {
  return handler.context().config.GetStages();
}

// Builds one top-level "env" entry with add, delete and list as children. The help path {"env",
// "delete"} resolves through the child's Command word "delete", not through its variable name.
shell::Help help() {
  shell::Help add{.Command = "add",
                  .FullCommand = "env add",
                  .CommandParams = "env add",
                  .Description = "Add a new environment to the console.",
                  .LongDescription =
                      "Adds a new MyCvn instances to cvn-console. This will prompt you for the "
                      "requiredinformation to add a new\nreseller to MyCvn and then add it to "
                      "the configuration file located at '~/.cvn-console/config.yml'."};
  shell::Help remove{.Command = "delete",
                     .FullCommand = "env delete",
                     .CommandParams = "env delete <environment>",
                     .Description = "Remove and environment from the console.",
                     .LongDescription = "Remove an environment from cvn-console."};
  shell::Help list{.Command = "list",
                   .FullCommand = "env list",
                   .CommandParams = "env list",
                   .Description = "List all configured environments",
                   .LongDescription =
                       "List all configured environments. This will list all environments "
                       "configured in the configuration file\nlocated at "
                       "'~/.cvn-console/config.yml'."};
  return shell::Help{
      .Commands = {
          {.Command = "env",
           .FullCommand = "env",
           .CommandParams = "env <environment>",
           .Description = "Add, Delete and switch between environments production/staging/demo etc",
           .LongDescription =
               "Switch between different environments. You can configure different "
               "environments eg: production, staging, etc in\nthe configuration file, "
               "located at '~/.cvn-console/config.yml'.\n\nThis configuration file has "
               "only one required environment which is the 'production' environment.",
           .Commands = {add, remove, list}}}};
}

}  // namespace

// Bare "env" and "env delete" print help pages instead of running a handler. The placeholder name
// "environment" is both the key that change and remove read from Params and the key of the
// completer.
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

// Anchored patterns for the three answers in add. A name allows lower-case letters, digits, '_'
// and '-', a host also allows '.', and a contact ID allows digits only. For example, "Qa" fails
// the name pattern because of its capital.
const auto kNamePattern = std::make_shared<RE2>("^[a-z0-9_-]+$");
const auto kHostPattern = std::make_shared<RE2>("^[a-z0-9_\\-.]+$");
const auto kContactPattern = std::make_shared<RE2>("^[0-9]+$");

// Writes one newline-terminated line to the log sink, which carries progress text rather than
// errors.
void logLine(Handler& handler, const std::string& text) {
  handler.log().write(text + "\n");
}

// "Error: <text>" where a script hears it too (standard error).
void errorLine(Handler& handler, const std::string& text) {
  handler.err().write("Error: " + text + "\n");
}

// The check runs before anything is printed, so a refused name leaves the log empty. The prompt is
// refreshed whether or not SwitchEnvironment succeeds, and only the returned Status decides
// between Done and Refused.
Outcome change(Params& params, Handler& handler) {
  const std::string name = params["environment"];
  if (Status switchable = models::CheckSwitchable(handler.context(), name); !switchable) {
    errorLine(handler, switchable.error().text());
    return Outcome::Refused();
  }
  handler.log().write(util::sprintf(colours::Yellow + "Switching environment to: " +
                                        colours::Reset + "%s" + colours::Reset + "\n",
                                    name));
  Status switched = models::SwitchEnvironment(handler.context(), name);
  handler.UpdatePrompt();
  return switched ? Outcome::Done() : Outcome::Refused();
}

Outcome list(Params&, Handler& handler) {
  // Both a text renderer and a JSON renderer are passed, and shell::present chooses which one
  // writes the result.
  shell::present(handler, models::ListEnvironments(handler.context()), views::renderEnvironmentList,
                 views::renderEnvironmentListJson);
  return Outcome::Done();
}

// Deletion happens in three stages: check, confirm, delete. A refused check never reaches the
// question, so nothing is asked and nothing is written.
Outcome remove(Params& params, Handler& handler) {
  const std::string name = params["environment"];
  if (Status deletable = models::CheckDeletable(handler.context(), name); !deletable) {
    errorLine(handler, deletable.error().text());
    // A refusal is reported as Refused when the name is configured but cannot be deleted, and as
    // NotFound when the configuration has no such name.
    return handler.context().config.Environments.count(name) ? Outcome::Refused()
                                                             : Outcome::NotFound();
  }
  // The default answer is "n", and any answer that Question returns as "n" aborts with the
  // configuration untouched.
  if (handler.Question("n", "Are you sure you want to delete " + name + "?") == "n") {
    logLine(handler, "Aborting...");
    return Outcome::Refused();
  }
  // A failure after the user has confirmed is reported as Failed rather than Refused.
  if (Status deleted = models::DeleteEnvironment(handler.context(), name); !deleted) {
    errorLine(handler, deleted.error().text());
    return Outcome::Failed();
  }
  return Outcome::Done();
}

void explainAdd(Handler& handler) {
  // The hostname hint lists the configured example hosts joined with ", ", so an empty list leaves
  // the hint with nothing after "eg: ".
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

// Every early exit returns Refused before anything is written. Failed is only possible once
// AddEnvironment has run.
Outcome add(Params&, Handler& handler) {
  explainAdd(handler);
  auto name = handler.ReadValue({"Environment name", kNamePattern,
                                 "Must be lower case with no spaces, a-z, 0-9, _ and -", 17});
  if (!name) {
    errorLine(handler, name.error().text());
    return Outcome::Refused();
  }
  const auto& envs = handler.context().config.Environments;
  // Exact-name duplicate check. The error quotes the existing environment's URL.
  if (auto it = envs.find(name.value()); it != envs.end()) {
    errorLine(handler, "Environment " + it->first + " (" + it->second.URL + ") already exists");
    return Outcome::Refused();
  }
  auto host =
      handler.ReadValue({"Hostname", kHostPattern, "Must value hostname or IP address", 17});
  if (!host) {
    errorLine(handler, host.error().text());
    return Outcome::Refused();
  }
  for (const auto& [existing, env] : envs) {
    if (env.URL.find(host.value()) != std::string::npos) {
      errorLine(handler, "Environment " + existing + " (" + env.URL + ") already exists");
      return Outcome::Refused();
    }
  }
  auto contact = handler.ReadValue({"Contact ID", kContactPattern, "Must be a number", 17});
  if (!contact) {
    // This one has always been printed on standard output.
    handler.out().write("Error: " + contact.error().text() + "\n");
    return Outcome::Refused();
  }
  logLine(handler, "");
  logLine(handler, "");
  logLine(handler, colours::Brown + "Creating new environment " + name.value() + colours::Reset);
  logLine(handler, "");
  logLine(handler, "Preparing to create API key on host " + host.value());
  // The last chance to back out before any remote work starts.
  if (handler.Question("n", "Are you sure you want to create a reseller on " + host.value() +
                                "? [y/n] ") == "n") {
    handler.out().write("Aborting...\n");
    return Outcome::Refused();
  }
  // AddEnvironment fills this out-parameter. If it is non-empty after a failure, a reseller exists
  // remotely without being stored in the configuration.
  std::string reseller;
  if (Status added = models::AddEnvironment(
          handler.context(), {name.value(), host.value(), contact.value()}, &reseller);
      !added) {
    errorLine(handler, added.error().text());
    // The reseller and its key exist on the instance: the operator must finish by hand.
    if (!reseller.empty()) {
      handler.err().write("Reseller " + reseller + " was created on " + host.value() +
                          " but not stored: finish or remove it there by hand\n");
    }
    return Outcome::Failed();
  }
  logLine(handler, "Added environment " + name.value() + " (https://" + host.value() + ")");
  return Outcome::Done();
}

}  // namespace

}  // namespace cvn::commands
