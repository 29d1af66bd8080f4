#include "net/ssh.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "output/colours.h"
#include "output/format.h"
#include "util/format.h"

extern char** environ;

namespace cvn::net {

namespace {

std::string lowerFirst(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string errnoText(int err) {
  return lowerFirst(std::strerror(err));
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The label width 0 and yellow labels, as both operations print before they start.
output::FormatSettings& useSSHLabels(const output::Streams& streams,
                                     output::FormatSettings& fallback) {
  output::FormatSettings& f = streams.format ? *streams.format : fallback;
  f.LabelWidth = 0;
  f.LabelColour = output::colours::Yellow;
  return f;
}

// --- Window changes ---------------------------------------------------------------------
// SIGWINCH is process-wide: its handler writes one byte into a non-blocking pipe (a full
// pipe drops the signal, which is harmless since the reader always copies the current size)
// and passes the signal on to the handler it replaced, so the line editor still learns of
// the change. The handler is installed for the length of a session only.

int winchPipe[2] = {-1, -1};
struct sigaction replacedWinch {};

void onWindowChange(int sig, siginfo_t* info, void* context) {
  int saved = errno;
  char byte = 0;
  ssize_t n = ::write(winchPipe[1], &byte, 1);
  (void)n;
  if (replacedWinch.sa_flags & SA_SIGINFO) {
    if (replacedWinch.sa_sigaction) replacedWinch.sa_sigaction(sig, info, context);
  } else if (replacedWinch.sa_handler != SIG_DFL && replacedWinch.sa_handler != SIG_IGN &&
             replacedWinch.sa_handler != nullptr) {
    replacedWinch.sa_handler(sig);
  }
  errno = saved;
}

bool openWinchPipe() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = ::pipe2(winchPipe, O_CLOEXEC | O_NONBLOCK) == 0; });
  return ok;
}

void drain(int fd) {
  char buf[64];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
}

class WindowChangeSubscription {
 public:
  WindowChangeSubscription() {
    if (!openWinchPipe()) return;
    drain(winchPipe[0]);
    struct sigaction sa {};
    sa.sa_sigaction = onWindowChange;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    // The old handler is recorded before ours can run.
    struct sigaction current {};
    ::sigaction(SIGWINCH, nullptr, &current);
    replacedWinch = current;
    active_ = ::sigaction(SIGWINCH, &sa, nullptr) == 0;
  }
  ~WindowChangeSubscription() {
    if (active_) ::sigaction(SIGWINCH, &replacedWinch, nullptr);
  }
  WindowChangeSubscription(const WindowChangeSubscription&) = delete;
  WindowChangeSubscription& operator=(const WindowChangeSubscription&) = delete;

  // Readable after a window change; -1 without a subscription.
  int fd() const { return active_ ? winchPipe[0] : -1; }

 private:
  bool active_ = false;
};

// --- Copying ----------------------------------------------------------------------------

// Writes all of `data` to `fd`, which may be non-blocking; gives up when `wake` becomes
// readable (the session has ended) or the write fails.
bool writeAll(int fd, const char* data, size_t size, int wake = -1) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd fds[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
      int ready = ::poll(fds, wake >= 0 ? 2 : 1, -1);
      if (ready < 0 && errno != EINTR) return false;
      if (wake >= 0 && (fds[1].revents & POLLIN)) return false;
      continue;
    }
    return false;
  }
  return true;
}

struct Session {
  const SessionConsole& console;
  int pty = -1;   // the controlling side of the pseudo-terminal
  int wake = -1;  // readable when the session has ended
  int windowChanges = -1;

  void copyWindowSize() const {
    winsize ws{};
    if (::ioctl(console.input, TIOCGWINSZ, &ws) != 0 || ::ioctl(pty, TIOCSWINSZ, &ws) != 0) {
      if (console.streams.out) {
        console.streams.out->write(util::sprintf("error resizing pty: %s\n", errnoText(errno)));
      }
    }
  }

  // The end of the console's input reaches the session as the terminal's end-of-file
  // character, as if typed.
  void sendEndOfFile() const {
    termios t{};
    char eof = ::tcgetattr(pty, &t) == 0 ? static_cast<char>(t.c_cc[VEOF]) : '\004';
    writeAll(pty, &eof, 1, wake);
  }

