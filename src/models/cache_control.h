#pragma once
// The cache as the operator drives it: priming the server list, flushing, its size on disk.
#include <string>

#include "cache/cache.h"
#include "models/context.h"
#include "views/cache_size.h"

namespace cvn::models {

// Starts priming the server list of `environment` in the background (PrimeWait counts it).
void StartPriming(Context& context, const std::string& environment);

// How a pass the operator waited for ended.
struct PrimeEnd {
  enum class Kind {
    Complete,     // every page fetched and the whole list stored (or there is no cache)
    Failed,       // a page or the store failed; the failure lines are on the console log
    Interrupted,  // Ctrl-C ended the wait first; the pass goes on
  };
  Kind kind = Kind::Complete;
  // The first failure line of a failed pass.
  std::string failure;
  // Whether that line is on the console log already (the pass logs its own failures).
  bool logged = true;
};
// Primes the current environment's server list and returns when the pass has ended, or when
// the operator's Ctrl-C ends the wait first. A pass over a damaged database stored nothing:
// it has failed.
PrimeEnd PrimeAndWait(Context& context);
// Empties the lookup record and the current environment's tables; a damaged database file is
// set aside first and a fresh one started.
cache::FlushReport FlushCache(Context& context);
// The directory that holds the cache database.
std::string CacheDirectory(const Context& context);
// That directory and the bytes of everything in it.
views::CacheSize FetchCacheSize(const Context& context);

}  // namespace cvn::models
