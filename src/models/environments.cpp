#include "models/environments.h"

#include "cache/cache.h"
#include "models/cache_control.h"
#include "models/cache_errors.h"
#include "net/remote_console.h"

namespace cvn::models {

void SwitchEnvironment(Context& context, const std::string& name) {
  context.switchEnvironment(name);
  StartPriming(context, name);
}

void DeleteEnvironment(Context& context, const std::string& name) {
  if (context.cache) models::logDropFailures(context.log, context.cache->DeleteEnvironment(name));
  context.config.Environments.erase(name);
  (void)config::Save(context.config, *context.out);
}

Status AddEnvironment(Context& context, const NewEnvironment& environment) {
  auto key = net::AddEnvironment(context.settings, environment.name, environment.host,
                                 environment.contactId, *context.out);
  if (!key) return key.error();
  context.config.Environments[environment.name] = {"https://" + environment.host, key->APIKey};
  (void)config::Save(context.config, *context.out);
  if (context.cache) {
    logInitializeFailures(context.log, context.cache->Initialize(context.config.GetStages()));
  }
  return Status::Ok();
}

}  // namespace cvn::models
