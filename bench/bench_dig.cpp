// The bulk DNS lookup: SOA,NS,MX,A,AAAA of a zone on five loopback nameservers (25 queries),
// against one `dig` process (BIND) carrying the same 25 queries when it is installed; goal:
// faster than that dig. Then the same lookup with one of the five silent: goal about one
// time-out (2 s) in all, where asking one query at a time would cost five.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "models/dig.h"
#include "net/test_nameserver.h"

using bench::Clock;
using bench::median;
using bench::seconds;
namespace dig = cvn::models::dig;

namespace {

constexpr int kRounds = 20;
const char* kTypes = "SOA,NS,MX,A,AAAA";

std::string findDig() {
  for (const char* path : {"/usr/bin/dig", "/usr/local/bin/dig"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return "";
}

// Wall time of one dig process asking every type of every server; negative when it failed.
// Every query names its server and port: dig never falls back to the machine's resolvers.
double digSeconds(const std::string& program, const std::vector<std::string>& servers, int port) {
  std::vector<std::string> args = {program, "+tries=1", "+time=2"};
  for (const std::string& server : servers) {
    for (const char* type : {"SOA", "NS", "MX", "A", "AAAA"}) {
      args.insert(args.end(),
                  {"-p", std::to_string(port), "@" + server, cvn::net::testing::kZone, type});
    }
  }
  return bench::processSeconds(program, std::move(args));
}

}  // namespace

int main() {
  const std::vector<std::string> servers = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4",
                                            "127.0.0.5"};
  cvn::net::testing::Nameserver nsd(servers, "127.0.0.6");
  if (!nsd.ok()) {
    std::printf("bench_dig skipped: %s\n", nsd.skipReason().c_str());
    return 0;
  }

  dig::LookupRequest request{
      cvn::net::testing::kZone, dig::typeNumbers(kTypes), servers, nsd.port(), {}};
  auto probe = dig::runLookup(request, nullptr);
  for (const auto& block : probe) {
    if (block.lines.size() != 6) {
      std::fprintf(stderr, "%s did not answer every type\n", block.nameserver.c_str());
      return 1;
    }
  }

  std::vector<double> ours;
  for (int i = 0; i < kRounds; ++i) {
    auto start = Clock::now();
    auto blocks = dig::runLookup(request, nullptr);
    ours.push_back(seconds(Clock::now() - start));
  }
  double console = median(ours);

  std::string program = findDig();
  if (program.empty()) {
    std::printf(
        "dig %s x5 servers (25 queries): console %.2f ms (median of %d); no dig "
        "installed to compare with\n",
        kTypes, console * 1e3, kRounds);
  } else {
    std::vector<double> theirs;
    for (int i = 0; i < kRounds; ++i) {
      double t = digSeconds(program, servers, nsd.port());
      if (t < 0) {
        std::fprintf(stderr, "dig failed\n");
        return 1;
      }
      theirs.push_back(t);
    }
    double bind = median(theirs);
    double ratio = console / bind;
    std::printf(
        "dig %s x5 servers (25 queries): console %.2f ms, BIND dig %.2f ms (medians of "
        "%d), ratio %.2f (goal < 1.00)%s\n",
        kTypes, console * 1e3, bind * 1e3, kRounds, ratio, ratio < 1.0 ? "" : "  ABOVE GOAL");
  }

  // One of the five silent: its five queries wait out their time-outs side by side.
  request.nameservers.back() = nsd.silentAddress();
  auto start = Clock::now();
  auto blocks = dig::runLookup(request, nullptr);
  double silent = seconds(Clock::now() - start);
  const double timeout = 2.0;
  double ratio = silent / timeout;
  std::printf(
      "same with %s silent: %.3f s in all = %.2f time-outs (goal about 1; one query at "
      "a time: %d)%s\n",
      nsd.silentAddress().c_str(), silent, ratio, 5, ratio < 1.25 ? "" : "  ABOVE GOAL");
  return blocks.size() == servers.size() ? 0 : 1;
}
