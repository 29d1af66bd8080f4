#include "commands/env_command.h"

#include <algorithm>

#include "cache/cache.h"
#include "config/config.h"
#include "models/cache_errors.h"
#include "models/primer.h"
#include "net/remote_console.h"
#include "util/format.h"
#include "util/strings.h"

namespace cvn::commands {

using shell::Handler;
using shell::Params;

namespace {

const auto kNamePattern = std::make_shared<RE2>("^[a-z0-9_-]+$");
const auto kHostPattern = std::make_shared<RE2>("^[a-z0-9_\\-.]+$");
const auto kContactPattern = std::make_shared<RE2>("^[0-9]+$");

void logLine(Handler& handler, const std::string& text) {
  handler.log().write(text + "\n");
}

void startPriming(Handler& handler, const std::string& environment) {
  if (auto* primer = handler.primer()) primer->Prime(environment, handler.PrimeWait());
}

}  // namespace

shell::CompletionItem EnvHandler::Completer(Handler& handler) {
  auto stages = [&handler](const std::string&) { return handler.config().GetStages(); };
  return shell::staticItem(
      "env", {shell::staticItem("add"), shell::staticItem("delete", {shell::dynamicItem(stages)}),
              shell::staticItem("list"), shell::dynamicItem(stages)});
}

shell::Help EnvHandler::HelpAll() {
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

void EnvHandler::Run(const std::vector<std::string>& words, Handler& handler) {
  shell::CommandRunner runner;
  runner.Add("env", helpPage({"env"}))
      .Add("env delete", helpPage({"env", "delete"}))
      .Add("env add", [this](Params& p, Handler& h) { add(p, h); })
      .Add("env delete <environment>", [this](Params& p, Handler& h) { remove(p, h); })
      .Add("env list", [this](Params& p, Handler& h) { list(p, h); })
      .Add("env <environment>", [this](Params& p, Handler& h) { change(p, h); })
      .Add("env <environment> <init>", [this](Params& p, Handler& h) { change(p, h); });
  runner.Handle(words, handler);
}

void EnvHandler::change(Params& params, Handler& handler) {
  std::string name = params["environment"];
  bool initialising = params.count("init") > 0;
  if (initialising) {
    std::string current = handler.env().get("ENV");
    if (!current.empty()) name = current;
  }
  handler.env().set("ENV", name);
  if (!initialising) {
    handler.log().write(
        util::sprintf("\033[33mSwitching environment to: \033[0m%s\033[0m\n", name));
    startPriming(handler, name);
  }
  handler.UpdatePrompt();
}

void EnvHandler::list(Params&, Handler& handler) {
  const auto& envs = handler.config().Environments;  // a sorted map: byte order of names
  size_t width = 0;
  for (const auto& [name, env] : envs) width = std::max(width, name.size());
  std::string text = "\033[38;5;202mConfigured Environments:\n\033[0m\n";
  for (const auto& [name, env] : envs) {
    text += util::sprintf("\033[97m%" + std::to_string(width) + "s:\033[0m %s\n", name,
                          "(\033[38;5;130murl: \033[0m" + env.URL + ")");
  }
  text += "\n";
  handler.log().write(text);
}

void EnvHandler::remove(Params& params, Handler& handler) {
  const std::string name = params["environment"];
  if (handler.Question("n", "Are you sure you want to delete " + name + "?") == "n") {
    logLine(handler, "Aborting...");
    return;
  }
  if (auto* cache = handler.cache()) {
    models::logDropFailures(handler.log(), cache->DeleteEnvironment(name));
  }
  handler.config().Environments.erase(name);
  (void)config::Save(handler.config(), handler.out());
}

void EnvHandler::add(Params&, Handler& handler) {
  const auto& settings = handler.settings();
  const std::string examples = util::join(settings.ExampleHosts, ", ");
  for (const char* line :
       {"\033[33mAdd MyCvn Environment\033[0m", "",
        " This command will add a new environment to the configuration file "
        "and create a new API key for it.",
        " Please make sure all the supplied information is correct.", "",
        " The following information is required:", "", "\033[97m   Environment name\033[0m",
        "    This is the name of the environment, eg: production, staging, "
        "dev, etc.",
        "", "\033[97m   Hostname\033[0m"}) {
    logLine(handler, line);
  }
  logLine(handler, "    The hostname of the MyCvn instance, eg: " + examples);
  for (const char* line : {"", "\033[97m   Contact ID\033[0m",
                           "    The contact ID to use for the API key, this is the ID of your "
                           "contact in MyCvn.",
                           ""}) {
    logLine(handler, line);
  }

  auto name = handler.ReadValue({"Environment name", kNamePattern,
                                 "Must be lower case with no spaces, a-z, 0-9, _ and -", 17});
  if (!name) {
    logLine(handler, "Error: " + name.error().text());
    return;
  }
  auto& envs = handler.config().Environments;
  if (auto it = envs.find(name.value()); it != envs.end()) {
    logLine(handler,
            "Error: Environment " + it->first + " (" + it->second.URL + ") already exists");
    return;
  }
  auto host =
      handler.ReadValue({"Hostname", kHostPattern, "Must value hostname or IP address", 17});
  if (!host) {
    logLine(handler, "Error: " + host.error().text());
    return;
  }
  for (const auto& [existing, env] : envs) {
    if (env.URL.find(host.value()) != std::string::npos) {
      logLine(handler, "Error: Environment " + existing + " (" + env.URL + ") already exists");
      return;
    }
  }
  auto contact = handler.ReadValue({"Contact ID", kContactPattern, "Must be a number", 17});
  if (!contact) {
    handler.out().write("Error: " + contact.error().text() + "\n");
    return;
  }
  logLine(handler, "");
  logLine(handler, "");
  logLine(handler, "\033[38;5;130mCreating new environment " + name.value() + "\033[0m");
  logLine(handler, "");
  logLine(handler, "Preparing to create API key on host " + host.value());
  if (handler.Question("n", "Are you sure you want to create a reseller on " + host.value() +
                                "? [y/n] ") == "n") {
    handler.out().write("Aborting...\n");
    return;
  }
  auto key =
      net::AddEnvironment(settings, name.value(), host.value(), contact.value(), handler.out());
  if (!key) {
    logLine(handler, "Error: " + key.error().text());
    return;
  }
  envs[name.value()] = {"https://" + host.value(), key->APIKey};
  (void)config::Save(handler.config(), handler.out());
  if (auto* cache = handler.cache()) {
    models::logInitializeFailures(handler.log(), cache->Initialize(handler.config().GetStages()));
  }
}

}  // namespace cvn::commands
