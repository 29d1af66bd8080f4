#pragma once
// The API context of a command, built from the process-wide state the Handler carries.
#include "api/client.h"
#include "api/state.h"
#include "shell/handler.h"

namespace cvn::commands {

// Requests made for the operator's command stop on Ctrl-C; background tasks pass false.
inline api::Context apiContext(shell::Handler& handler, bool interruptible = true) {
  api::Context context;
  context.config = &handler.config();
  context.env = &handler.env();
  context.state = handler.apiState();
  context.log = &handler.log();
  context.out = &handler.out();
  context.interrupt = interruptible ? &handler.interrupt() : nullptr;
  context.jobPollInterval = std::chrono::milliseconds(handler.settings().JobPollMs);
  return context;
}

}  // namespace cvn::commands
