// 1,000 sequential GetServer calls over loopback, each reply decoded into its record,
// against one `curl -s` process fetching the same 1,000 addresses. Goal: at most 1.0 times
// curl's wall time. Serves from build/cvn-sandbox when it has been built, else (or with
// --in-process) from a server in this process.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "api/admin/server.h"
#include "api/session.h"
#include "api/state.h"
#include "bench_support.h"
#include "config/config.h"
#include "output/sink.h"

using bench::Clock;
using bench::curlSeconds;
using bench::seconds;

namespace {

// Both sides make this many requests: the console's timed loop and the single curl process, so the
// ratio compares equal work.
constexpr int kCalls = 1000;
const char* kKey = "bench-key";

// The provider's reply for one server, shaped like the real thing.
std::string serverReply() {
  nlohmann::ordered_json ips = nlohmann::ordered_json::array();
  for (int i = 0; i < 4; ++i) {
    ips.push_back({{"id", std::to_string(700 + i)},
                   {"ip_addr", "192.0.2." + std::to_string(10 + i)},
                   {"network", "192.0.2.0"},
                   {"broadcast", "192.0.2.255"},
                   {"netmask", "255.255.255.0"},
                   {"gateway", "192.0.2.1"},
                   {"ip_type", "public"},
                   {"addr_family", 4},
                   {"prefix", "24"},
                   {"primary", i == 0},
                   {"rdns", "web" + std::to_string(i) + ".example.net"}});
  }
  // Three partitions on xvda, xvdb and xvdc; the first is mounted at "/", the others at /data1 and
  // /data2.
  nlohmann::ordered_json disks = nlohmann::ordered_json::array();
  for (int i = 0; i < 3; ++i) {
    disks.push_back({{"id", std::to_string(90 + i)},
                     {"name", "disk" + std::to_string(i)},
                     {"device", "xvd" + std::string(1, static_cast<char>('a' + i))},
                     {"mountpoint", i == 0 ? "/" : "/data" + std::to_string(i)},
                     {"size", "51200"},
                     {"fstype", "ext4"},
                     {"drbd", "0"},
                     {"type", "disk"}});
  }
  // The record mixes quoted and bare numbers, booleans, nested objects, arrays and a string
  // holding JSON text ("core"), so one decode covers each kind of field.
  nlohmann::ordered_json server = {{"id", "20417"},
                                   {"name", "web1.example.net"},
                                   {"label", "Web 1"},
                                   {"client_id", 432432},
                                   {"client_name", "Example Ltd"},
                                   {"vlan_id", "12"},
                                   {"vlan_label", "Public AKL"},
                                   {"type", "VPS"},
                                   {"ram", "8192"},
                                   {"core", "{\"floating\":\"4\"}"},
                                   {"cores", "4"},
                                   {"drbd", "1"},
                                   {"distro", "debian-12"},
                                   {"rescue", "0"},
                                   {"managed", "1"},
                                   {"managed_name", "Managed Linux"},
                                   {"state", "On"},
                                   {"notes", "Customer web tier"},
                                   {"parent_name", "hv01.akl.corvane.net"},
                                   {"primary_ip", "192.0.2.10"},
                                   {"product",
                                    {{"product_id", "501"},
                                     {"group_id", "40"},
                                     {"code", "VPS-8"},
                                     {"type", "vps"},
                                     {"name", "VPS 8GB"},
                                     {"attributes", {{"tags", {"ssd", "backup"}}}}}},
                                   {"ips", ips},
                                   {"partitions", disks},
                                   {"tags", {"web", "production"}},
                                   {"attributes", {"monitored"}},
                                   {"live_upgrade", true},
                                   {"hypervisor", "xen"},
                                   {"locked", "0"},
                                   {"datacenter", "AKL1"},
                                   {"cabinet", "C12"},
                                   {"rack_unit", "21"},
                                   {"created", "2021-03-04 10:11:12"}};
  // ordered_json keeps the keys in the order written, so the body has the same layout every time
  // it is built.
  return nlohmann::ordered_json{{"msg", "Success"}, {"status", true}, {"return", server}}.dump();
}

// Where the requests go: one of the two start methods fills url, key and serverName, and main
// reads only those three fields.
struct Backend {
  std::string url;
  std::string key;
  std::string serverName;
  bench::SandboxProcess sandbox;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;

  // Only the in-process path has a listening thread; stop() makes listen_after_bind return, so the
  // join cannot hang.
  ~Backend() {
    if (server) {
      server->stop();
      thread.join();
    }
  }

