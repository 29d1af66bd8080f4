// The cache's hot paths at two fleet sizes, 100,000 and 1,000,000 servers:
//   - Find over the fleet for a two-letter prefix, the names one Tab asks for (FindNames,
//     at most 101), and FindByParent of a hypervisor with 500 children, each including the
//     open and close of the database under the lock (goals: median under 1 ms, 1 ms and 2 ms);
//   - storing the whole list in one transaction, into an empty table and over a full one;
//   - decoding the pages of the list, straight into entries and through a document;
//   - priming against build/cvn-sandbox --servers N (N / 250 pages): at 100,000 with 1, 2, 4
//     and 8 page requests in flight; then paired runs of one curl process fetching the same
//     pages, a first pass into an empty table (goal: within 2 times curl's wall time) and a
//     second over the full table (goal: no slower than the first); then a pass that removes
//     1,000 rows;
//   - `SCRIPT=1 cvn-console cache refresh` as a child process: wall time and peak resident
//     memory, into an empty cache and over a full one.
// At the end, how the two sizes compare: peak memory at 1,000,000 under 64 MiB and at most
// 10 MiB above the figure at 100,000; priming 1,000,000 at most 10.5 times priming 100,000.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/admin/server.h"
#include "api/admin/server_list_decoder.h"
#include "api/record.h"
#include "api/session.h"
#include "api/state.h"
#include "bench_support.h"
#include "cache/cache.h"
#include "cache/server_list_store.h"
#include "config/config.h"
#include "e2e/harness.h"
#include "models/primer.h"
#include "output/sink.h"
#include "server_list.h"
#include "util/temp_dir.h"
#include "util/wait_counter.h"

using bench::Clock;
using bench::curlSeconds;
using bench::median;
using bench::seconds;
using Entry = bench::ServerEntry;
using cvn::util::TempDir;

namespace {

constexpr int kChildren = 500;
constexpr int kRuns = 300;
const char* kKey = "bench-key";

template <typename F>
double medianMs(F&& f) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    auto start = Clock::now();
    f();
    times.push_back(seconds(Clock::now() - start) * 1e3);
  }
  return median(times);
}

int benchStores(int servers) {
  TempDir dir("cvn-bench");
  cvn::cache::Cache cache({dir.path()});
  auto initialized = cache.Initialize({"bench"});
  if (!initialized || !initialized->empty()) {
    std::fprintf(stderr, "cannot initialise the cache in %s\n", dir.path().c_str());
    return 1;
  }
  {
    std::vector<Entry> list = bench::serverList(servers, kChildren);
    auto start = Clock::now();
    auto stored = cache.servers().Add("bench", list);
    double empty = seconds(Clock::now() - start);
    start = Clock::now();
    auto again = cache.servers().Add("bench", list);
    double full = seconds(Clock::now() - start);
    if (!stored.empty() || !again.empty()) {
      auto& first = stored.empty() ? again : stored;
      std::fprintf(stderr, "store failed: %s\n", first.front().error.text().c_str());
      return 1;
    }
    std::printf(
        "servers.Add of %d servers in one transaction: %.3f s into an empty table, "
        "%.3f s replacing every row\n",
        servers, empty, full);
  }

  size_t found = cache.servers().Find("bench", "qz").value.size();
  double find = medianMs([&] { (void)cache.servers().Find("bench", "qz"); });
  std::printf(
      "servers.Find(\"qz\") over %d rows (%zu found), open and close included: "
      "median %.3f ms (goal < 1 ms)%s\n",
      servers, found, find, find < 1.0 ? "" : "  ABOVE GOAL");

  // What one Tab after "server " asks: at most one name more than it may offer.
  for (const char* prefix : {"qz", "qz12", "a"}) {
    size_t names = cache.servers().FindNames("bench", prefix, 101).size();
    double tab = medianMs([&] { (void)cache.servers().FindNames("bench", prefix, 101); });
    std::printf(
        "servers.FindNames(\"%s\", 101) over %d rows (%zu found), one Tab's lookup: "
        "median %.3f ms (goal < 1 ms)%s\n",
        prefix, servers, names, tab, tab < 1.0 ? "" : "  ABOVE GOAL");
  }

  size_t children = cache.servers().FindByParent("bench", "hv-bench").value.size();
  double byParent = medianMs([&] { (void)cache.servers().FindByParent("bench", "hv-bench"); });
  std::printf(
      "servers.FindByParent with %zu children over %d rows, open and close included: "
      "median %.3f ms (goal < 2 ms)%s\n",
      children, servers, byParent, byParent < 2.0 ? "" : "  ABOVE GOAL");
  return found > 0 && children == kChildren ? 0 : 1;
}

