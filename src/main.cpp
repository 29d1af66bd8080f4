// Start-up, script mode and the interactive loop of cvn-console.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "api/state.h"
#include "build_info.h"
#include "cache/cache.h"
#include "commands/all_commands.h"
#include "commands/cache_command.h"
#include "commands/changelog.h"
#include "commands/client_command.h"
#include "commands/config_command.h"
#include "commands/dig_command.h"
#include "commands/dns_command.h"
#include "commands/env_command.h"
#include "commands/help_command.h"
#include "commands/ip_command.h"
#include "commands/quit_exit.h"
#include "commands/server_command.h"
#include "commands/shell_completion.h"
#include "commands/shortcuts.h"
#include "commands/srs_command.h"
#include "commands/ssh_command.h"
#include "commands/version_command.h"
#include "config/config.h"
#include "models/cache_control.h"
#include "models/cache_errors.h"
#include "models/context.h"
#include "models/environments.h"
#include "models/key_modules.h"
#include "models/primer.h"
#include "models/version.h"
#include "output/banner.h"
#include "output/held_back.h"
#include "output/no_colour.h"
#include "output/terminal.h"
#include "shell/handler.h"
#include "shell/holding_editor.h"
#include "shell/readline_editor.h"
#include "util/strings.h"

namespace {

using namespace cvn;

// The process's context, the lines start-up holds back and its start-up version check once
// main has built them.
models::Context* running = nullptr;
output::HeldBack* startupLines = nullptr;
commands::BackgroundVersionCheck* versionCheck = nullptr;

// Ends the process without running destructors under background tasks that may still be
// running. Job followers are stopped and joined; a priming pass or version check that is over
// is joined, and one the operator stopped waiting for is let go to end with the process. The
// version check is first told to give up: a download stops, and no half-written build is
// left beside the executable. Lines start-up still holds back come out first.
[[noreturn]] void finish(int status) {
  if (startupLines) startupLines->release();
  if (running) {
    if (running->api) running->api->followers().stopAll();
    if (running->primer) {
      if (running->PrimeWait.count() == 0) {
        running->primer->Wait();
      } else {
        running->primer->Release();
      }
    }
    if (versionCheck) {
      versionCheck->abandon();
      if (running->VersionWait.count() == 0) {
        versionCheck->join();
      } else {
        versionCheck->release();
      }
    }
  }
  std::fflush(nullptr);
  _exit(status);
}

void registerCommands(shell::Handler& handler) {
  commands::registerAll(handler, finish);
}

// The start-up question about the key's modules, asked on a thread of its own while the rest
// of start-up, and in script mode the command, goes on. What the request would log is held
// back and shown, with its outcome, where start-up has always shown them: before the
// command's first output (output/held_back.h).
class KeyRequest {
 public:
  explicit KeyRequest(models::Context& context) {
    api::Context api = context.apiContext();
    api.notice = [this](std::string_view line) { notices_.emplace_back(line); };
    try {
      thread_ = std::thread([this, api = std::move(api)] { result_ = models::KeyModules(api); });
    } catch (const std::system_error&) {
      result_ = models::KeyModules(api);
    }
  }
  Result<std::set<std::string>> take(output::Sink& log) {
    if (thread_.joinable()) thread_.join();
    for (const std::string& line : notices_) log.write(line + "\n");
    return std::move(result_);
  }

 private:
  std::vector<std::string> notices_;
  Result<std::set<std::string>> result_ = std::set<std::string>{};
  std::thread thread_;
};

// The modules the key may use; without an answer the set stays empty. What the request
// logged, and its failure, go to `log`: where the console log goes.
void readKeyModules(shell::Handler& handler, KeyRequest& request, output::Sink& log) {
  auto modules = request.take(log);
  if (!modules) {
    log.write("ERROR: Unable to get info about the API key: " + modules.error().text() + "\n");
    return;
  }
  handler.Modules = std::move(*modules);
}

// `--help` / `-h` and `--version` / `-V` as the only argument are answered before the
// configuration is read, so they work where there is none yet. No command word begins with
// "-", so every other argument keeps its meaning.
std::optional<int> answerOption(int argc, char** argv, models::Context& context,
                                const std::string& version) {
  if (argc != 2) return std::nullopt;
  const std::string_view option = argv[1];
  if (option == "--version" || option == "-V") {
    context.out->write("cvn-console " + version + "\n");
    return 0;
  }
  if (option == "--help" || option == "-h") {
    shell::Handler handler(context, version);
    registerCommands(handler);
    return handler.Command("help").exitStatus();
  }
  return std::nullopt;
}

[[noreturn]] void interactiveLoop(shell::Handler& handler, shell::ReadlineEditor& editor) {
  while (true) {
    shell::ReadResult read = editor.readLine({});
    if (read.kind == shell::ReadResult::Kind::Interrupt) {
      if (read.text.empty()) {
        editor.close();
        finish(0);
      }
      continue;
    }
    if (read.kind == shell::ReadResult::Kind::Eof) break;
    std::string line = util::trimSpace(read.text);
    handler.context().interrupt->clear();
    (void)handler.Command(line);
  }
  // Leaving waits for the background work (for the version check a short while only);
  // Ctrl-C ends the wait.
  auto& context = handler.context();
  context.interrupt->clear();
  if (context.PrimeWait.waitUnless(context.interrupt)) {
    (void)models::version::WaitBeforeLeaving(context);
  }
  editor.close();
  finish(0);
}

}  // namespace

