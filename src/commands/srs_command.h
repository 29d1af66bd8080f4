#pragma once
// The `srs` command: the registry whois of a domain.
#include "shell/command.h"

namespace cvn::commands {

class SRSHandler final : public shell::Helper {
 public:
  SRSHandler();
};

}  // namespace cvn::commands
