#pragma once
// The `server` command: the detail view of a server, its parent and children, its
// containers, power actions and rescue mode followed as background jobs, its primary address
// and SSH to it or its hypervisor.
#include "shell/command.h"

namespace cvn::commands {

class ServerHandler final : public shell::Helper {
 public:
  ServerHandler();
};

}  // namespace cvn::commands
