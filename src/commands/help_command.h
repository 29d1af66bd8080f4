#pragma once
// The `help` command: the overview of all command groups, the full list of every usage and
// the page of one command or sub-command, all built from the commands' own help trees.
#include <string>
#include <vector>

#include "shell/handler.h"

namespace cvn::commands {

class HelpHandler : public shell::Helper {
 public:
  shell::CompletionItem Completer(shell::Handler& handler) override;
  shell::Help HelpAll() override;
  void Run(const std::vector<std::string>& words, shell::Handler& handler) override;

 private:
  void mainHelp(shell::Handler& handler);
  void listHelp(shell::Handler& handler);
};

}  // namespace cvn::commands
