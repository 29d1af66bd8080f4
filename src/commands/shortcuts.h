#pragma once
// The `shortcuts` command: the line editor's notable key bindings.
#include "shell/command.h"

namespace cvn::commands {

// Further words are ignored: the list is always printed.
class ShortcutsHandler final : public shell::Helper {
 public:
  ShortcutsHandler();
};

}  // namespace cvn::commands
