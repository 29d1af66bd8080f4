#include "models/cache_control.h"

#include "cache/cache.h"
#include "cache/primer.h"

namespace cvn::models {

void StartPriming(Context& context, const std::string& environment) {
  if (context.cache) context.cache->primer().Prime(environment, context.PrimeWait);
}

void PrimeAndWait(Context& context) {
  StartPriming(context, context.environment);
  context.PrimeWait.wait();
}

void FlushCache(Context& context) {
  if (context.cache) context.cache->Flush();
}

std::string CacheDirectory(const Context& context) {
  return cache::getCacheDbPath(context.config.ConfigDir);
}

}  // namespace cvn::models
