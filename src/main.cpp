// Start-up, script mode and the interactive loop of cvn-console.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "build_info.h"
#include "commands/changelog.h"
#include "commands/config_command.h"
#include "commands/help_command.h"
#include "commands/quit_exit.h"
#include "commands/shortcuts.h"
#include "config/config.h"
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
  handler.Register("changelog", std::make_unique<commands::ChangelogHandler>());
  handler.Register("config", std::make_unique<commands::ConfigHandler>());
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

void selectStartingEnvironment(shell::Handler& handler) {
  if (handler.Commands.count("env")) {
    handler.Commands.at("env")->Run({"env", "production", "initialise"}, handler);
    return;
  }
  if (handler.env().get("ENV").empty()) handler.env().set("ENV", "production");
  handler.UpdatePrompt();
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

  selectStartingEnvironment(handler);

  if (argc > 1) {
    handler.Command(scriptLine(argc, argv));
    handler.VersionWait().wait();
    finish(0);
  }

  output::Banner(handler.out(), version, process.config.HideBanner);
  handler.out().write("Type `help` for commands.\n");
  interactiveLoop(handler, **editor);
}