int main(int argc, char** argv) {
  static models::Context context;
  running = &context;
  context.terminalColumns = output::terminalColumns;
  context.outputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
  // NO_COLOR: nothing that leaves the process carries colour or style. The two standard
  // sinks drop it here; the line editor does the same for its prompt and writer.
  const bool colour = !output::noColourWanted(*context.env);
  static output::NoColourSink plainOut(output::standardOutput());
  static output::NoColourSink plainErr(output::standardError());
  if (!colour) {
    context.out = &plainOut;
    context.err = &plainErr;
    context.log.setDestination(&plainErr);
  }
  const std::string version = generated::kVersion;

  context.settings = config::Settings::Load(*context.env);

  // Completion for the operator's shell (CVN_COMPLETE, set by the scripts of completion/):
  // the candidates for the words given, and nothing else of a start.
  if (std::string shell = context.env->get("CVN_COMPLETE"); !shell.empty()) {
    finish(commands::RunShellCompletion(
        context, shell, std::vector<std::string>(argv + 1, argv + argc), registerCommands));
  }

  if (std::optional<int> status = answerOption(argc, argv, context, version)) finish(*status);
  config::LoadOutcome loaded =
      config::LoadConfig(version, *context.env, context.settings, *context.out);
  if (!loaded.config) finish(loaded.exitStatus);
  context.config = std::move(*loaded.config);
  // Said at every start until it is put right, where a script hears it too.
  if (std::string warning = config::readableKeysWarning(context.config); !warning.empty()) {
    context.err->write(warning + "\n");
  }
  context.load();
  // Every request and cache table is for the current environment: one the configuration
  // lacks ends the run before anything is asked of it.
  if (Status known = models::CheckCurrentEnvironment(context); !known) {
    context.err->write("ERROR: " + known.error().text() + "\n");
    finish(1);
  }

  // The API state goes before the console log it writes to (job followers end with it).
  static api::State apiState;
  context.api = &apiState;
  KeyRequest keyRequest(context);

  static shell::Handler handler(context, version);
  registerCommands(handler);

  static cache::Cache cache({.configDir = context.config.ConfigDir});
  context.cache = &cache;
  // Declared after the cache, so it goes first: its pass uses the cache.
  static models::Primer primer(context.apiContext(false), cache, context.log);
  context.primer = &primer;
  cache.InitializeOnFirstUse(context.config.GetStages(), [&log = context.log](const auto& outcome) {
    models::logInitializeOutcome(log, cache, outcome);
  });

  shell::installConsoleSignals();
  // A single command from the arguments never reads or adds history, so it runs without the
  // file (a read-only home still runs scripts).
  bool scriptMode = argc > 1;
  auto editor = shell::ReadlineEditor::Create(
      {.historyFile = scriptMode ? "" : context.config.ConfigDir + "/history.db",
       .historyLimit = 500,
       .completion = handler.Completer(),
       .colour = colour});
  if (!editor) {
    std::fprintf(stderr, "%s\n", editor.error().text().c_str());
    finish(2);
  }
  handler.SetTerm(editor->get());
  handler.SetTitle();
  context.err = &(*editor)->stderrWriter();
  static output::NullSink discard;
  output::Sink& logDestination =
      handler.HasScript() ? static_cast<output::Sink&>(discard) : (*editor)->stderrWriter();
  context.log.setDestination(&logDestination);

  handler.UpdatePrompt();
  output::HeldBack keyLines([&] { readKeyModules(handler, keyRequest, logDestination); });
  startupLines = &keyLines;
  // A single command does not wait for the answer: its own requests go out meanwhile, and
  // whatever it shows first (on either stream, in a question, through a program it starts)
  // waits for the key request's lines.
  output::HoldingSink holdingOut(keyLines, *context.out);
  output::HoldingSink holdingErr(keyLines, *context.err);
  output::HoldingSink holdingLog(keyLines, logDestination);
  shell::HoldingEditor holdingEditor(keyLines, **editor);
  if (scriptMode) {
    context.out = &holdingOut;
    context.err = &holdingErr;
    context.log.setDestination(&holdingLog);
    context.heldBack = &keyLines;
    handler.SetTerm(&holdingEditor);
  } else {
    keyLines.release();
  }
  // Declared after everything it uses, so it would go first; it raises VersionWait itself.
  static commands::BackgroundVersionCheck startupCheck(handler);
  versionCheck = &startupCheck;

  if (argc > 1) {
    Outcome outcome =
        handler.Command(shell::scriptLine(std::vector<std::string>(argv + 1, argv + argc)));
    (void)models::version::WaitBeforeLeaving(handler.context());
    finish(outcome.exitStatus());
  }

  models::StartPriming(context, context.environment);
  output::Banner(handler.out(), version, context.config.HideBanner);
  handler.out().write("Type `help` for commands.\n");
  interactiveLoop(handler, **editor);
}
