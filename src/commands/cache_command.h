#pragma once
// The `cache` command: empty the cache and prime the server list again (flush), prime it
// again (refresh), and show where the cache lives and how much disk it takes (size).
#include "shell/command.h"

namespace cvn::commands {

class CacheHandler final : public shell::Helper {
 public:
  CacheHandler();
};

}  // namespace cvn::commands
