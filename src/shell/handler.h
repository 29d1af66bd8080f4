#pragma once
// The console's state and its command table, the pattern router and the base of every
// command handler.
#include <re2/re2.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/settings.h"
#include "output/streams.h"
#include "shell/completion.h"
#include "shell/console_log.h"
#include "shell/help.h"
#include "shell/line_editor.h"
#include "util/env.h"
#include "util/interrupt.h"
#include "util/result.h"
#include "util/wait_counter.h"

namespace cvn::api {
class State;  // API back-off state (api/)
}
namespace cvn::cache {
class Cache;  // cache database, lock, lookup record, rescue passwords (cache/)
}
namespace cvn::models {
class Primer;  // the background priming of the server list (models/)
}

namespace cvn::shell {

class Handler;

using Params = std::map<std::string, std::string>;
using Action = std::function<void(Params&, Handler&)>;

// One routing pattern: literal words, <name> placeholders and an optional final <...>.
struct Cmd {
  std::string format;
  Action fun;
};

// An ordered list of patterns; the first that matches runs.
class CommandRunner {
 public:
  CommandRunner& Add(std::string format, Action fun) {
    cmds_.push_back({std::move(format), std::move(fun)});
    return *this;
  }
  // Returns whether a pattern matched (and its action ran).
  bool Handle(const std::vector<std::string>& words, Handler& handler) const;

 private:
  std::vector<Cmd> cmds_;
};

// Matches `words` against one pattern; on success fills `params` (placeholders and, for an
// open-ended pattern, "remainder").
bool matchPattern(const std::string& format, const std::vector<std::string>& words, Params& params);

class Command {
 public:
  virtual ~Command() = default;
  virtual CompletionItem Completer(Handler& handler) = 0;
  virtual Help HelpAll() = 0;
  virtual void Run(const std::vector<std::string>& words, Handler& handler) = 0;
};

// Base of every command handler: holds nothing, offers the shared output helpers.
class Helper : public Command {
 protected:
  // "   %-45s %s\n" to standard output.
  static void render(Handler& handler, const std::string& name, const std::string& description);
  // The error line on the console log.
  static void renderError(Handler& handler, const std::string& title, const Error& error);
  static void renderHeader(Handler& handler, const std::string& text);
  // The help page of `path` from this command's own help tree.
  void renderHelp(Handler& handler, const std::vector<std::string>& path);
  // An action that prints the help page of `path`.
  Action helpPage(std::vector<std::string> path);
};

struct ReadValueInput {
  std::string Prompt;
  std::shared_ptr<RE2> Match;
  std::string MatchError;
  int Padding = 0;
};

// The process-wide state, built once in main (tests build their own). Everything that lives
// for the whole run and is shared between commands has its home here.
struct Process {
  config::Config config;
  config::Settings settings = config::Settings::Defaults();
  util::Environment* env = &util::processEnvironment();
  output::Sink* out = &output::standardOutput();
  ConsoleLog log{&output::standardError()};
  output::FormatSettings format;
  std::function<int()> terminalColumns = [] { return 0; };
  util::WaitCounter PrimeWait;
  util::WaitCounter VersionWait;
  util::InterruptFlag* interrupt = &util::operatorInterrupt();
  // Owned by main; absent in tests that do not need them.
  api::State* api = nullptr;
  cache::Cache* cache = nullptr;
  models::Primer* primer = nullptr;  // uses `cache`
};

class Handler {
 public:
  explicit Handler(Process& process, std::string version = "")
      : Version(std::move(version)), process_(process) {}

  std::map<std::string, std::unique_ptr<shell::Command>> Commands;
  std::vector<std::string> Keys;
  LineEditor* Instance = nullptr;
  std::string Version;
  std::set<std::string> Modules;

  void Register(const std::string& word, std::unique_ptr<shell::Command> command);
  CompletionItem Completer();
  // Dispatches one line.
  void Command(const std::string& line);
  bool HasModule(const std::string& name) const { return Modules.count(name) > 0; }
  bool HasScript() const { return env().get("SCRIPT") == "1"; }

  void SetTerm(LineEditor* instance) { Instance = instance; }
  void SetTitle();
  void UpdatePrompt();
  // The main prompt for an environment name.
  static std::string promptFor(const std::string& environment);

  Result<std::string> ReadValue(const ReadValueInput& input);
  // `text` is the question already formatted; the answer is "y", "n" or the default.
  std::string Question(const std::string& defaultAnswer, const std::string& text);
  std::string ReadLine(const std::string& text);

  // Process-wide state.
  Process& process() { return process_; }
  output::Sink& out() { return *process_.out; }
  output::Sink& log() { return process_.log; }
  output::Streams streams() {
    return {process_.out, &process_.log, &process_.format, process_.terminalColumns};
  }
  util::Environment& env() const { return *process_.env; }
  config::Config& config() { return process_.config; }
  const config::Settings& settings() const { return process_.settings; }
  util::WaitCounter& PrimeWait() { return process_.PrimeWait; }
  util::WaitCounter& VersionWait() { return process_.VersionWait; }
  util::InterruptFlag& interrupt() { return *process_.interrupt; }
  api::State* apiState() { return process_.api; }
  cache::Cache* cache() { return process_.cache; }
  models::Primer* primer() { return process_.primer; }

 private:
  Process& process_;
};

}  // namespace cvn::shell
