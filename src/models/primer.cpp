#include "models/primer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <optional>
#include <vector>

#include "models/cache_errors.h"
#include "output/terminal_safe.h"

namespace cvn::models {

void Primer::logLine(const std::string& text) const {
  if (!stop_.raised()) log_.write(text + "\n");
}

void Primer::Prime(const std::string& environment, util::WaitCounter& wait) {
  wait.wait();
  // The session is made now, on the caller's thread: the pass keeps this environment's URL
  // and key whatever ENV or the configuration become meanwhile.
  api::Context context = api_;
  context.environment = environment;
  std::optional<api::Client> session = api::GetSession(context, "admin");
  session->context.config = nullptr;
  session->context.interrupt = &stop_;

  std::lock_guard lock(threadMu_);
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

void Primer::Release() {
  std::lock_guard lock(threadMu_);
  if (thread_.joinable()) thread_.detach();
}

void Primer::Shutdown() {
  stop_.raise();
  Wait();
}

void Primer::setFetchers(int fetchers) {
  fetchers_ = std::clamp(fetchers, 1, kMaxInFlight);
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
  // A refused or garbled page is as failed as one that never came: taken for an empty page
  // it would have its servers removed from the cache.
  if (result && result->Garbled) {
    result = *result->Garbled;
  } else if (result && !result->Status) {
    result = result->Message.empty() ? Error::Plain("the API refused the server list")
                                     : Error::Plain(result->Message);
  }
  std::lock_guard lock(reportMu_);
  ++report.requests;
  if (!result) {
    ++report.failedPages;
    std::string line = "Unable to prime cache:  " + output::terminalSafe(result.error().display());
    if (report.failure.empty()) report.failure = line;
    logLine(line);
  }
  return result;
}

namespace {

// Decoded pages on their way from the fetchers to the store. A fetcher waits while the queue
// is full, so the pages in memory stay few however long the list.
class PageQueue {
 public:
  using Page = cache::ServerListStore::Page;
  enum class Next { Page, Idle, Done };

  PageQueue(size_t capacity, int producers) : capacity_(capacity), producers_(producers) {}

  // False when the queue was closed: the page is dropped.
  bool push(Page page) {
    std::unique_lock lock(mu_);
    spaceFree_.wait(lock, [&] { return closed_ || pages_.size() < capacity_; });
    if (closed_) return false;
    pages_.push_back(std::move(page));
    pageIn_.notify_one();
    return true;
  }
  void producerDone() {
    std::lock_guard lock(mu_);
    --producers_;
    pageIn_.notify_one();
  }
  // The next page; Idle when none came within `idle`; Done when every producer is done and
  // every page taken.
  Next pop(Page& out, std::chrono::milliseconds idle) {
    std::unique_lock lock(mu_);
    if (!pageIn_.wait_for(lock, idle, [&] { return !pages_.empty() || producers_ == 0; })) {
      return Next::Idle;
    }
    if (pages_.empty()) return Next::Done;
    out = std::move(pages_.front());
    pages_.pop_front();
    spaceFree_.notify_one();
    return Next::Page;
  }
  // Drops what is queued and refuses more: the pass stopped.
  void close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    pages_.clear();
    spaceFree_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable pageIn_, spaceFree_;
  std::deque<Page> pages_;
  size_t capacity_;
  int producers_;
  bool closed_ = false;
};

}  // namespace

Primer::Stored Primer::storeLaterPages(const api::Client& session, long long totalPages,
                                       cache::ServerListWriter& writer, PassReport& report) {
  using Clock = std::chrono::steady_clock;
  Stored stored;
  long long extraPages = std::max(0LL, totalPages - 1);
  int poolSize = static_cast<int>(std::min<long long>(fetchers_.load(), extraPages));
  PageQueue queue(kQueuedPages, poolSize);
  std::atomic<bool> pageFailed{false};
  // Each fetcher takes the next page until none is left.
  std::atomic<long long> nextPage{2};
  std::vector<std::thread> pool;
  for (int i = 0; i < poolSize; ++i) {
    pool.emplace_back([&] {
      for (long long page = nextPage++; page <= totalPages; page = nextPage++) {
        if (stop_.raised()) {
          pageFailed = true;
          break;
        }
        auto chunk = listServers(session, kPageSize, page, report);
        if (!chunk) {
          pageFailed = true;
          logLine("Unable to fetch chunk:  " + output::terminalSafe(chunk.error().display()));
        } else if (!queue.push(std::move(chunk->Servers))) {
          break;
        }
      }
      queue.producerDone();
    });
  }

  // The pages are stored on this thread as they come, each freed once written.
  double writing = 0;
  Page page;
  for (;;) {
    PageQueue::Next next = queue.pop(page, kIdlePause);
    if (stop_.raised() || next == PageQueue::Next::Done) break;
    auto start = Clock::now();
    if (next == PageQueue::Next::Idle) {
      if (writer.holdsDatabase()) {
        writer.pause();
        std::lock_guard lock(reportMu_);
        ++report.pauses;
      }
    } else {
      stored.servers += page.size();
      writer.add(page);
      page = Page();
    }
    writing += std::chrono::duration<double>(Clock::now() - start).count();
  }
  if (stop_.raised()) queue.close();
  for (std::thread& t : pool) t.join();
  stored.complete = !pageFailed;
  std::lock_guard lock(reportMu_);
  report.storeSeconds += writing;
  return stored;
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

  auto first = listServers(session, kPageSize, 1, report);
  if (!first) {
    logLine("Unable to prime cache:  " + output::terminalSafe(first.error().display()));
  } else {
    report.totalPages = first->TotalPages;
    cache::ServerListWriter writer = cache_.servers().writer(
        environment, static_cast<size_t>(std::max(0LL, first->TotalItems)),
        [this](const cache::ListStoreFailure& failure) { logListStoreFailure(log_, failure); });
    auto writing = Clock::now();
    writer.add(first->Servers);
    double firstWrite = since(writing);
    size_t firstServers = first->Servers.size();
    first->Servers = {};
    Stored later = storeLaterPages(session, first->TotalPages, writer, report);
    double fetched = since(started);

    // A stopped pass stores nothing more: what it has not committed is rolled back.
    if (stop_.raised()) {
      writer.abort();
    } else {
      size_t servers = firstServers + later.servers;
      // When a page failed, or the pages held fewer servers than the API counts (a reply
      // without its page count), servers are missing from the list: nothing is removed as
      // vanished.
      bool removeExpired = later.complete && static_cast<long long>(servers) >= first->TotalItems;
      auto finishing = Clock::now();
      std::vector<cache::ListStoreFailure> failures = writer.finish(removeExpired);
      // A database that could not be had stored nothing, or not all: the pass has failed. A
      // damaged file is left for the cache to tell of.
      if (const auto& error = writer.openError(); error && !cache_.damage()) {
        failures.push_back({cache::ListStoreFailure::Step::Insert, *error});
        logListStoreFailure(log_, failures.back());
      }
      std::lock_guard lock(reportMu_);
      report.storeFailures = static_cast<int>(failures.size());
      if (report.failure.empty() && !failures.empty()) {
        report.failure = listStoreFailureLine(failures.front());
      }
      report.fetchSeconds = fetched;
      report.finishSeconds = since(finishing);
      report.storeSeconds += firstWrite + report.finishSeconds;
      report.stores = 1;
      report.stored = servers;
      report.removedExpired = removeExpired && !writer.openError();
    }
  }

  {
    std::lock_guard lock(reportMu_);
    last_ = report;
  }
  wait.done();
}

}  // namespace cvn::models
