#pragma once
// Pieces the benchmarks share: timing, the sandbox process and the curl baseline.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// The middle of `values` (the upper one of an even count).
inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

inline double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// A loopback server started as a child process that prints its URL on its first line,
// stopped when this goes.
struct StandInProcess {
  std::string url;
  pid_t pid = -1;

  StandInProcess() = default;
  StandInProcess(const StandInProcess&) = delete;
  StandInProcess& operator=(const StandInProcess&) = delete;
  ~StandInProcess() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // `args` with argv[0] included, looked up in PATH.
  bool start(std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) return false;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (line.rfind("http://", 0) != 0) return false;
    url = line;
    return true;
  }
};

// build/cvn-sandbox on a free loopback port, stopped when this goes.
struct SandboxProcess : StandInProcess {
  bool start(const std::string& bin, const std::vector<std::string>& options) {
    if (::access(bin.c_str(), X_OK) != 0) return false;
    std::vector<std::string> args = {bin, "--port", "0"};
    args.insert(args.end(), options.begin(), options.end());
    return StandInProcess::start(std::move(args));
  }
};

// One finished child process: its wall time (negative when it could not run or ended with a
// status other than 0) and its peak resident memory.
struct ProcessRun {
  double seconds = -1;
  double peakMiB = 0;
};

// One run of `program` with `args` (argv[0] included) and `env` (the current environment
// when null), its standard input and output on /dev/null. Timed and measured by
// build/peak-memory, which runs it as a child of its own: a child of the benchmark would count
// the benchmark's pages in its peak memory.
inline ProcessRun runProcess(const std::string& program, std::vector<std::string> args,
                             const std::vector<std::string>* env = nullptr) {
  char peakFile[] = "/tmp/cvn-bench-peak-XXXXXX";
  int fd = ::mkstemp(peakFile);
  if (fd < 0) return {};
  ::close(fd);
  args.erase(args.begin());
  args.insert(args.begin(), {CVN_PEAK_BIN, peakFile, program});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envCopy = env ? *env : std::vector<std::string>{};
  std::vector<char*> envp;
  for (auto& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, STDIN_FILENO);
    ::dup2(devnull, STDOUT_FILENO);
    if (env) {
      ::execve(CVN_PEAK_BIN, argv.data(), envp.data());
    } else {
      ::execv(CVN_PEAK_BIN, argv.data());
    }
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ProcessRun run;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    std::ifstream measured(peakFile);
    long long nanoseconds = 0;
    long kib = 0;
    if (measured >> nanoseconds >> kib) {
      run.seconds = static_cast<double>(nanoseconds) / 1e9;
      run.peakMiB = static_cast<double>(kib) / 1024.0;
    }
  }
  ::unlink(peakFile);
  return run;
}

// The wall time of runProcess alone.
inline double processSeconds(const std::string& program, std::vector<std::string> args,
                             const std::vector<std::string>* env = nullptr) {
  return runProcess(program, std::move(args), env).seconds;
}

// Wall time of one curl process fetching every address in turn (one connection, reused);
// negative when curl failed.
inline double curlSeconds(const std::vector<std::string>& urls) {
  char path[] = "/tmp/cvn-bench-curl-XXXXXX";
  int fd = ::mkstemp(path);
  if (fd < 0) return -1;
  ::close(fd);
  {
    std::ofstream cfg(path);
    for (const auto& u : urls) cfg << "url = \"" << u << "\"\n";
  }
  auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, STDOUT_FILENO);
    ::execlp("curl", "curl", "-s", "--config", path, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  double took = seconds(Clock::now() - start);
  ::unlink(path);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return took;
}

}  // namespace bench
