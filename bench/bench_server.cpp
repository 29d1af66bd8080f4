// The server command's costs:
//   - whole processes of `SCRIPT=1 cvn-console env list` (the start-up key request alone),
//     `... server <name>` (one request of its own) and `... server <name> ip` against
//     build/cvn-sandbox, against as many `curl -s` processes, each fetching one of the
//     documents the console asked for (goal: at most 0.5 times curl's wall time);
//   - one Tab after "server <prefix>" from a cache of 100,000 servers (goal: median under
//     1 ms), against an exact-name Get of one entry as the yardstick;
//   - the children view of a hypervisor with 500 children from the cache (goal: median under
//     5 ms), against the same yardstick.
// Medians of repeated runs; the ratios come from figures measured in this run.
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "api/state.h"
#include "bench_support.h"
#include "cache/cache.h"
#include "cache/server_list_store.h"
#include "cache/server_record_store.h"
#include "e2e/harness.h"
#include "models/context.h"
#include "models/server.h"
#include "models/server_children.h"
#include "models/server_names.h"
#include "output/sink.h"
#include "util/temp_dir.h"
#include "views/server_children.h"

using bench::Clock;
using bench::median;
using bench::seconds;

namespace {

constexpr int kProcessRuns = 15;
constexpr int kRuns = 300;
constexpr int kServers = 100000;
constexpr int kChildren = 500;

template <typename F>
double medianMs(F&& f, int runs = kRuns) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    f();
    times.push_back(seconds(Clock::now() - start) * 1e3);
  }
  return median(times);
}

// Wall time of one console process with `args`, its output thrown away; negative when it
// failed.
double consoleSeconds(const std::vector<std::string>& env, std::vector<std::string> args) {
  args.insert(args.begin(), CVN_CONSOLE_BIN);
  return bench::processSeconds(CVN_CONSOLE_BIN, std::move(args), &env);
}

// The addresses the sandbox served since the last call, in order.
std::vector<std::string> servedSinceLast(const std::string& url) {
  httplib::Client client(url);
  auto r = client.Get("/_sandbox/requests?clear=1");
  std::vector<std::string> urls;
  if (!r || r->status != 200) return urls;
  auto doc = nlohmann::json::parse(r->body, nullptr, false);
  if (!doc.is_object()) return urls;
  for (const auto& e : doc["requests"]) {
    std::string query = e.value("query", "");
    urls.push_back(url + e.value("path", "") + (query.empty() ? "" : "?" + query));
  }
  return urls;
}

int benchProcesses() {
  bench::SandboxProcess sandbox;
  const char* key = "bench-key";
  if (!sandbox.start(CVN_SANDBOX_BIN, {"--api-key", key})) {
    std::printf("server processes: skipped (%s not built)\n", CVN_SANDBOX_BIN);
    return 0;
  }
  cvn::e2e::TempHome home;
  home.writeDefaultConfig(sandbox.url, key);
  std::vector<std::string> env = cvn::e2e::childEnvironment(home.path(), {{"SCRIPT", "1"}});
  const std::string name = "cldcon1.acme.co.nz";
  int status = 0;
  for (const auto& args :
       {std::vector<std::string>{"env", "list"}, std::vector<std::string>{"server", name},
        std::vector<std::string>{"server", name, "ip"}}) {
    // A first run shows which documents the command fetches; curl fetches the same.
    (void)servedSinceLast(sandbox.url);
    if (consoleSeconds(env, args) < 0) {
      std::fprintf(stderr, "the console failed\n");
      return 1;
    }
    std::vector<std::string> urls = servedSinceLast(sandbox.url);
    std::vector<double> ratios, ours, theirs;
    for (int i = 0; i < kProcessRuns; ++i) {
      double console = consoleSeconds(env, args);
      // One curl process per document, as the console is one process per command.
      double curl = 0;
      for (const std::string& url : urls) {
        double one = bench::curlSeconds({url});
        curl = one <= 0 || curl < 0 ? -1 : curl + one;
      }
      if (console < 0 || curl <= 0) {
        std::fprintf(stderr, "a run failed (console %.3f, curl %.3f)\n", console, curl);
        return 1;
      }
      ours.push_back(console * 1e3);
      theirs.push_back(curl * 1e3);
      ratios.push_back(console / curl);
    }
    double ratio = median(ratios);
    std::string line;
    for (const auto& a : args) line += " " + a;
    std::printf(
        "SCRIPT=1 cvn-console%s: median %.2f ms; %zu curl -s processes, one per document, "
        "%.2f ms; "
        "ratio %.2f (goal <= 0.50)%s\n",
        line.c_str(), median(ours), urls.size(), median(theirs), ratio,
        ratio <= 0.5 ? "" : "  ABOVE GOAL");
    if (urls.empty()) status = 1;
  }
  return status;
}

