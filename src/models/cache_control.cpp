#include "models/cache_control.h"

#include "cache/cache.h"
#include "models/primer.h"

namespace cvn::models {

void StartPriming(Context& context, const std::string& environment) {
  if (context.primer) context.primer->Prime(environment, context.PrimeWait);
}

bool PrimeAndWait(Context& context) {
  StartPriming(context, context.environment);
  return context.PrimeWait.waitUnless(context.interrupt);
}

void FlushCache(Context& context) {
  if (context.cache) context.cache->Flush(context.environment);
}

std::string CacheDirectory(const Context& context) {
  return cache::getCacheDbPath(context.config.ConfigDir);
}

}  // namespace cvn::models
