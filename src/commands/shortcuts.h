#pragma once
// The `shortcuts` command: the line editor's notable key bindings.
#include <string>

#include "shell/command.h"

namespace cvn::commands {

// One line of the list: brown keys with white separators, a tab, then the description.
std::string renderShortcut(const std::string& keys, const std::string& description);

// Further words are ignored: the list is always printed.
class ShortcutsHandler final : public shell::Helper {
 public:
  ShortcutsHandler();
};

}  // namespace cvn::commands
