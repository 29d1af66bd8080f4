#pragma once
// The `shortcuts` command: the line editor's notable key bindings.
#include <string>
#include <vector>

#include "shell/handler.h"

namespace cvn::commands {

// One line of the list: brown keys with white separators, a tab, then the description.
std::string renderShortcut(const std::string& keys, const std::string& description);

class ShortcutsHandler : public shell::Helper {
 public:
  shell::CompletionItem Completer(shell::Handler& handler) override;
  shell::Help HelpAll() override;
  // Further words are ignored: the list is always printed.
  void Run(const std::vector<std::string>& words, shell::Handler& handler) override;
};

}  // namespace cvn::commands
