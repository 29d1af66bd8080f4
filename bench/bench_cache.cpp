// The cache's hot paths, each including the open and close of the database under the lock:
//   - Find over 100,000 servers for a two-letter prefix (goal: median under 1 ms);
//   - FindByParent of a hypervisor with 500 children (goal: median under 2 ms);
//   - storing 100,000 servers in one transaction, into an empty table and over a full one;
//   - priming end to end against build/cvn-sandbox --servers 100000 (400 pages), against one
//     curl process fetching the same 400 pages (goal: within 3 times curl's wall time), and
//     again with 99,000 of the servers already stored.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "api/admin/server.h"
#include "api/session.h"
#include "api/state.h"
#include "bench_support.h"
#include "cache/cache.h"
#include "cache/server_list_store.h"
#include "config/config.h"
#include "models/primer.h"
#include "output/sink.h"
#include "util/temp_dir.h"
#include "util/wait_counter.h"

using bench::Clock;
using bench::curlSeconds;
using bench::median;
using bench::seconds;
using Entry = cvn::cache::ServerListStore::Entry;
using cvn::util::TempDir;

namespace {

constexpr int kServers = 100000;
constexpr int kChildren = 500;
constexpr int kRuns = 300;
const char* kKey = "bench-key";

// Names spread over every two-letter prefix, with 500 children under one hypervisor.
std::vector<Entry> serverList() {
  std::vector<Entry> list;
  list.reserve(kServers);
  for (int i = 0; i < kServers; ++i) {
    Entry e;
    e.ID = std::to_string(i + 1);
    char a = static_cast<char>('a' + i % 26);
    char b = static_cast<char>('a' + (i / 26) % 26);
    e.Name = std::string{a, b} + std::to_string(i) + ".example.net";
    e.Label = "Server " + e.ID;
    e.PrimaryIP = "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                  std::to_string(i % 256);
    e.Parent = i < kChildren ? "hv-bench" : "hv" + std::to_string(i % 200);
    e.ParentLabel = "Hypervisor";
    e.State = "On";
    e.Type = "VPS";
    e.Arch = "x86_64";
    e.Cores = "4";
    e.Distribution = "debian-12";
    e.RAM = "8192";
    e.Attributes = std::vector<std::string>{"monitored"};
    e.ProductName = "VPS 8GB";
    e.ProductCode = "VPS-8";
    e.ProductType = "vps";
    list.push_back(std::move(e));
  }
  return list;
}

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

int benchStores() {
  TempDir dir("cvn-bench");
  cvn::cache::Cache cache({dir.path()});
  auto initialized = cache.Initialize({"bench"});
  if (!initialized || !initialized->empty()) {
    std::fprintf(stderr, "cannot initialise the cache in %s\n", dir.path().c_str());
    return 1;
  }
  std::vector<Entry> list = serverList();

  auto start = Clock::now();
  auto failures = cache.servers().Add("bench", list);
  double empty = seconds(Clock::now() - start);
  start = Clock::now();
  auto again = cache.servers().Add("bench", list);
  double full = seconds(Clock::now() - start);
  failures.insert(failures.end(), again.begin(), again.end());
  if (!failures.empty()) {
    std::fprintf(stderr, "store failed: %s\n", failures.front().error.text().c_str());
    return 1;
  }
  std::printf(
      "servers.Add of %d servers in one transaction: %.3f s into an empty table, "
      "%.3f s replacing every row\n",
      kServers, empty, full);

  size_t found = cache.servers().Find("bench", "qz").value.size();
  double find = medianMs([&] { (void)cache.servers().Find("bench", "qz"); });
  std::printf(
      "servers.Find(\"qz\") over %d rows (%zu found), open and close included: "
      "median %.3f ms (goal < 1 ms)%s\n",
      kServers, found, find, find < 1.0 ? "" : "  ABOVE GOAL");

  size_t children = cache.servers().FindByParent("bench", "hv-bench").value.size();
  double byParent = medianMs([&] { (void)cache.servers().FindByParent("bench", "hv-bench"); });
  std::printf(
      "servers.FindByParent with %zu children, open and close included: "
      "median %.3f ms (goal < 2 ms)%s\n",
      children, byParent, byParent < 2.0 ? "" : "  ABOVE GOAL");
  return found > 0 && children == kChildren ? 0 : 1;
}

int benchPriming() {
  bench::SandboxProcess sandbox;
  if (!sandbox.start(CVN_SANDBOX_BIN, {"--api-key", kKey, "--servers", std::to_string(kServers)})) {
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
  double first = prime();
  cvn::models::PassReport pass = primer.lastPass();
  if (pass.stored != static_cast<size_t>(kServers) || !log.str().empty()) {
    std::fprintf(stderr, "priming stored %zu servers; log: %s\n", pass.stored, log.str().c_str());
    return 1;
  }

  auto session = *cvn::api::GetSession(context, "admin");
  std::vector<std::string> urls;
  for (long long page = 1; page <= pass.totalPages; ++page) {
    cvn::api::admin::server::ListServersInput input;
    input.SortDir = "asc";
    input.SortBy = "name";
    input.Page = page;
    input.PageSize = cvn::models::Primer::kPageSize;
    urls.push_back(session.url + "/" + session.version + "/server/list_servers.json?" +
                   session.queryString(input));
  }
  double curl = curlSeconds(urls);
  if (curl <= 0) {
    std::fprintf(stderr, "curl failed\n");
    return 1;
  }
  double ratio = first / curl;
  std::printf(
      "priming %d servers (%lld pages) from cvn-sandbox: console %.3f s, one curl "
      "process %.3f s, ratio %.2f (goal <= 3.00)%s\n",
      kServers, pass.totalPages, first, curl, ratio, ratio <= 3.0 ? "" : "  ABOVE GOAL");

  // 1,000 servers left the cache since: the next pass finds 99,000 already stored.
  std::vector<Entry> kept;
  for (const Entry& e : cache.servers().Find("bench", "").value) {
    if (kept.size() < static_cast<size_t>(kServers - 1000)) kept.push_back(e);
  }
  (void)cache.servers().Add("bench", kept);
  size_t before = cache.servers().Find("bench", "").value.size();
  double again = prime();
  size_t after = cache.servers().Find("bench", "").value.size();
  pass = primer.lastPass();
  std::printf(
      "re-priming with %zu already stored: %.3f s (pages in after %.3f s, store %.3f s; "
      "%zu stored after)\n",
      before, again, pass.fetchSeconds, pass.storeSeconds, after);
  return after == static_cast<size_t>(kServers) ? 0 : 1;
}

}  // namespace

int main() {
  int status = benchStores();
  return benchPriming() || status;
}