// One page of the list decoded `pages` times: straight into the entries, and through a
// document as before, for the parse's share of a pass.
void benchDecoding(const std::string& body, long long pages) {
  using namespace cvn::api;
  auto time = [&](auto&& decodeOnce) {
    std::vector<double> runs;
    for (int r = 0; r < 3; ++r) {
      auto start = Clock::now();
      for (long long i = 0; i < pages; ++i) decodeOnce();
      runs.push_back(seconds(Clock::now() - start));
    }
    return median(runs);
  };
  size_t entries = 0;
  double streaming =
      time([&] { entries = admin::server::decodeServerPage(body).page.Servers.size(); });
  double document = time([&] {
    admin::server::ListServersBaseResponse envelope;
    std::vector<admin::server::ListServersResponse> list;
    if (auto raw = parseJson(body)) (void)decodeShared(*raw, envelope);
    (void)decode(envelope.Return.Data, list);
    entries = list.size();
  });
  std::printf(
      "decoding %lld pages of %zu servers (%.1f MB): straight into the entries %.3f s, "
      "through a document %.3f s (%.1f times)\n",
      pages, entries, static_cast<double>(body.size()) * static_cast<double>(pages) / 1e6,
      streaming, document, document / streaming);
}

// `SCRIPT=1 cvn-console cache refresh` in `home`: its wall time and peak resident memory.
bench::ProcessRun cacheRefresh(const cvn::e2e::TempHome& home) {
  std::vector<std::string> env = cvn::e2e::childEnvironment(home.path(), {{"SCRIPT", "1"}});
  std::string bin = cvn::e2e::consoleBinary();
  return bench::runProcess(bin, {bin, "cache", "refresh"}, &env);
}

// What one fleet size came to, for comparing the two.
struct Priming {
  bool ran = false;
  double firstPass = 0;  // median seconds of a first pass in this process
  double peakMiB = 0;    // the console's peak resident memory over its refreshes
};

