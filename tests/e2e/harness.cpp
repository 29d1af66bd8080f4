/*
 * Starts the console and the sandbox API as child processes for end-to-end tests, each console run
 * getting a temporary home whose config names the URL and key to use. ScriptProcess runs the
 * console on pipes: any input is written once at the start, then stdout and stderr are drained
 * together until both close or a deadline kills the child. Pty runs it on a pseudo-terminal,
 * sending keys and pumping output into a buffer that waitFor searches. Both build the child's
 * environment with childEnvironment, and both kill and reap a child still running when they are
 * destroyed.
 */
#include "e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace cvn::e2e {

namespace fs = std::filesystem;

// mkdtemp fills in the XXXXXX in place, so the string's own buffer is passed and the filled-in
// name becomes the home.
TempHome::TempHome() {
  std::string tmpl = (fs::temp_directory_path() / "cvn-e2e-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  fs::create_directories(configDir());
}

// The error code keeps a failed removal from throwing out of the destructor; the directory is
// simply left behind.
TempHome::~TempHome() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// The temporary stream is flushed and closed at the end of this statement, so chmod sees the
// finished file and narrows it to 0600.
void TempHome::writeConfig(const std::string& yaml) const {
  std::ofstream(configDir() + "/config.yml") << yaml;
  ::chmod((configDir() + "/config.yml").c_str(), 0600);
}

// Production and staging get the same URL and key, so whichever environment the console picks
// reaches the same server.
void TempHome::writeDefaultConfig(const std::string& url, const std::string& key) const {
  writeConfig("version: 1\nssh-key: \"\"\nenvironments:\n  production:\n    url: " + url +
              "\n    api-key: " + key + "\n  staging:\n    url: " + url + "\n    api-key: " + key +
              "\n");
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string TempHome::readFile(const std::string& relative) const {
  return readWholeFile(path_ + "/" + relative);
}

// Only the six listed variables are inherited, and extras are applied last so they override HOME,
// TERM and the rest. The map sorts by name, giving one "NAME=value" per variable in name order.
std::vector<std::string> childEnvironment(const std::string& home,
                                          const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> vars;
  for (const char* name :
       {"PATH", "LANG", "LC_ALL", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const char* v = std::getenv(name)) vars[name] = v;
  }
  vars["HOME"] = home;
  vars["TERM"] = "xterm";
  vars["CVN_VERSION_URL"] = "";
  vars["INPUTRC"] = "/dev/null";
  for (const auto& [k, v] : extra) vars[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

// The statement is put inside double quotes on a shell line, so it must hold no double quote. A
// failed popen or a missing database gives an empty string; otherwise sqlite3 prints one line per
// row, e.g. "0\n0\n" for two zero counts.
std::string sql(const TempHome& home, const std::string& statement) {
  std::string command = "sqlite3 '" + home.configDir() + "/cache/cache.db' \"" + statement + "\"";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

std::string consoleBinary() {
  // CVN_E2E_CONSOLE points the tests at another build of the console.
  const char* binary = std::getenv("CVN_E2E_CONSOLE");
  // An empty CVN_E2E_CONSOLE counts as unset.
  return binary && *binary ? binary : CVN_CONSOLE_BIN;
}

namespace {

// Runs only in a forked child. If execve returns, _exit(127) ends the child without running the
// parent's exit handlers or flushing its buffers.
[[noreturn]] void execConsole(const std::vector<std::string>& args,
                              const std::vector<std::string>& env,
                              const std::string& binaryPath = "") {
  std::string chosen = binaryPath.empty() ? consoleBinary() : binaryPath;
  const char* binary = chosen.c_str();
  std::vector<char*> argv{const_cast<char*>(binary)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  execve(binary, argv.data(), envp.data());
  _exit(127);
}

// Death by a signal maps to 128 plus its number, so a SIGKILL (9) reads as 137 and never as the 0
// or 1 the tests look for.
int decodeStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

ScriptResult runScript(const std::string& home, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& extra,
                       std::chrono::milliseconds limit) {
  return runScriptAs("", home, args, extra, limit);
}

ScriptResult runScriptAs(const std::string& binary, const std::string& home,
                         const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& extra,
                         std::chrono::milliseconds limit) {
  ScriptProcess process(home, args, extra, binary);
  return process.finish(std::chrono::steady_clock::now() + limit);
}

ScriptResult runScriptWithInput(const std::string& home, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& extra,
                                const std::string& input, std::chrono::milliseconds limit) {
  ScriptProcess process(home, args, extra, "", input);
  return process.finish(std::chrono::steady_clock::now() + limit);
}

ScriptProcess::ScriptProcess(const std::string& home, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& extra,
                             const std::string& binary, const std::string& input) {
  // The input pipe is made only when there is input; dup2 clears close-on-exec on its copies, so
  // the console keeps just fds 0, 1 and 2.
  int outPipe[2], errPipe[2], inPipe[2] = {-1, -1};
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 ||
      (!input.empty() && pipe2(inPipe, O_CLOEXEC) != 0)) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> env = childEnvironment(home, extra);
  pid_ = fork();
  if (pid_ == 0) {
    // Without input, standard input is /dev/null, so a question reads end of file at once instead
    // of waiting.
    int in = input.empty() ? open("/dev/null", O_RDONLY) : inPipe[0];
    dup2(in, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    execConsole(args, env, binary);
  }
  // The parent drops its write ends so finish sees end of file once every holder of the child's
  // ends has closed them.
  close(outPipe[1]);
  close(errPipe[1]);
  if (!input.empty()) {
    // A few bytes fit the pipe whole: written and closed before anything is read back.
    close(inPipe[0]);
    // Ignored for the whole test process, so a console that exits without reading makes write fail
    // instead of killing the test.
    signal(SIGPIPE, SIG_IGN);
    (void)!write(inPipe[1], input.data(), input.size());
    close(inPipe[1]);
  }
  out_ = outPipe[0];
  err_ = errPipe[0];
}

ScriptProcess::~ScriptProcess() {
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int raw = 0;
    waitpid(pid_, &raw, 0);
  }
}

// Both pipes are read in one poll loop so neither fills and stalls the child. On the deadline the
// child gets SIGKILL, which decodeStatus turns into 137; a second call returns an empty result.
ScriptResult ScriptProcess::finish(std::chrono::steady_clock::time_point deadline) {
  ScriptResult result;
  if (reaped_) return result;
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  int open = (out_ >= 0) + (err_ >= 0);
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid_, SIGKILL);
      timedOut_ = true;
      break;
    }
    // A poll that times out or is interrupted just goes round to check the deadline again.
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  out_ = err_ = -1;
  int raw = 0;
  waitpid(pid_, &raw, 0);
  reaped_ = true;
  result.status = decodeStatus(raw);
  return result;
}

Pty::Pty(const std::string& home, const std::map<std::string, std::string>& extra,
         const std::vector<std::string>& args, const std::string& binary) {
  std::vector<std::string> env = childEnvironment(home, extra);
  winsize ws{24, 80, 0, 0};
  // The child gets a 24 by 80 terminal as its controlling terminal, so the console sees an
  // interactive session.
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) execConsole(args, env, binary);
  // Non-blocking, so pump's read loop ends when the terminal is empty instead of blocking.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty() {
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int raw = 0;
    waitpid(pid_, &raw, 0);
  }
  if (master_ >= 0) close(master_);
}

void Pty::resize(unsigned short rows, unsigned short columns) {
  winsize ws{rows, columns, 0, 0};
  ioctl(master_, TIOCSWINSZ, &ws);
}

// A full terminal buffer gives EAGAIN; pumping output lets the child go on and drain its input.
// Any other error drops the rest of the keys.
void Pty::send(const std::string& keys) {
  size_t done = 0;
  while (done < keys.size()) {
    ssize_t n = write(master_, keys.data() + done, keys.size() - done);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) {
        pump(10ms);
        continue;
      }
      return;
    }
    done += static_cast<size_t>(n);
  }
}