  // The second task of a session: keystrokes to the session and window changes to its size,
  // until the session ends. It only reads the console's input when poll says a byte is
  // there, so after the wake-up nothing meant for the prompt has been taken.
  void copyInput() const {
    bool inputOpen = true;
    char buf[4096];
    while (true) {
      pollfd fds[3] = {{wake, POLLIN, 0},
                       {windowChanges, POLLIN, 0},
                       {inputOpen ? console.input : -1, POLLIN, 0}};
      int ready = ::poll(fds, 3, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents) return;
      if (fds[1].revents & POLLIN) {
        drain(windowChanges);
        copyWindowSize();
      }
      if (fds[2].revents) {
        ssize_t n = ::read(console.input, buf, sizeof buf);
        if (n > 0) {
          if (!writeAll(pty, buf, static_cast<size_t>(n), wake)) return;
        } else if (n == 0) {
          sendEndOfFile();
          inputOpen = false;
        } else if (errno != EINTR && errno != EAGAIN) {
          inputOpen = false;
        }
      }
    }
  }

  // The calling thread's part: the session's output to the console until the session's
  // side of the terminal is closed (read fails with EIO).
  void copyOutput() const {
    char buf[4096];
    while (true) {
      pollfd fd{pty, POLLIN, 0};
      int ready = ::poll(&fd, 1, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return;
      }
      ssize_t n = ::read(pty, buf, sizeof buf);
      if (n > 0) {
        writeAll(console.output, buf, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EINTR || (errno == EAGAIN && !(fd.revents & (POLLHUP | POLLERR))))) {
        continue;
      }
      return;
    }
  }
};

struct Started {
  pid_t pid = -1;
  int pty = -1;
};

// Starts `program` on a new pseudo-terminal (its own session, the terminal as controlling
// terminal and as standard input, output and error), with the console's window size when
// there is one.
Result<Started> startOnPty(const std::string& program, const std::vector<std::string>& args,
                           const winsize* size) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int status[2];  // carries errno of a failed exec back
  if (::pipe2(status, O_CLOEXEC) != 0) return Error("pipe: " + errnoText(errno));
  Started s;
  s.pid = ::forkpty(&s.pty, nullptr, nullptr, size);
  if (s.pid < 0) {
    int err = errno;
    closeFd(status[0]);
    closeFd(status[1]);
    return Error("forkpty: " + errnoText(err));
  }
  if (s.pid == 0) {
    // Only async-signal-safe calls here: the console has other threads.
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGWINCH, SIGCHLD}) {
      ::signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execvp(program.c_str(), argv.data());
    int err = errno;
    ssize_t n = ::write(status[1], &err, sizeof err);
    (void)n;
    ::_exit(127);
  }
  closeFd(status[1]);
  ::fcntl(s.pty, F_SETFD, FD_CLOEXEC);
  int execErr = 0;
  ssize_t got;
  do {
    got = ::read(status[0], &execErr, sizeof execErr);
  } while (got < 0 && errno == EINTR);
  closeFd(status[0]);
  if (got == static_cast<ssize_t>(sizeof execErr)) {
    int raw = 0;
    while (::waitpid(s.pid, &raw, 0) < 0 && errno == EINTR) {
    }
    closeFd(s.pty);
    return Error("fork/exec " + program + ": " + errnoText(execErr));
  }
  return s;
}

// The program's exit status, or 128 + the number of the signal that ended it.
int waitFor(pid_t pid) {
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return 1;
}

// A guard that returns the terminal to its previous mode once, whatever happens.
class RawModeGuard {
 public:
  explicit RawModeGuard(const RawMode& mode) : mode_(mode) {}
  ~RawModeGuard() { leave(); }
  RawModeGuard(const RawModeGuard&) = delete;
  RawModeGuard& operator=(const RawModeGuard&) = delete;

  void enter() {
    if (mode_.enter && mode_.enter().ok()) entered_ = true;
  }
  void leave() {
    if (entered_ && mode_.leave) mode_.leave();
    entered_ = false;
  }

 private:
  const RawMode& mode_;
  bool entered_ = false;
};

// Copies in both directions until the session's side of the terminal closes, waits for the
// program, then stops the input task and closes the terminal. Gives the program's status.
Result<int> runSession(const SessionConsole& console, const Started& started, int windowChanges) {
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    Error failed("pipe: " + errnoText(errno));
    if (console.streams.out) {
      console.streams.out->write(util::sprintf("cmd.Run() failed with %s\n", failed.text()));
    }
    ::kill(started.pid, SIGHUP);
    waitFor(started.pid);
    return failed;
  }
  ::fcntl(started.pty, F_SETFL, ::fcntl(started.pty, F_GETFL) | O_NONBLOCK);

  Session session{console, started.pty, wake[0], windowChanges};
  std::thread input([&session] { session.copyInput(); });
  session.copyOutput();
  int status = waitFor(started.pid);

  char byte = 0;
  while (::write(wake[1], &byte, 1) < 0 && errno == EINTR) {
  }
  input.join();
  closeFd(wake[0]);
  closeFd(wake[1]);
  return status;
}

}  // namespace

