#pragma once
// The `quit` and `exit` commands. Both end the process with status 0; `quit` waits only for
// a running cache-priming pass, `exit` also for the background version check.
#include <functional>
#include <string>
#include <vector>

#include "shell/handler.h"

namespace cvn::commands {

// Ends the process with the given status. Tests pass one that records the call.
using ExitFunction = std::function<void(int status)>;

// Flushes the C streams and ends the process at once. Background tasks may still be running
// (a `quit` does not wait for the version check), so static destructors must not run under
// them.
void exitProcess(int status);

class QuitHandler : public shell::Helper {
 public:
  explicit QuitHandler(ExitFunction exit = exitProcess) : exit_(std::move(exit)) {}
  shell::CompletionItem Completer(shell::Handler& handler) override;
  shell::Help HelpAll() override;
  void Run(const std::vector<std::string>& words, shell::Handler& handler) override;

 private:
  ExitFunction exit_;
};

class ExitHandler : public shell::Helper {
 public:
  explicit ExitHandler(ExitFunction exit = exitProcess) : exit_(std::move(exit)) {}
  shell::CompletionItem Completer(shell::Handler& handler) override;
  shell::Help HelpAll() override;
  void Run(const std::vector<std::string>& words, shell::Handler& handler) override;

 private:
  ExitFunction exit_;
};

}  // namespace cvn::commands
