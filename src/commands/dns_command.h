#pragma once
// The `dns` command: the full DNS zone of a domain hosted by the provider.
#include "shell/command.h"

namespace cvn::commands {

class DNSHandler final : public shell::Helper {
 public:
  DNSHandler();
};

}  // namespace cvn::commands
