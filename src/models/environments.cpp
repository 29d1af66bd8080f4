/*
 * These functions check, switch, list, delete and add API environments held in the Context's
 * configuration map. Each mutating call runs its matching check first. Delete and add write
 * through config::updateConfig, whose callback checks again against the configuration being
 * updated, so a change made meanwhile by another console is respected. Cache tables are dropped
 * after a successful delete and initialized after a successful add, and cache failures are only
 * logged.
 */
#include "models/environments.h"

#include "cache/cache.h"
#include "models/cache_control.h"
#include "models/cache_errors.h"
#include "net/remote_console.h"
#include "util/strings.h"

namespace cvn::models {

namespace {

// Switching and deleting share this wording for a name missing from the configuration.
Error noSuchEnvironment(const std::string& name) {
  return Error::Plain("Environment " + name + " does not exist");
}

}  // namespace

Status CheckSwitchable(const Context& context, const std::string& name) {
  if (!context.config.Environments.count(name)) return noSuchEnvironment(name);
  return Status::Ok();
}

// The check comes before the switch, so a refused name leaves the current environment as it was.
// Priming starts only after the switch.
Status SwitchEnvironment(Context& context, const std::string& name) {
  if (Status switchable = CheckSwitchable(context, name); !switchable) return switchable;
  context.switchEnvironment(name);
  StartPriming(context, name);
  return Status::Ok();
}

Status CheckCurrentEnvironment(const Context& context) {
  if (context.config.Environments.count(context.environment)) return Status::Ok();
  // util::quote escapes control characters, as the tests show for ESC (written \x1b).
  return Error::Plain("environment " + util::quote(context.environment) +
                      " is not in the configuration");
}

// The map's own iteration order gives the list order, and only the exact current name is marked.
views::EnvironmentList ListEnvironments(const Context& context) {
  views::EnvironmentList list;
  // The configuration keeps them sorted: byte order of names.
  for (const auto& [name, env] : context.config.Environments) {
    list.environments.push_back({name, env.URL, name == context.environment});
  }
  return list;
}

// The checks run in a fixed order, so an unknown name always gets "does not exist" and production
// is refused even while it is current.
Status CheckDeletable(const Context& context, const std::string& name) {
  if (!context.config.Environments.count(name)) return noSuchEnvironment(name);
  if (name == "production") {
    return Error::Plain("Environment production is required and cannot be deleted");
  }
  if (name == context.environment) {
    return Error::Plain("Environment " + name +
                        " is the current environment, switch to another one first");
  }
  return Status::Ok();
}

Status DeleteEnvironment(Context& context, const std::string& name) {
  if (Status deletable = CheckDeletable(context, name); !deletable) return deletable;
  // If the callback returns an error, the update reports that error and DeleteEnvironment returns
  // it.
  Status updated = config::updateConfig(context.config, *context.out, [&](config::Config& c) {
    // Another console may have deleted it meanwhile.
    if (!c.Environments.erase(name)) return Status(noSuchEnvironment(name));
    return Status::Ok();
  });
  if (!updated) return updated;
  // Cache tables are dropped only once the save has succeeded. A failed drop is logged, and the
  // delete still counts as done.
  if (context.cache) models::logDropFailures(context.log, context.cache->DeleteEnvironment(name));
  return Status::Ok();
}

Status AddEnvironment(Context& context, const NewEnvironment& environment,
                      std::string* createdReseller) {
  std::string reseller;
  context.showHeldBack();
  // The remote call can fill reseller even when it fails, so the id of a reseller created on the
  // instance can still be passed on.
  auto key = net::AddEnvironment(context.settings, environment.name, environment.host,
                                 environment.contactId, *context.out, nullptr, &reseller);
  if (!key) {
    if (createdReseller) *createdReseller = reseller;
    return key.error();
  }
  const config::EnvironmentConfig added{"https://" + environment.host, key->APIKey};
  Status updated = config::updateConfig(
      context.config, *context.out,
      [&](config::Config& c) {
        // Another console may have added the name meanwhile: its key is not replaced.
        if (auto it = c.Environments.find(environment.name); it != c.Environments.end()) {
          return Status(Error::Plain("Environment " + environment.name + " (" + it->second.URL +
                                     ") already exists"));
        }
        c.Environments[environment.name] = added;
        return Status::Ok();
      },
      config::Access::Private);
  // The key and the reseller already exist remotely at this point, so the reseller id from the key
  // is reported when the save fails.
  if (!updated) {
    if (createdReseller) *createdReseller = key->ResellerID;
    return updated;
  }
  if (context.cache) {
    logInitializeFailures(context.log, context.cache->Initialize(context.config.GetStages()));
  }
  return Status::Ok();
}

}  // namespace cvn::models
