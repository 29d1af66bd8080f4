/*
 * Runs a child with fork and execvp and reads its standard output through one pipe, while a second
 * close-on-exec pipe reports a failed exec. The parent then reaps the child and turns its exit
 * into an error text. With an interrupt flag, reading goes through a 100 ms poll so the flag can
 * be checked and SIGINT sent once.
 */
#include "util/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cvn::util {

namespace {

// Brings strerror text into the lower-case style of the error messages: "No such file or
// directory" gives "no such file or directory".
std::string lowerFirst(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

Result<std::string> runCapture(const std::string& program, const std::vector<std::string>& args,
                               const InterruptFlag* interrupt) {
  if (interrupt && interrupt->raised()) return Error("signal: interrupt");
  int out[2];
  int status[2];  // carries errno of a failed exec back to the parent
  if (pipe2(out, O_CLOEXEC) != 0) return Error(std::string("pipe: ") + std::strerror(errno));
  if (pipe2(status, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return Error(std::string("pipe: ") + std::strerror(errno));
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {out[0], out[1], status[0], status[1]}) close(fd);
    return Error("fork/exec " + program + ": " + lowerFirst(std::strerror(errno)));
  }
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    execvp(program.c_str(), argv.data());
    int err = errno;
    ssize_t n = write(status[1], &err, sizeof err);
    (void)n;
    _exit(127);
  }
  // The parent has to close its write ends, or the reads below would never see end of file.
  close(out[1]);
  close(status[1]);

  std::string collected;
  char buf[4096];
  bool stopped = false;
  while (true) {
    if (interrupt) {
      pollfd fd{out[0], POLLIN, 0};
      int ready = poll(&fd, 1, 100);
      if (ready < 0 && errno != EINTR) break;
      if (ready <= 0) {
        // SIGINT is sent once only; the loop goes on reading until the child closes its output.
        if (interrupt->raised() && !stopped) {
          kill(pid, SIGINT);
          stopped = true;
        }
        continue;
      }
    }
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    collected.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  int execErr = 0;
  // A successful exec closes the child's write end through O_CLOEXEC, so this read gets 0 bytes; a
  // full int arrives only from a failed exec.
  ssize_t got = read(status[0], &execErr, sizeof execErr);
  close(status[0]);

  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof execErr)) {
    return Error("fork/exec " + program + ": " + lowerFirst(std::strerror(execErr)));
  }
  if (WIFSIGNALED(raw)) return Error("signal: " + lowerFirst(strsignal(WTERMSIG(raw))));
  if (WIFEXITED(raw) && WEXITSTATUS(raw) != 0) {
    return Error("exit status " + std::to_string(WEXITSTATUS(raw)));
  }
  return collected;
}

std::string shellQuote(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    // Each single quote closes the quoted run, adds an escaped quote and opens a new run.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += "'";
  return out;
}

}  // namespace cvn::util