Result<std::vector<std::string>> sshArguments(const std::string& keyPath, const std::string& user,
                                              const std::string& host,
                                              const std::vector<std::string>& extraArgs) {
  if (Status fit = checkUser(user); !fit) return fit.error();
  if (Status fit = checkAddress(host); !fit) return fit.error();
  std::vector<std::string> args;
  if (!keyPath.empty()) {
    args.push_back("-i");
    args.push_back(keyPath);
  }
  args.push_back(user + "@" + host);
  if (!extraArgs.empty()) {
    args.push_back("--");
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  }
  return args;
}

Result<int> Connect(const SessionConsole& console, const config::Settings& settings,
                    const config::Config& config, const std::string& displayName,
                    const std::string& host, const std::string& user,
                    const std::vector<std::string>& extraArgs) {
  output::FormatSettings fallback;
  output::Streams streams = console.streams;
  streams.format = &useSSHLabels(console.streams, fallback);
  output::String(streams, "Opening SSH Connection",
                 util::sprintf("%s (%s@%s)", displayName, user, host));

  Result<int> status = Error("not started");
  auto reportFailedStart = [&](const Error& error) {
    if (console.streams.out) {
      console.streams.out->write(util::sprintf("cmd.Run() failed with %s\n", error.text()));
    }
    status = error;
  };
  auto args = sshArguments(config.SSHKey, user, host, extraArgs);
  if (!args.ok()) {
    reportFailedStart(args.error());
  } else {
    bool terminal = ::isatty(console.input) == 1;
    winsize size{};
    bool haveSize = terminal && ::ioctl(console.input, TIOCGWINSZ, &size) == 0;
    // Subscribed before the start, so no change made while the program starts is lost.
    std::optional<WindowChangeSubscription> windowChanges;
    if (terminal) windowChanges.emplace();
    auto started = startOnPty(settings.SSHProgram, *args, haveSize ? &size : nullptr);
    if (!started.ok()) {
      reportFailedStart(started.error());
    } else {
      RawModeGuard raw(console.rawMode);
      if (terminal) raw.enter();
      status = runSession(console, *started, windowChanges ? windowChanges->fd() : -1);
      ::close(started->pty);
      // Back to the previous mode first, so the heading and the prompt after it are drawn
      // by a terminal that turns "\n" into a new line again.
      raw.leave();
    }
  }
  output::Heading(streams, "SSH Connection closed");
  return status;
}

Status ClearKnownHosts(const output::Streams& streams, const config::Settings& settings,
                       const std::string& host, int outputFd, int errorFd) {
  if (Status fit = checkAddress(host); !fit) return fit;
  output::FormatSettings fallback;
  output::Streams s = streams;
  s.format = &useSSHLabels(streams, fallback);
  output::Heading(s, util::sprintf("Removing %s from .known_hosts", host));

  const std::string& program = settings.SSHKeygenProgram;
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("-R"),
                          const_cast<char*>(host.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return Status::Ok();
  posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
  pid_t pid = -1;
  int err = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err == 0) waitFor(pid);
  return Status::Ok();
}

namespace {

// "^(.+)\.(.+)$": a dot with at least one character on each side.
bool looksLikeHostName(const std::string& text) {
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '.') return true;
  }
  return false;
}

std::string param(const std::map<std::string, std::string>& params, const std::string& name) {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

}  // namespace

Result<UserHost> getUserHost(const std::map<std::string, std::string>& params,
                             const output::Streams& streams,
                             const ServerAddressLookup& lookupServerName, const Resolver& resolve) {
  UserHost result;
  result.user = param(params, "username");
  if (result.user.empty()) result.user = DefaultSSHUser;
  if (Status fit = checkUser(result.user); !fit) return fit.error();
  std::string host = param(params, "host");
  if (looksLikeHostName(host)) {
    result.address = LookupHostname(streams, host, resolve);
  } else if (lookupServerName) {
    result.address = lookupServerName(host);
  }
  if (result.address.empty()) return ErrServerNotFound;
  return result;
}

}  // namespace cvn::net
