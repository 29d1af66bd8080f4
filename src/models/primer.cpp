#include "models/primer.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

#include "models/cache_errors.h"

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

  auto first = listServers(session, kPageSize, 1, report);
  if (!first) {
    logLine("Unable to prime cache:  " + first.error().display());
  } else {
    long long totalPages = first->TotalPages;
    report.totalPages = totalPages;
    long long extraPages = std::max(0LL, totalPages - 1);

    // Every page as it came in, under one lock; the list is stored once, after the last.
    std::mutex pagesMu;
    std::vector<Page> pages;
    pages.reserve(static_cast<size_t>(extraPages) + 1);
    pages.push_back(std::move(first->Servers));
    std::atomic<bool> pageFailed{false};

    // At most kMaxInFlight fetchers, each taking the next page until none is left.
    std::atomic<long long> nextPage{2};
    std::vector<std::thread> pool;
    int poolSize = static_cast<int>(std::min<long long>(kMaxInFlight, extraPages));
    for (int i = 0; i < poolSize; ++i) {
      pool.emplace_back([&] {
        for (long long page = nextPage++; page <= totalPages; page = nextPage++) {
          if (stop_.raised()) {
            pageFailed = true;
            break;
          }
          auto chunk = listServers(session, kPageSize, page, report);
          if (chunk) {
            std::lock_guard lock(pagesMu);
            pages.push_back(std::move(chunk->Servers));
          } else {
            pageFailed = true;
            logLine("Unable to fetch chunk:  " + chunk.error().display());
          }
        }
      });
    }
    for (std::thread& t : pool) t.join();

    size_t fetchedServers = 0;
    for (const Page& page : pages) fetchedServers += page.size();
    // When a page failed, or the pages held fewer servers than the API counts (a reply
    // without its page count), servers are missing from the list: nothing is removed as
    // vanished.
    if (!stop_.raised()) {
      bool removeExpired =
          !pageFailed && static_cast<long long>(fetchedServers) >= first->TotalItems;
      double fetched = since(started);
      auto storing = Clock::now();
      (void)cache_.servers().Add(
          environment, pages, removeExpired,
          [this](const cache::ListStoreFailure& failure) { logListStoreFailure(log_, failure); });
      std::lock_guard lock(reportMu_);
      report.fetchSeconds = fetched;
      report.storeSeconds = since(storing);
      report.stores = 1;
      report.stored = fetchedServers;
      report.removedExpired = removeExpired;
    }
  }

  {
    std::lock_guard lock(reportMu_);
    last_ = report;
  }
  wait.done();
}

}  // namespace cvn::models
