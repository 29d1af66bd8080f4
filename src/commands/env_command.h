#pragma once
// The `env` command: switch, list, delete and add API environments.
#include "shell/command.h"

namespace cvn::commands {

class EnvHandler final : public shell::Helper {
 public:
  EnvHandler();
};

}  // namespace cvn::commands