  // On failure url stays empty and main falls back to startInProcess.
  bool startSandbox(const std::string& bin) {
    if (!sandbox.start(bin, {"--api-key", kKey})) return false;
    url = sandbox.url;
    key = kKey;
    serverName = "hv01.akl.corvane.net";
    return true;
  }

  // The body is built once here, outside the timed loop, so serving a reply costs only the copy
  // into the response.
  void startInProcess() {
    server = std::make_unique<httplib::Server>();
    // Without it the reply's second write waits for the client's delayed ACK.
    server->set_tcp_nodelay(true);
    std::string body = serverReply();
    // The handler ignores the query string, so any server name gets the same web1 reply.
    server->Get("/Admin/1.0/server/get_server.json",
                [body](const httplib::Request&, httplib::Response& res) {
                  res.set_content(body, "application/json");
                });
    // Binding before the thread starts makes the chosen port known here; the loop below then waits
    // until the server is listening so the probe call does not race it.
    int port = server->bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The sandbox answers for hv01.akl.corvane.net, this server for web1.example.net; serverName
    // keeps each backend's name.
    url = "http://127.0.0.1:" + std::to_string(port);
    key = kKey;
    serverName = "web1.example.net";
  }
};

}  // namespace

int main(int argc, char** argv) {
  // --in-process skips the sandbox even when it has been built.
  bool inProcess = argc > 1 && std::string(argv[1]) == "--in-process";
  Backend backend;
  const char* where = "cvn-sandbox";
  // With --in-process the || short-circuits and startSandbox is never called.
  if (inProcess || !backend.startSandbox(CVN_SANDBOX_BIN)) {
    backend.startInProcess();
    where = "in-process server";
  }

  cvn::config::Config config;
  config.Environments["bench"] = {backend.url, backend.key};
  cvn::api::State state;
  // Notices from the API layer go to a sink that discards them, so printing costs nothing inside
  // the timed loop.
  cvn::output::NullSink log;
  cvn::api::Context context;
  context.config = &config;
  context.environment = "bench";
  context.state = &state;
  context.notice = [&log](std::string_view line) { log.write(std::string(line) + "\n"); };
  // The group's session also supplies the url, version and query string for curl's address below,
  // so both sides ask the same endpoint.
  cvn::api::admin::server::Servers group{*cvn::api::GetSession(context, "admin")};

  // A first call checks that the backend answers. It also opens the connection that the
  // timed calls reuse; curl opens its own inside its time (well under a millisecond here).
  auto probe = group.GetServer(backend.serverName);
  if (!probe.ok()) {
    std::fprintf(stderr, "GetServer failed against %s: %s\n", where, probe.error().text().c_str());
    return 1;
  }

  // Only the sequential calls and their decoding are timed; setup and the probe are outside.
  auto start = Clock::now();
  size_t decoded = 0;
  for (int i = 0; i < kCalls; ++i) {
    auto r = group.GetServer(backend.serverName);
    if (!r.ok()) {
      std::fprintf(stderr, "call %d failed: %s\n", i, r.error().text().c_str());
      return 1;
    }
    // Summing name lengths uses each decoded record, and a zero total at the end means no record
    // carried a name.
    decoded += r->Name.size();
  }
  double ours = seconds(Clock::now() - start);

  // The address has the same shape as the console's request: base url, API version, endpoint and
  // the session's query string for this server name.
  std::string address =
      group.session.url + "/" + group.session.version + "/server/get_server.json?" +
      group.session.queryString(cvn::api::admin::server::GetServerRequest{backend.serverName});
  // All 1,000 fetches go to one curl process, so process start-up is paid once, as the console
  // pays it once.
  std::vector<std::string> urls(kCalls, address);
  double theirs = curlSeconds(urls);
  // curlSeconds returns zero or less when curl could not run or failed.
  if (theirs <= 0) {
    std::fprintf(stderr, "curl failed\n");
    return 1;
  }

  // For example 0.450 s against curl's 0.500 s gives 0.90, inside the goal; 0.550 s gives 1.10 and
  // is flagged.
  double ratio = ours / theirs;
  std::printf(
      "GetServer x%d against %s: console %.3f s (%.1f us/call), curl %.3f s, ratio %.2f "
      "(goal <= 1.00)%s\n",
      kCalls, where, ours, ours * 1e6 / kCalls, theirs, ratio, ratio <= 1.0 ? "" : "  ABOVE GOAL");
  // The exit status reports only whether names were decoded; a ratio above the goal is printed but
  // does not fail the run.
  return decoded > 0 ? 0 : 1;
}
