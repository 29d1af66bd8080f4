#pragma once
// The `changelog` command: the release history compiled into the program.
#include "shell/command.h"

namespace cvn::commands {

// "changelog" shows the newest two releases, "changelog recent" four and "changelog full"
// all of them.
class ChangelogHandler final : public shell::Helper {
 public:
  ChangelogHandler();
};

}  // namespace cvn::commands
