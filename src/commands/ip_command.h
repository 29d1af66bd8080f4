#pragma once
// The `ip` command: the lookup and info views of an IP address, staff notes on it, the
// server that uses it, and the VLAN list, a VLAN's detail and the allocations of one of its
// networks.
#include "shell/command.h"

namespace cvn::commands {

class IPHandler final : public shell::Helper {
 public:
  IPHandler();
};

}  // namespace cvn::commands
