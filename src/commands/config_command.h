#pragma once
// The `config` command: how the configuration file is laid out, with an example and the
// requirements of the API key. It shows the structure, not the values loaded.
#include "shell/command.h"

namespace cvn::commands {

class ConfigHandler final : public shell::Helper {
 public:
  ConfigHandler();
};

}  // namespace cvn::commands
