#pragma once
// The cache as the operator drives it: priming the server list, flushing, its size on disk.
#include <cstdint>
#include <string>

#include "models/context.h"

namespace cvn::models {

// Starts priming the server list of `environment` in the background (PrimeWait counts it).
void StartPriming(Context& context, const std::string& environment);
// Primes the current environment's server list and returns when the pass has stored it,
// true, or when the operator's Ctrl-C ends the wait first, false (the pass goes on).
bool PrimeAndWait(Context& context);
// Empties the lookup record and the current environment's tables.
void FlushCache(Context& context);
// The directory that holds the cache database.
std::string CacheDirectory(const Context& context);

}  // namespace cvn::models
