// Start-up, script mode and the interactive loop of cvn-console.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "api/customer/info.h"
#include "api/state.h"
#include "build_info.h"
#include "cache/cache.h"
#include "commands/cache_command.h"
#include "commands/changelog.h"
#include "commands/config_command.h"
#include "commands/context.h"
#include "commands/env_command.h"
#include "commands/help_command.h"
#include "commands/quit_exit.h"
#include "commands/shortcuts.h"
#include "config/config.h"
#include "models/cache_errors.h"
#include "models/primer.h"
#include "output/banner.h"
#include "output/terminal.h"
#include "shell/handler.h"
#include "shell/readline_editor.h"
#include "util/strings.h"

namespace {

using namespace cvn;

// Ends the process without running destructors under background tasks that may still be
// running (priming, job followers); they end with the process.
[[noreturn]] void finish(int status) {
  std::fflush(nullptr);
  _exit(status);
}

void registerCommands(shell::Handler& handler) {
  handler.Register("cache", std::make_unique<commands::CacheHandler>());
  handler.Register("changelog", std::make_unique<commands::ChangelogHandler>());
  handler.Register("config", std::make_unique<commands::ConfigHandler>());
  handler.Register("env", std::make_unique<commands::EnvHandler>());
  handler.Register("shortcuts", std::make_unique<commands::ShortcutsHandler>());
  handler.Register("help", std::make_unique<commands::HelpHandler>());
  handler.Register("quit", std::make_unique<commands::QuitHandler>());
  handler.Register("exit", std::make_unique<commands::ExitHandler>());
}

// The line built from the program's arguments: spaces inside an argument become U+00A0 (at
// most 100 of them) so that the argument stays one word.
std::string scriptLine(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.push_back(util::spacesToNbsp(argv[i], 100));
  return util::join(words, " ");
}

// The modules the key may use; without an answer the set stays empty.
void readKeyModules(shell::Handler& handler) {
  auto session = api::GetSession(commands::apiContext(handler), "api");
  if (!session) return;
  auto info = api::customer::info::API{*session}.GetInfo();
  if (!info) {
    handler.log().write("ERROR: Unable to get info about the API key: " + info.error().text() +
                        "\n");
    return;
  }
  if (info->Modules) {
    for (const std::string& module : *info->Modules) handler.Modules.insert(module);
  }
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
    handler.interrupt().clear();
    handler.Command(line);
  }
  handler.PrimeWait().wait();
  handler.VersionWait().wait();
  editor.close();
  finish(0);
}

}  // namespace

int main(int argc, char** argv) {
  static shell::Process process;
  process.terminalColumns = output::terminalColumns;
  const std::string version = generated::kVersion;

  process.settings = config::Settings::Load(*process.env);
  config::LoadOutcome loaded =
      config::LoadConfig(version, *process.env, process.settings, *process.out);
  if (!loaded.config) finish(loaded.exitStatus);
  process.config = std::move(*loaded.config);

  static shell::Handler handler(process, version);
  registerCommands(handler);

  // The API state goes before the console log it writes to (job followers end with it).
  static api::State apiState;
  process.api = &apiState;
  static cache::Cache cache({.configDir = process.config.ConfigDir});
  process.cache = &cache;
  // Declared after the cache, so it would go first: its pass uses the cache.
  static models::Primer primer(commands::apiContext(handler, false), cache, process.log);
  process.primer = &primer;
  models::logInitializeFailures(process.log, cache.Initialize(process.config.GetStages()));

  shell::installConsoleSignals();
  auto editor =
      shell::ReadlineEditor::Create({.historyFile = process.config.ConfigDir + "/history.db",
                                     .historyLimit = 500,
                                     .completion = handler.Completer()});
  if (!editor) {
    std::fprintf(stderr, "%s\n", editor.error().text().c_str());
    finish(2);
  }
  handler.SetTerm(editor->get());
  handler.SetTitle();
  process.log.setDestination(&(*editor)->stderrWriter());
  static output::NullSink discard;
  if (handler.HasScript()) process.log.setDestination(&discard);

  handler.Commands.at("env")->Run({"env", "production", "initialise"}, handler);
  readKeyModules(handler);

  if (argc > 1) {
    handler.Command(scriptLine(argc, argv));
    handler.VersionWait().wait();
    finish(0);
  }

  primer.Prime(handler.env().get("ENV"), handler.PrimeWait());
  output::Banner(handler.out(), version, process.config.HideBanner);
  handler.out().write("Type `help` for commands.\n");
  interactiveLoop(handler, **editor);
}
