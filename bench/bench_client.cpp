// Resolving a client name (through the client-name index, asking the API when the index does
// not know it) and reading the client from the `cl` store, and completing client names (one
// Tab) against build/cvn-sandbox, each against one `curl -s` fetching the same client list
// the same number of times. Then the Ctrl-C check: a Tab whose reply is slow comes back as
// soon as the operator's interrupt is raised, and a Tab never takes much longer than its
// request's round trip.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "api/admin/client.h"
#include "api/session.h"
#include "api/state.h"
#include "bench_support.h"
#include "cache/cache.h"
#include "cache/client_record_store.h"
#include "models/client.h"
#include "models/context.h"
#include "output/sink.h"
#include "util/env.h"
#include "util/interrupt.h"
#include "util/temp_dir.h"

using bench::Clock;
using bench::seconds;

namespace {

constexpr int kTabs = 200;
constexpr int kWarm = 20000;
constexpr int kStoreReads = 1000;
const char* kKey = "bench-key";
const std::string kNbsp = "\xC2\xA0";

struct Console {
  explicit Console(const std::string& url) {
    context.config.Environments["bench"] = {url, kKey};
    context.config.ConfigDir = home.path();
    context.environment = "bench";
    context.env = &env;
    context.out = &out;
    context.log.setDestination(&out);
    context.api = &state;
    context.interrupt = &interrupt;
    (void)cache.Initialize({"bench"});
    context.cache = &cache;
  }
  cvn::util::TempDir home{"cvn-bench-client"};
  cvn::util::MapEnvironment env;
  cvn::output::NullSink out;
  cvn::api::State state;
  cvn::util::InterruptFlag interrupt;
  cvn::cache::Cache cache{cvn::cache::CacheOptions{home.path()}};
  cvn::models::Context context;
};

double perOp(double total, int n) {
  return total * 1e6 / n;
}

}  // namespace

int main() {
  bench::SandboxProcess sandbox;
  if (!sandbox.start(CVN_SANDBOX_BIN, {"--api-key", kKey})) {
    std::printf("bench_client: build/cvn-sandbox is not built; skipped\n");
    return 0;
  }
  Console console(sandbox.url);
  cvn::models::Context& ctx = console.context;
  const std::string name = "Acme" + kNbsp + "Widgets" + kNbsp + "Ltd";

  // A first build checks that the sandbox answers and puts the client into `cl`.
  auto probe = cvn::models::client::Fetch(ctx, name);
  if (!probe || probe->ClientID != "100231") {
    std::fprintf(stderr, "the sandbox did not give client 100231\n");
    return 1;
  }

  auto start = Clock::now();
  for (int i = 0; i < kTabs; ++i) {
    ctx.cache->GetCache().ClientIDs.clear();
    if (cvn::models::client::clientNameToID(ctx, name).first != "100231") return 1;
  }
  double cold = seconds(Clock::now() - start);

  start = Clock::now();
  for (int i = 0; i < kWarm; ++i) {
    if (cvn::models::client::clientNameToID(ctx, name).first != "100231") return 1;
  }
  double warm = seconds(Clock::now() - start);

  start = Clock::now();
  for (int i = 0; i < kStoreReads; ++i) {
    if (!ctx.cache->cl().Get("bench", "100231").value) return 1;
  }
  double store = seconds(Clock::now() - start);

  start = Clock::now();
  size_t offered = 0;
  for (int i = 0; i < kTabs; ++i) offered += cvn::models::ClientNameCandidates(ctx, "acme").size();
  double tabs = seconds(Clock::now() - start);
  if (offered != 3u * kTabs) {
    std::fprintf(stderr, "completion offered %zu names\n", offered);
    return 1;
  }

  // The yardstick: the same list request, kTabs times, from one curl process.
  auto session = *cvn::api::GetSession(ctx.apiContext(), "admin");
  cvn::api::admin::client::ListClientsInput input;
  input.Name = "acme";
  std::string address = session.url + "/" + session.version + "/account/client/list_clients.json?" +
                        session.queryString(input);
  double curl = bench::curlSeconds(std::vector<std::string>(kTabs, address));
  if (curl <= 0) {
    std::fprintf(stderr, "curl failed\n");
    return 1;
  }
  double curlEach = perOp(curl, kTabs);

  std::printf("name -> id, index cold (one list request): %8.1f us/op  ratio %.2f to curl\n",
              perOp(cold, kTabs), perOp(cold, kTabs) / curlEach);
  std::printf("name -> id, index warm (no request):       %8.3f us/op  ratio %.4f to curl\n",
              perOp(warm, kWarm), perOp(warm, kWarm) / curlEach);
  std::printf("cl store read of the client:               %8.1f us/op  ratio %.2f to curl\n",
              perOp(store, kStoreReads), perOp(store, kStoreReads) / curlEach);
  std::printf(
      "completion, one Tab (\"client acme\"):       %8.1f us/op  ratio %.2f to curl "
      "(goal <= 1.50)%s\n",
      perOp(tabs, kTabs), perOp(tabs, kTabs) / curlEach,
      perOp(tabs, kTabs) / curlEach <= 1.5 ? "" : "  ABOVE GOAL");
  std::printf("curl, one list request:                    %8.1f us/op\n", curlEach);

  // A slow API: every reply waits 1.5 s. A Tab takes about that, and Ctrl-C after 100 ms
  // abandons it at once.
  bench::SandboxProcess slow;
  if (!slow.start(CVN_SANDBOX_BIN, {"--api-key", kKey, "--latency-ms", "1500"})) return 1;
  Console slowConsole(slow.url);
  cvn::models::Context& sctx = slowConsole.context;
  start = Clock::now();
  size_t slowOffered = cvn::models::ClientNameCandidates(sctx, "acme").size();
  double slowTab = seconds(Clock::now() - start);

  slowConsole.interrupt.clear();
  std::thread operatorKey([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    slowConsole.interrupt.raise();
  });
  start = Clock::now();
  size_t abandoned = cvn::models::ClientNameCandidates(sctx, "acme").size();
  double interrupted = seconds(Clock::now() - start);
  operatorKey.join();

  std::printf("slow API (1.5 s a reply): one Tab %.3f s (%zu names; goal <= 1.6 s)%s\n", slowTab,
              slowOffered, slowTab <= 1.6 ? "" : "  ABOVE GOAL");
  std::printf("Ctrl-C 100 ms into a Tab: back after %.3f s with %zu names (goal <= 0.2 s)%s\n",
              interrupted, abandoned, interrupted <= 0.2 && abandoned == 0 ? "" : "  ABOVE GOAL");
  return 0;
}
