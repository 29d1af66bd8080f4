#pragma once
// Runs build/cvn-console as an operator would: in script mode with captured output, or on a
// pseudo-terminal with keys sent and the screen text awaited. Each test gets a private HOME.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace cvn::e2e {

using namespace std::chrono_literals;

// A temporary home directory with ~/.cvn-console, removed at the end of the test.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& path() const { return path_; }
  std::string configDir() const { return path_ + "/.cvn-console"; }
  // Writes ~/.cvn-console/config.yml.
  void writeConfig(const std::string& yaml) const;
  // A version-1 configuration with production (and staging) pointing at `url`.
  void writeDefaultConfig(const std::string& url = "http://127.0.0.1:9",
                          const std::string& key = "k") const;
  std::string readFile(const std::string& relative) const;

 private:
  std::string path_;
};

// The whole of a file, as bytes; empty when it cannot be read.
std::string readWholeFile(const std::string& path);

struct ScriptResult {
  std::string out;
  std::string err;
  int status = -1;
};

// The environment of a child: HOME set, CVN_VERSION_URL empty (no version check), ENV and
// SCRIPT unset unless given in `extra`.
std::vector<std::string> childEnvironment(const std::string& home,
                                          const std::map<std::string, std::string>& extra);

// Runs the console with `args`; standard input is empty. Kills it after `limit`.
ScriptResult runScript(const std::string& home, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& extra = {},
                       std::chrono::milliseconds limit = 20s);
// The same with another copy of the console (an empty `binary`: the usual one).
ScriptResult runScriptAs(const std::string& binary, const std::string& home,
                         const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& extra = {},
                         std::chrono::milliseconds limit = 20s);
// The same with `input` on standard input (then its end), e.g. "y\n" for a question.
ScriptResult runScriptWithInput(const std::string& home, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& extra,
                                const std::string& input, std::chrono::milliseconds limit = 20s);
// The console binary the tests run.
std::string consoleBinary();

// A console started in script mode (standard input empty) that runs while the test goes on,
// for several at once. Its output waits in its pipes until finish() reads it, so it must stay
// within a pipe's size (64 KiB) meanwhile. One that is still running when it goes is killed.
class ScriptProcess {
 public:
  // An empty `binary`: the usual console.
  // A non-empty `input` is its standard input (then its end); otherwise that is empty.
  ScriptProcess(const std::string& home, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& extra = {},
                const std::string& binary = "", const std::string& input = "");
  ~ScriptProcess();
  ScriptProcess(const ScriptProcess&) = delete;
  ScriptProcess& operator=(const ScriptProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Reads its output until it ends; at `deadline` it is killed (SIGKILL) and timedOut() says
  // so. Then it is reaped and its result given.
  ScriptResult finish(std::chrono::steady_clock::time_point deadline);
  bool timedOut() const { return timedOut_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool reaped_ = false;
  bool timedOut_ = false;
};

// Runs the sqlite3 shell on the console's cache database under `home`; gives what it printed.
std::string sql(const TempHome& home, const std::string& statement);

// The console on a pseudo-terminal (80x24).
class Pty {
 public:
  // An empty `binary`: the usual console.
  Pty(const std::string& home, const std::map<std::string, std::string>& extra = {},
      const std::vector<std::string>& args = {}, const std::string& binary = "");
  ~Pty();

  void send(const std::string& keys);
  // Changes the terminal's size; the console hears of it by SIGWINCH.
  void resize(unsigned short rows, unsigned short columns);
  // Waits until `text` appears in the output after the mark; returns whether it did.
  bool waitFor(const std::string& text, std::chrono::milliseconds limit = 10s);
  // Everything read so far.
  const std::string& output() const { return output_; }
  // Output since the last call to mark().
  std::string sinceMark() const { return output_.substr(mark_); }
  void mark() { mark_ = output_.size(); }
  // Moves the mark just past the last occurrence of `text` (for waiting on what follows it).
  void markAfter(const std::string& text) {
    size_t at = output_.rfind(text);
    if (at != std::string::npos && at >= mark_) mark_ = at + text.size();
  }
  // Waits for the process to end; returns its exit status, or -1 after `limit`.
  int waitExit(std::chrono::milliseconds limit = 10s);
  bool running();
  pid_t pid() const { return pid_; }

 private:
  void pump(std::chrono::milliseconds limit);

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  bool exited_ = false;
  std::string output_;
  size_t mark_ = 0;
};

// build/cvn-sandbox on a free loopback port, stopped at the end of the test.
class Sandbox {
 public:
  explicit Sandbox(const std::vector<std::string>& options = {});
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& url() const { return url_; }
  static constexpr const char* kKey = "sandbox-key";

 private:
  pid_t pid_ = -1;
  std::string url_;
};

}  // namespace cvn::e2e
