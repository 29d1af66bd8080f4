#pragma once
// The `config` command: how the configuration file is laid out, with an example and the
// requirements of the API key. It shows the structure, not the values loaded.
#include <string>
#include <vector>

#include "shell/handler.h"

namespace cvn::commands {

class ConfigHandler : public shell::Helper {
 public:
  shell::CompletionItem Completer(shell::Handler& handler) override;
  shell::Help HelpAll() override;
  void Run(const std::vector<std::string>& words, shell::Handler& handler) override;

 private:
  void showConfig(shell::Params& params, shell::Handler& handler);
};

}  // namespace cvn::commands
