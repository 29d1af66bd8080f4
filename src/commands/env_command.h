#pragma once
// The `env` command: switch, list, delete and add API environments.
#include <string>
#include <vector>

#include "shell/handler.h"

namespace cvn::commands {

class EnvHandler : public shell::Helper {
 public:
  shell::CompletionItem Completer(shell::Handler& handler) override;
  shell::Help HelpAll() override;
  void Run(const std::vector<std::string>& words, shell::Handler& handler) override;

 private:
  void change(shell::Params& params, shell::Handler& handler);
  void list(shell::Params& params, shell::Handler& handler);
  void remove(shell::Params& params, shell::Handler& handler);
  void add(shell::Params& params, shell::Handler& handler);
};

}  // namespace cvn::commands