// Waits up to the limit for output, then reads until read returns nothing left or an error.
void Pty::pump(std::chrono::milliseconds limit) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, static_cast<int>(limit.count())) <= 0) return;
  char buf[4096];
  while (true) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return;
    output_.append(buf, static_cast<size_t>(n));
  }
}

// Only output from mark_ onward counts, so text seen before the mark cannot satisfy a later wait.
bool Pty::waitFor(const std::string& text, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (output_.find(text, mark_) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pump(20ms);
  }
  return true;
}

bool Pty::running() {
  if (exited_) return false;
  int raw = 0;
  pid_t r = waitpid(pid_, &raw, WNOHANG);
  if (r == pid_) {
    exited_ = true;
    status_ = decodeStatus(raw);
  }
  return !exited_;
}

// Returns -1 if the child is still running at the deadline; the last pump(0ms) collects what it
// wrote before exiting.
int Pty::waitExit(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    pump(20ms);
  }
  pump(0ms);
  return status_;
}

Sandbox::Sandbox(const std::vector<std::string>& options) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const char* binary = std::getenv("CVN_E2E_SANDBOX");
  if (!binary || !*binary) binary = CVN_SANDBOX_BIN;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    std::vector<char*> argv{const_cast<char*>(binary), const_cast<char*>("--port"),
                            const_cast<char*>("0")};
    for (const auto& o : options) argv.push_back(const_cast<char*>(o.c_str()));
    argv.push_back(nullptr);
    execv(binary, argv.data());
    _exit(127);
  }
  close(out[1]);
  // The first line is the base URL; a sanitizer build on a busy machine may take a while.
  pollfd fd{out[0], POLLIN, 0};
  char c;
  while (poll(&fd, 1, 30000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') url_ += c;
  close(out[0]);
  if (url_.rfind("http://", 0) != 0) throw std::runtime_error("sandbox did not start: " + url_);
}

Sandbox::~Sandbox() {
  if (pid_ > 0) {
    // SIGTERM, then a blocking wait so the sandbox is gone before the next test starts.
    kill(pid_, SIGTERM);
    int raw = 0;
    waitpid(pid_, &raw, 0);
  }
}

}  // namespace cvn::e2e
