// A Tab at the operator's own shell: the console run in completion mode (CVN_COMPLETE=bash)
// as the completion scripts run it, the process included, over a cache holding 100,000
// servers. Figures: the median wall time per Tab for a command word, for a server-name prefix
// with a few matches and for one with too many to offer, each with its ratio to an empty C
// program started the same way (fork, exec, wait) in the same run. Goal: under 20 ms per Tab.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "cache/cache.h"
#include "cache/server_list_store.h"
#include "e2e/harness.h"
#include "server_list.h"

using bench::median;

constexpr int kServers = 100000;

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 50;
  cvn::e2e::TempHome home;
  home.writeDefaultConfig();
  {
    cvn::cache::Cache cache({.configDir = home.configDir()});
    auto initialized = cache.Initialize({"production", "staging"});
    if (!initialized || !initialized->empty() ||
        !cache.servers().Add("production", bench::serverList(kServers, 0)).empty()) {
      std::fprintf(stderr, "cannot fill the cache in %s\n", home.configDir().c_str());
      return 1;
    }
  }
  std::vector<std::string> env =
      cvn::e2e::childEnvironment(home.path(), {{"CVN_COMPLETE", "bash"}});

  struct Tab {
    const char* what;
    std::vector<std::string> words;
    std::vector<double> ms;
    std::vector<double> ratios;
  } tabs[] = {
      {"cvn-console ser<Tab>        ", {"ser"}, {}, {}},
      {"cvn-console server qz12<Tab>", {"server", "qz12"}, {}, {}},
      {"cvn-console server qz<Tab>  ", {"server", "qz"}, {}, {}},  // over 100: none offered
  };
  std::vector<double> emptyMs;
  // Interleaved, so that every figure sees the same machine.
  for (int i = 0; i < runs; ++i) {
    double empty = bench::processSeconds(CVN_EMPTY_BIN, {CVN_EMPTY_BIN}, &env) * 1e3;
    if (empty <= 0) {
      std::fprintf(stderr, "the empty program failed\n");
      return 1;
    }
    emptyMs.push_back(empty);
    for (Tab& tab : tabs) {
      std::vector<std::string> args = {CVN_CONSOLE_BIN};
      args.insert(args.end(), tab.words.begin(), tab.words.end());
      double ms = bench::processSeconds(CVN_CONSOLE_BIN, args, &env) * 1e3;
      if (ms <= 0) {
        std::fprintf(stderr, "completion failed: %s\n", tab.what);
        return 1;
      }
      tab.ms.push_back(ms);
      tab.ratios.push_back(ms / empty);
    }
  }
  std::printf("shell completion: empty C program              median %7.2f ms\n", median(emptyMs));
  for (Tab& tab : tabs) {
    double ms = median(tab.ms);
    std::printf("shell completion: %s  median %7.2f ms   ratio %5.2f (goal < 20 ms)%s\n", tab.what,
                ms, median(tab.ratios), ms < 20 ? "" : "  ABOVE GOAL");
  }
  return 0;
}
