#pragma once
// Priming: the server list fetched page by page from the admin API in the background and
// stored whole in the `servers` table of the environment the pass was started for. One pass
// runs at a time; PrimeWait counts it so that the program's end can wait for it.
//
// The primer uses the cache it is given: whoever owns the cache owns the primer next to it
// and destroys (or shuts down) the primer first.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "api/admin/server.h"
#include "api/session.h"
#include "cache/cache.h"
#include "cache/server_list_store.h"
#include "output/sink.h"
#include "util/interrupt.h"
#include "util/result.h"
#include "util/wait_counter.h"

namespace cvn::models {

// What a finished pass did (for tests and benchmarks).
struct PassReport {
  std::string environment;
  long long totalPages = 0;     // as page 1 reported it
  int requests = 0;             // page requests made
  int failedPages = 0;          // page requests that failed
  int stores = 0;               // stores of the list (0 or 1)
  size_t stored = 0;            // entries handed to the store
  bool removedExpired = false;  // whether rows missing from the list were removed
  double fetchSeconds = 0;      // from the start until every page was in
  double storeSeconds = 0;      // writing the pages and finishing the store, in all
  double finishSeconds = 0;     // of that, finishing: removal, indexes and the commit
  int pauses = 0;               // times the store let go of the database to wait for pages
  int storeFailures = 0;        // entries or steps the store could not complete
  // The first failure logged ("Unable to prime cache:  ..."); empty when none was.
  std::string failure;

  // Whether the pass fetched every page and stored the whole list.
  bool complete() const { return stores == 1 && failedPages == 0 && storeFailures == 0; }
};

class Primer {
 public:
  static constexpr int kPageSize = 250;
  static constexpr int kMaxInFlight = 8;
  // Page requests in flight by default. On two cores the store, not the fetching, sets the
  // pace: more fetchers only take processor time from it (see bench/bench_cache.cpp). One
  // fetcher measured a little faster still, but then one slow page would hold up the rest.
  static constexpr int kFetchers = 2;
  // Decoded pages waiting for the store at most; the fetchers wait while that many do.
  static constexpr size_t kQueuedPages = 16;
  // The store lets go of the database when no page came for this long, so that a slow page
  // does not keep the console's own cache reads and writes waiting.
  static constexpr std::chrono::milliseconds kIdlePause{250};

  // `api` makes the passes' sessions: the configuration (URL and key by environment name),
  // the back-off state and the console log; its `env` is not used, as a pass names its
  // environment itself. `log` takes the pass's failures.
  Primer(api::Context api, cache::Cache& cache, output::Sink& log)
      : api_(std::move(api)), cache_(cache), log_(log) {}
  ~Primer() { Shutdown(); }
  Primer(const Primer&) = delete;
  Primer& operator=(const Primer&) = delete;

  // Waits until `wait` is zero (a running pass has ended), raises it and starts a pass for
  // `environment` in the background; the pass lowers it when its list is stored (or page 1
  // failed). Every page request of the pass goes to that environment's admin API.
  void Prime(const std::string& environment, util::WaitCounter& wait);
  // Waits for a running pass to end and joins it.
  void Wait();
  // Abandons a running pass (requests in flight stop, nothing more is stored) and joins it.
  void Shutdown();
  // Lets a running pass go on its own (the process is ending without waiting for it).
  void Release();

  PassReport lastPass() const;
  // Page requests in flight at most (1 to kMaxInFlight) for the passes started from now on.
  void setFetchers(int fetchers);

 private:
  using Page = cache::ServerListStore::Page;

  void backgroundPrimeServers(const std::string& environment, const api::Client& session,
                              util::WaitCounter& wait);
  // Fetches pages 2 to the last and stores them with `writer` as they come; the entries
  // stored and whether every page came.
  struct Stored {
    size_t servers = 0;
    bool complete = true;
  };
  Stored storeLaterPages(const api::Client& session, long long totalPages,
                         cache::ServerListWriter& writer, PassReport& report);
  Result<api::admin::server::ServerPage> listServers(const api::Client& session, int size,
                                                     long long page, PassReport& report);
  void logLine(const std::string& text) const;

  api::Context api_;
  cache::Cache& cache_;
  output::Sink& log_;
  std::mutex threadMu_;  // guards thread_
  std::thread thread_;
  util::InterruptFlag stop_;
  std::atomic<int> fetchers_{kFetchers};
  mutable std::mutex reportMu_;
  PassReport last_;
};

}  // namespace cvn::models
