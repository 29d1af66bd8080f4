#pragma once
// The `help` command: the overview of all command groups, the full list of every usage and
// the page of one command or sub-command, all built from the commands' own help trees.
#include "shell/command.h"

namespace cvn::commands {

class HelpHandler final : public shell::Helper {
 public:
  HelpHandler();
};

}  // namespace cvn::commands