int benchPriming(int servers, Priming& figures) {
  const bool large = servers > 100000;
  bench::SandboxProcess sandbox;
  if (!sandbox.start(CVN_SANDBOX_BIN, {"--api-key", kKey, "--servers", std::to_string(servers)})) {
    std::printf("priming: skipped (%s not built)\n", CVN_SANDBOX_BIN);
    return 0;
  }
  TempDir dir("cvn-bench");
  cvn::config::Config config;
  config.Environments["bench"] = {sandbox.url, kKey};
  cvn::api::State state;
  cvn::output::StringSink log;
  cvn::api::Context context;
  context.config = &config;
  context.environment = "bench";
  context.state = &state;
  context.notice = [&log](std::string_view line) { log.write(std::string(line) + "\n"); };
  cvn::cache::Cache cache({dir.path()});
  if (!cache.Initialize({"bench"})) return 1;
  cvn::models::Primer primer(context, cache, log);
  cvn::util::WaitCounter wait;

  auto prime = [&] {
    auto start = Clock::now();
    primer.Prime("bench", wait);
    wait.wait();
    return seconds(Clock::now() - start);
  };
  auto firstPass = [&] {
    (void)cache.servers().Flush("bench");
    return prime();
  };
  (void)firstPass();
  cvn::models::PassReport pass = primer.lastPass();
  if (pass.stored != static_cast<size_t>(servers) || !log.str().empty()) {
    std::fprintf(stderr, "priming stored %zu servers; log: %s\n", pass.stored, log.str().c_str());
    return 1;
  }

  auto session = *cvn::api::GetSession(context, "admin");
  std::vector<std::string> urls;
  std::string pageOne;
  for (long long page = 1; page <= pass.totalPages; ++page) {
    cvn::api::admin::server::ListServersInput input;
    input.SortDir = "asc";
    input.SortBy = "name";
    input.Page = page;
    input.PageSize = cvn::models::Primer::kPageSize;
    urls.push_back(session.url + "/" + session.version + "/server/list_servers.json?" +
                   session.queryString(input));
    if (page == 1) pageOne = session.Query("server/list_servers.json", input).value();
  }
  benchDecoding(pageOne, pass.totalPages);

  // Page requests in flight: the first pass with each count, the counts taking turns (at the
  // smaller size only: how the counts compare does not change with the fleet).
  const int kRounds = large ? 0 : 3;
  const std::vector<int> counts = {1, 2, 4, 8};
  std::vector<std::vector<double>> byCount(counts.size());
  for (int round = 0; round < kRounds; ++round) {
    for (size_t i = 0; i < counts.size(); ++i) {
      primer.setFetchers(counts[i]);
      byCount[i].push_back(firstPass());
    }
  }
  if (kRounds > 0) {
    std::printf("first pass by page requests in flight (median of %d):", kRounds);
    for (size_t i = 0; i < counts.size(); ++i) {
      std::printf(" %d: %.3f s%s", counts[i], median(byCount[i]),
                  counts[i] == cvn::models::Primer::kFetchers ? " (default)" : "");
    }
    std::printf("\n");
  }
  primer.setFetchers(cvn::models::Primer::kFetchers);

  // Paired runs: curl, a first pass into an empty table, a second over the full one.
  const int kPairs = large ? 3 : 5;
  std::vector<double> curlRuns, firstRuns, againRuns, toCurl, toFirst, stores, finishes,
      againStores;
  int pauses = 0;
  for (int i = 0; i < kPairs; ++i) {
    double curl = curlSeconds(urls);
    if (curl <= 0) {
      std::fprintf(stderr, "curl failed\n");
      return 1;
    }
    double first = firstPass();
    stores.push_back(primer.lastPass().storeSeconds);
    finishes.push_back(primer.lastPass().finishSeconds);
    pauses += primer.lastPass().pauses;
    double again = prime();
    againStores.push_back(primer.lastPass().storeSeconds);
    curlRuns.push_back(curl);
    firstRuns.push_back(first);
    againRuns.push_back(again);
    toCurl.push_back(first / curl);
    toFirst.push_back(again / first);
  }
  double ratio = median(toCurl);
  std::printf(
      "priming %d servers (%lld pages) from cvn-sandbox, median of %d paired runs: console "
      "%.3f s (store %.3f s of which %.3f s finishing: removal, indexes, commit; %d pauses in "
      "all), one curl process %.3f s, ratio %.2f (goal <= 2.00)%s\n",
      servers, pass.totalPages, kPairs, median(firstRuns), median(stores), median(finishes), pauses,
      median(curlRuns), ratio, ratio <= 2.0 ? "" : "  ABOVE GOAL");
  figures.firstPass = median(firstRuns);
  double again = median(toFirst);
  std::printf(
      "re-priming a full cache: %.3f s (store %.3f s), %.2f times the first pass "
      "(goal <= 1.00)%s\n",
      median(againRuns), median(againStores), again, again <= 1.0 ? "" : "  ABOVE GOAL");

  // 1,000 servers left the API since the last pass: their rows go.
  std::vector<Entry> gone;
  for (int i = 0; i < 1000; ++i) {
    Entry e;
    e.ID = std::to_string(servers + 1 + i);
    e.Name = "gone" + e.ID;
    gone.push_back(std::move(e));
  }
  (void)cache.servers().Add("bench", gone, false);
  double removing = prime();
  size_t after = cache.servers().FindNames("bench", "", static_cast<size_t>(servers) * 2).size();
  std::printf("re-priming with 1,000 servers gone from the list: %.3f s (%zu stored after)\n",
              removing, after);

  // The console itself, as an operator runs it: wall time and peak memory.
  cvn::e2e::TempHome home;
  home.writeDefaultConfig(sandbox.url, kKey);
  std::vector<double> childFirst, childAgain, childCurl, firstMiB, againMiB;
  const int kChildRuns = large ? 2 : 3;
  for (int i = 0; i < kChildRuns; ++i) {
    std::filesystem::remove_all(home.configDir() + "/cache");
    childCurl.push_back(curlSeconds(urls));
    bench::ProcessRun a = cacheRefresh(home);
    bench::ProcessRun b = cacheRefresh(home);
    if (a.seconds < 0 || b.seconds < 0) {
      std::fprintf(stderr, "cvn-console cache refresh failed\n");
      return 1;
    }
    childFirst.push_back(a.seconds);
    childAgain.push_back(b.seconds);
    firstMiB.push_back(a.peakMiB);
    againMiB.push_back(b.peakMiB);
  }
  double peak = std::max(median(firstMiB), median(againMiB));
  std::printf(
      "SCRIPT=1 cvn-console cache refresh of %d servers, median of %d: %.3f s into an empty "
      "cache (%.2f times curl's %.3f s), %.3f s over a full one; peak memory %.1f MiB and "
      "%.1f MiB (goal < 64 MiB)%s\n",
      servers, kChildRuns, median(childFirst), median(childFirst) / median(childCurl),
      median(childCurl), median(childAgain), median(firstMiB), median(againMiB),
      peak < 64 ? "" : "  ABOVE GOAL");
  figures.ran = true;
  figures.peakMiB = peak;
  return after == static_cast<size_t>(servers) ? 0 : 1;
}

}  // namespace

int main() {
  constexpr int kSmall = 100000, kLarge = 1000000;
  int status = 0;
  Priming small, large;
  for (int servers : {kSmall, kLarge}) {
    std::printf("-- %d servers\n", servers);
    status |= benchStores(servers);
    status |= benchPriming(servers, servers == kSmall ? small : large);
  }
  if (small.ran && large.ran) {
    double growth = large.firstPass / small.firstPass;
    double above = large.peakMiB - small.peakMiB;
    std::printf(
        "priming %d against %d servers: %.2f times the time (goal <= 10.50)%s; peak memory "
        "%.1f MiB against %.1f MiB, %.1f MiB above (goal < 64 MiB and at most 10 MiB above)%s\n",
        kLarge, kSmall, growth, growth <= 10.5 ? "" : "  ABOVE GOAL", large.peakMiB, small.peakMiB,
        above, large.peakMiB < 64 && above <= 10 ? "" : "  ABOVE GOAL");
  }
  return status;
}
