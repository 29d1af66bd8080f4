/*
 * Primes the servers cache for one environment in the background. Prime builds a session on the
 * caller's thread and starts one pass thread. The pass fetches page 1, then shares the remaining
 * pages among fetcher threads that feed a page queue. A collector drains the queue and stores the
 * whole list in one Add call, removing vanished servers only when no page failed. The stop flag
 * ends fetching early and silences logging and storing, and each pass's report lands in last_.
 */
#include "cache/primer.h"

#include <algorithm>
#include <future>

#include "cache/cache.h"
#include "cache/servers_store.h"

namespace cvn::cache {

void Primer::PageQueue::send(std::vector<Entry> page) {
  std::lock_guard lock(mu_);
  pages_.push_back(std::move(page));
  cv_.notify_one();
}

void Primer::PageQueue::close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  cv_.notify_all();
}

std::optional<std::vector<Primer::Entry>> Primer::PageQueue::receive() {
  std::unique_lock lock(mu_);
  // Gives nothing only once closed and drained, so pages sent before close are still delivered.
  cv_.wait(lock, [&] { return closed_ || !pages_.empty(); });
  if (pages_.empty()) return std::nullopt;
  std::vector<Entry> page = std::move(pages_.front());
  pages_.pop_front();
  return page;
}

void Primer::logLine(const std::string& text) const {
  if (!stop_.raised()) cache_.logLine(text);
}

void Primer::Prime(const std::string& environment, util::WaitCounter& wait) {
  // Waits for the caller's counter first; the new pass then registers on it with add and calls
  // done when it ends.
  wait.wait();
  // The session is made now, on the caller's thread: the pass keeps this environment's URL
  // and key whatever ENV or the configuration become meanwhile.
  api::Context context = cache_.apiContext();
  context.environment = environment;
  std::optional<api::Client> session = api::GetSession(context, "admin");
  session->context.config = nullptr;
  session->context.interrupt = &stop_;

  std::lock_guard lock(threadMu_);
  // A previous pass is joined before stop_ is cleared, so a new pass never resets the stop of one
  // still running.
  if (thread_.joinable()) thread_.join();
  stop_.clear();
  wait.add();
  thread_ = std::thread([this, environment, client = std::move(*session), &wait] {
    backgroundPrimeServers(environment, client, wait);
  });
}

void Primer::Wait() {
  std::lock_guard lock(threadMu_);
  if (thread_.joinable()) thread_.join();
}

void Primer::Shutdown() {
  stop_.raise();
  Wait();
}

PassReport Primer::lastPass() const {
  std::lock_guard lock(reportMu_);
  return last_;
}

Result<api::admin::server::ServerPage> Primer::listServers(const api::Client& session, int size,
                                                           long long page, PassReport& report) {
  api::admin::server::ListServersInput input;
  input.Page = page;
  input.PageSize = size;
  auto result = api::admin::server::Servers{session}.ListServers(input);
  // Every fetcher shares one report, so its counters change only under reportMu_.
  std::lock_guard lock(reportMu_);
  ++report.requests;
  if (!result) {
    ++report.failedPages;
    logLine("Unable to prime cache:  " + result.error().display());
  }
  return result;
}

void Primer::backgroundPrimeServers(const std::string& environment, const api::Client& session,
                                    util::WaitCounter& wait) {
  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  auto started = Clock::now();
  PassReport report;
  report.environment = environment;
  PageQueue queue;
  std::atomic<bool> pageFailed{false};
  util::WaitCounter fetchers;
  std::promise<void> stored;

  // The collector: gathers every page, then stores the whole list in one transaction. When a
  // page failed its servers are missing from the list, so nothing is removed as vanished.
  std::vector<Entry> collected;
  std::atomic<bool> storeList{true};
  std::thread collector([&] {
    while (auto page = queue.receive()) {
      collected.insert(collected.end(), std::make_move_iterator(page->begin()),
                       std::make_move_iterator(page->end()));
    }
    if (storeList && !stop_.raised()) {
      // Read after the queue closed, which needs every fetcher done, so pageFailed is final here.
      bool removeExpired = !pageFailed;
      double fetched = since(started);
      auto storing = Clock::now();
      cache_.servers().Add(environment, collected, removeExpired);
      std::lock_guard lock(reportMu_);
      report.fetchSeconds = fetched;
      report.storeSeconds = since(storing);
      report.stores = 1;
      report.stored = collected.size();
      report.removedExpired = removeExpired;
    }
    stored.set_value();
  });

  auto first = listServers(session, kPageSize, 1, report);
  if (!first) {
    logLine("Unable to prime cache:  " + first.error().display());
    // Without page 1 the total is unknown: the collector stores nothing and the cached list keeps
    // its rows.
    storeList = false;
    queue.close();
    collector.join();
  } else {
    long long totalPages = first->TotalPages;
    report.totalPages = totalPages;
    // TotalPages 5 leaves pages 2 to 5; a reported 0 or 1 leaves none, and no fetcher starts.
    long long extraPages = std::max(0LL, totalPages - 1);

    // At most kMaxInFlight fetchers, each taking the next page until none is left; the
    // counter counts the fetchers still at work.
    std::atomic<long long> nextPage{2};
    std::vector<std::thread> pool;
    int poolSize = static_cast<int>(std::min<long long>(kMaxInFlight, extraPages));
    fetchers.add(poolSize);
    for (int i = 0; i < poolSize; ++i) {
      pool.emplace_back([&] {
        // nextPage++ hands each page to one fetcher only; a fetcher stops once the counter passes
        // totalPages.
        for (long long page = nextPage++; page <= totalPages; page = nextPage++) {
          if (stop_.raised()) {
            pageFailed = true;
            break;
          }
          auto chunk = listServers(session, kPageSize, page, report);
          if (chunk) {
            queue.send(std::move(chunk->Servers));
          } else {
            pageFailed = true;
            logLine("Unable to fetch chunk:  " + chunk.error().display());
          }
        }
        fetchers.done();
      });
    }
    // Page 1 is queued after the pool starts, so its servers may follow later pages in the
    // collected list.
    queue.send(std::move(first->Servers));

    std::thread closer([&] {
      fetchers.wait();
      queue.close();
    });
    // Waiting for the store before joining keeps the local queue, report and counters alive until
    // every thread using them has finished.
    stored.get_future().wait();
    closer.join();
    for (std::thread& t : pool) t.join();
    collector.join();
  }

  {
    std::lock_guard lock(reportMu_);
    last_ = report;
  }
  wait.done();
}

}  // namespace cvn::cache