cvn::cache::ServerListStore::Entry entry(int i, const std::string& parent) {
  cvn::cache::ServerListStore::Entry e;
  e.ID = std::to_string(i + 1);
  // Two letters spread the names over every two-letter prefix.
  e.Name = std::string{static_cast<char>('a' + i % 26), static_cast<char>('a' + (i / 26) % 26)} +
           std::to_string(i) + ".example.net";
  e.Label = "Server " + e.ID;
  e.PrimaryIP = "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                std::to_string(i % 256);
  e.Parent = parent;
  e.State = "On";
  e.Type = "VPS";
  static const std::vector<std::string> classes[] = {{"HIGH_CPU"}, {"STANDARD_CPU"}, {}};
  e.Attributes = classes[i % 3];
  return e;
}

int benchCache() {
  cvn::util::TempDir dir("cvn-bench");
  cvn::cache::Cache cache({dir.path()});
  auto initialized = cache.Initialize({"bench"});
  if (!initialized || !initialized->empty()) {
    std::fprintf(stderr, "cannot initialise the cache in %s\n", dir.path().c_str());
    return 1;
  }
  std::vector<cvn::cache::ServerListStore::Entry> list;
  for (int i = 0; i < kServers; ++i) {
    list.push_back(entry(i, i < kChildren ? "hv-bench" : "hv" + std::to_string(i % 200)));
  }
  if (!cache.servers().Add("bench", list).empty()) {
    std::fprintf(stderr, "storing the server list failed\n");
    return 1;
  }
  cvn::api::admin::server::GetServerResponse hypervisor;
  hypervisor.ID = "900001";
  hypervisor.Name = "hv-bench";
  hypervisor.Type = "Hypervisor";
  if (!cache.svr().Add("bench", hypervisor)) {
    std::fprintf(stderr, "storing the hypervisor failed\n");
    return 1;
  }

  cvn::output::NullSink sink;
  cvn::api::State state;
  cvn::models::Context context;
  // Nothing listens there: the model falls back to the cached record at once.
  context.config.Environments["bench"] = {"http://127.0.0.1:1", "bench-key"};
  context.environment = "bench";
  context.api = &state;
  context.cache = &cache;
  context.out = &sink;
  context.log.setDestination(&sink);

  const std::string yardstickName = list[kServers / 2].Name;
  double yardstick = medianMs([&] { (void)cache.servers().Get("bench", yardstickName); });
  std::printf("yardstick: servers.Get of one name, open and close included: median %.3f ms\n",
              yardstick);

  int status = 0;
  for (const char* line : {"server qz", "server qz1", "server qz1234"}) {
    const std::string typed = std::string(line).substr(7);
    size_t offered = cvn::models::ServerNameCandidates(context, typed).size();
    double tab = medianMs([&] { (void)cvn::models::ServerNameCandidates(context, typed); });
    std::printf(
        "Tab after \"%s\" over %d cached servers (%zu offered): median %.3f ms, %.2fx the "
        "yardstick (goal < 1 ms)%s\n",
        line, kServers, offered, tab, tab / yardstick, tab < 1.0 ? "" : "  ABOVE GOAL");
  }

  auto model = cvn::models::server::Server::New(context, "hv-bench");
  if (!model || !model->hasServer) {
    std::fprintf(stderr, "the hypervisor did not build from the cache\n");
    return 1;
  }
  double children = medianMs(
      [&] {
        cvn::views::renderServerChildren(context.streams(), cvn::models::server::Children(*model));
      },
      100);
  std::printf(
      "children view of a hypervisor with %d children from the cache: median %.3f ms, %.2fx "
      "the yardstick (goal < 5 ms)%s\n",
      kChildren, children, children / yardstick, children < 5.0 ? "" : "  ABOVE GOAL");
  return status;
}

}  // namespace

int main() {
  int status = benchCache();
  return benchProcesses() || status;
}
