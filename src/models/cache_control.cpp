#include "models/cache_control.h"

#include "cache/cache.h"
#include "models/cache_errors.h"
#include "models/primer.h"
#include "util/filesystem.h"

namespace cvn::models {

void StartPriming(Context& context, const std::string& environment) {
  if (context.primer) context.primer->Prime(environment, context.PrimeWait);
}

PrimeEnd PrimeAndWait(Context& context) {
  StartPriming(context, context.environment);
  if (!context.PrimeWait.waitUnless(context.interrupt)) return {PrimeEnd::Kind::Interrupted, ""};
  if (!context.primer) return {};
  // Passes are started on this thread only, and this one has ended: the last is this one.
  PassReport pass = context.primer->lastPass();
  if (!pass.complete()) return {PrimeEnd::Kind::Failed, pass.failure};
  // The stores say nothing when the database cannot be opened: a damaged one is asked after.
  if (context.cache) {
    if (auto damage = context.cache->damage()) {
      return {PrimeEnd::Kind::Failed, damageLine(*damage), false};
    }
  }
  return {};
}

cache::FlushReport FlushCache(Context& context) {
  if (!context.cache) return {};
  return context.cache->Flush(context.environment);
}

std::string CacheDirectory(const Context& context) {
  return cache::getCacheDbPath(context.config.ConfigDir);
}

views::CacheSize FetchCacheSize(const Context& context) {
  std::string directory = CacheDirectory(context);
  return {directory, util::directorySize(directory)};
}

}  // namespace cvn::models
