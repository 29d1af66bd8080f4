// One command's round trip in script mode: `SCRIPT=1 cvn-console server web1.acme.co.nz ip`
// (the start-up key request and the command's own request) beside the yardstick, hcloud-cli's
// `hcloud server ip web1`. Each runs against a small loopback stand-in in Python built the same
// way: bench/fake_corvane.py for the console, fake_hcloud.py for hcloud (CVN_FAKE_HCLOUD names
// it; by default the copy the benchmarks share). The runs take turns and each round gives a
// ratio; goal: the console at most 0.5 times hcloud (median of the rounds' ratios). For
// reference, in the same rounds: the console against build/cvn-sandbox, one curl process
// fetching the command's reply from the stand-in, and an empty C program, all started the
// same way (fork, exec, wait). Optional argument: the number of rounds (41).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "e2e/harness.h"
#include "util/temp_dir.h"

using bench::median;

namespace {

const char* kKey = "bench-key";
const char* kName = "web1.acme.co.nz";
const char* kAddress = "192.0.2.10\n";
// The copy the benchmarks share sits in the folder beside the checkout.
const char* kDefaultFakeHcloud = CVN_SOURCE_DIR "/../shared/bench-peers/fake_hcloud.py";

// `name` in PATH, or empty.
std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// One program run the same way each round: its environment, arguments and wall times.
struct Contender {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::vector<double> ms;

  bool run() {
    double s = bench::processSeconds(program, args, &env);
    if (s <= 0) return false;
    ms.push_back(s * 1e3);
    return true;
  }
};

// Whether `program` with `args` (argv[0] left out) prints the address and nothing else.
bool printsAddress(const char* what, const std::string& program, const std::string& home,
                   const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& extra) {
  cvn::e2e::ScriptResult r = cvn::e2e::runScriptAs(program, home, args, extra);
  if (r.status == 0 && r.out == kAddress && r.err.empty()) return true;
  std::fprintf(stderr, "%s: status %d, out \"%s\", err \"%s\"\n", what, r.status, r.out.c_str(),
               r.err.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 41;
  if (rounds < 1) rounds = 1;

  bench::StandInProcess fake;
  if (!fake.start({"python3", CVN_SOURCE_DIR "/bench/fake_corvane.py", "0"})) {
    std::fprintf(stderr, "bench/fake_corvane.py did not start\n");
    return 1;
  }
  bench::SandboxProcess sandbox;
  if (!sandbox.start(CVN_SANDBOX_BIN, {"--api-key", kKey})) {
    std::fprintf(stderr, "no sandbox (%s)\n", CVN_SANDBOX_BIN);
    return 1;
  }
  const char* fakeHcloudEnv = std::getenv("CVN_FAKE_HCLOUD");
  std::string fakeHcloudScript =
      fakeHcloudEnv && *fakeHcloudEnv ? fakeHcloudEnv : kDefaultFakeHcloud;
  std::string hcloudBin = findProgram("hcloud");
  bench::StandInProcess fakeHcloud;
  if (hcloudBin.empty() || ::access(fakeHcloudScript.c_str(), R_OK) != 0 ||
      !fakeHcloud.start({"python3", fakeHcloudScript, "0"})) {
    std::printf("one request: skipped (needs hcloud in PATH and %s)\n", fakeHcloudScript.c_str());
    return 0;
  }

  cvn::e2e::TempHome home;
  home.writeDefaultConfig(fake.url, kKey);
  cvn::e2e::TempHome sandboxHome;
  sandboxHome.writeDefaultConfig(sandbox.url, kKey);
  // No configuration of the operator's is read: an empty home of its own.
  cvn::util::TempDir hcloudHome("cvn-bench-hcloud");
  const std::map<std::string, std::string> hcloudVars = {
      {"HCLOUD_CONFIG", hcloudHome.path() + "/cli.toml"},
      {"HCLOUD_ENDPOINT", fakeHcloud.url},
      {"HCLOUD_TOKEN", std::string(64, 'b')}};

  const std::string console = cvn::e2e::consoleBinary();
  const std::vector<std::string> consoleArgs = {"server", kName, "ip"};
  const std::vector<std::string> sandboxArgs = {"server", "hv01.akl.corvane.net", "ip"};
  const std::vector<std::string> hcloudArgs = {"server", "ip", "web1"};
  if (!printsAddress("cvn-console", console, home.path(), consoleArgs, {{"SCRIPT", "1"}}) ||
      !printsAddress("hcloud", hcloudBin, hcloudHome.path(), hcloudArgs, hcloudVars)) {
    return 1;
  }

  auto with = [](std::string program, std::vector<std::string> args, std::vector<std::string> env) {
    args.insert(args.begin(), program);
    return Contender{std::move(program), std::move(args), std::move(env), {}};
  };
  Contender ours =
      with(console, consoleArgs, cvn::e2e::childEnvironment(home.path(), {{"SCRIPT", "1"}}));
  Contender theirs =
      with(hcloudBin, hcloudArgs, cvn::e2e::childEnvironment(hcloudHome.path(), hcloudVars));
  Contender onSandbox =
      with(console, sandboxArgs, cvn::e2e::childEnvironment(sandboxHome.path(), {{"SCRIPT", "1"}}));
  Contender empty = with(CVN_EMPTY_BIN, {}, ours.env);
  const std::vector<std::string> curlUrl = {
      fake.url + "/Admin/1.0/server/get_server.json?server=" + kName + "&apikey=" + kKey};

  // A first round unmeasured: files in the page cache, the stand-ins' first replies over.
  for (Contender* c : {&ours, &theirs, &onSandbox, &empty}) {
    if (!c->run()) {
      std::fprintf(stderr, "%s failed\n", c->program.c_str());
      return 1;
    }
    c->ms.clear();
  }

  std::vector<double> ratios, curlMs;
  for (int i = 0; i < rounds; ++i) {
    // The order turns over every round, so that neither side always goes first.
    std::vector<Contender*> order = {&ours, &theirs, &onSandbox, &empty};
    if (i % 2) order = {&theirs, &ours, &empty, &onSandbox};
    for (Contender* c : order) {
      if (!c->run()) {
        std::fprintf(stderr, "%s failed\n", c->program.c_str());
        return 1;
      }
    }
    double curl = bench::curlSeconds(curlUrl);
    if (curl > 0) curlMs.push_back(curl * 1e3);
    ratios.push_back(ours.ms.back() / theirs.ms.back());
  }

  double ratio = median(ratios);
  double load[1] = {0};
  (void)::getloadavg(load, 1);
  auto line = [](const std::string& what, double ms, const std::string& note) {
    std::printf("one request: %-48s median %7.3f ms%s\n", what.c_str(), ms, note.c_str());
  };
  line(std::string("SCRIPT=1 cvn-console server ") + kName + " ip", median(ours.ms),
       " (fake_corvane.py)");
  line("hcloud server ip web1", median(theirs.ms), " (fake_hcloud.py)");
  std::printf(
      "one request: console / hcloud, median of %d paired rounds: ratio %.2f "
      "(goal <= 0.50)%s\n",
      rounds, ratio, ratio <= 0.5 ? "" : "  ABOVE GOAL");
  line("console against cvn-sandbox", median(onSandbox.ms), "");
  if (!curlMs.empty()) line("one curl of get_server.json (fake_corvane.py)", median(curlMs), "");
  char loadNote[32];
  std::snprintf(loadNote, sizeof loadNote, " (load %.2f)", load[0]);
  line("empty C program", median(empty.ms), loadNote);
  return 0;
}
