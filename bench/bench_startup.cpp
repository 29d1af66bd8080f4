// Start-up figures of the console against build/cvn-sandbox (the start-up key request is
// answered on loopback): time to the first prompt on a pseudo-terminal, wall time of
// script-mode `help`, and the peak resident memory of both. The yardstick is an empty C
// program started the same way (fork, exec, wait) in the same run. Goals: help at most 1.5
// times the empty program and under 15 MiB; the first prompt at most 2 times. Medians over
// repeated runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "e2e/harness.h"
#include "output/colours.h"

namespace colours = cvn::output::colours;

using namespace cvn::e2e;
using bench::Clock;
using bench::median;

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  bench::SandboxProcess sandbox;
  if (!sandbox.start(CVN_SANDBOX_BIN, {"--api-key", "bench-key"})) {
    std::fprintf(stderr, "no sandbox (%s)\n", CVN_SANDBOX_BIN);
    return 1;
  }
  TempHome home;
  home.writeDefaultConfig(sandbox.url, "bench-key");

  std::vector<double> promptMs, promptMb;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    Pty pty(home.path());
    if (!pty.waitFor(colours::White + ">" + colours::Reset + " ", std::chrono::seconds(10))) {
      std::fprintf(stderr, "no prompt\n");
      return 1;
    }
    promptMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    pty.send("\x03");
    pty.waitExit();
  }

  std::vector<double> helpMs, helpMb;
  std::vector<std::string> env = childEnvironment(home.path(), {{"SCRIPT", "1"}});
  for (int i = 0; i < runs; ++i) {
    bench::ProcessRun help = bench::runProcess(CVN_CONSOLE_BIN, {CVN_CONSOLE_BIN, "help"}, &env);
    helpMb.push_back(help.peakMiB);
  }

  // Peak memory of an interactive console that reached its prompt.
  for (int i = 0; i < std::min(runs, 5); ++i) {
    Pty pty(home.path());
    pty.waitFor(colours::White + ">" + colours::Reset + " ", std::chrono::seconds(10));
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", pty.pid());
    if (FILE* f = std::fopen(path, "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, f)) {
        long kb = 0;
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) promptMb.push_back(kb / 1024.0);
      }
      std::fclose(f);
    }
    pty.send("\x03");
    pty.waitExit();
  }

  // The yardstick, started the same way, interleaved with a second round of help runs so
  // that both see the same machine.
  std::vector<double> emptyMs, helpRatios;
  for (int i = 0; i < runs; ++i) {
    double empty = bench::processSeconds(CVN_EMPTY_BIN, {CVN_EMPTY_BIN}, &env) * 1e3;
    double help = bench::processSeconds(CVN_CONSOLE_BIN, {CVN_CONSOLE_BIN, "help"}, &env) * 1e3;
    if (empty <= 0 || help <= 0) {
      std::fprintf(stderr, "a run failed\n");
      return 1;
    }
    emptyMs.push_back(empty);
    helpMs.push_back(help);
    helpRatios.push_back(help / empty);
  }
  double empty = median(emptyMs);
  double helpRatio = median(helpRatios);
  double promptRatio = median(promptMs) / empty;
  double promptPeak = promptMb.empty() ? 0.0 : median(promptMb);
  auto mark = [](bool met) { return met ? "" : "  ABOVE GOAL"; };
  std::printf("startup: empty C program   median %7.2f ms\n", empty);
  std::printf("startup: script-mode help  median %7.2f ms   ratio %5.2f (goal <= 1.5)%s\n",
              median(helpMs), helpRatio, mark(helpRatio <= 1.5));
  std::printf("startup: first prompt      median %7.2f ms   ratio %5.2f (goal <= 2)%s\n",
              median(promptMs), promptRatio, mark(promptRatio <= 2));
  std::printf("startup: peak RSS help     median %7.2f MiB  (goal < 15 MiB)%s\n", median(helpMb),
              mark(median(helpMb) < 15));
  std::printf("startup: peak RSS prompt   median %7.2f MiB\n", promptPeak);
  return 0;
}
