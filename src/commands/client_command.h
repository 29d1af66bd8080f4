#pragma once
// The `client` command: a customer account named by id or by name, with its details,
// contacts and their e-mail recipients, DNS zones, servers, registry domains, sub-accounts,
// one of its zones or registry domains in full, its control-panel pages, and the client the
// customer-API requests of this run act for.
#include "shell/command.h"

namespace cvn::commands {

class ClientHandler final : public shell::Helper {
 public:
  ClientHandler();
};

}  // namespace cvn::commands
