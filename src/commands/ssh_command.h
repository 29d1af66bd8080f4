#pragma once
// The `ssh` command: an interactive session to a host name, an address or a server name,
// and removal of its known-hosts entry.
#include "shell/command.h"

namespace cvn::commands {

class SSHHandler final : public shell::Helper {
 public:
  SSHHandler();
};

}  // namespace cvn::commands
