#pragma once
// The API context of a command, built from the process-wide state the Handler carries.
#include "api/session.h"
#include "api/state.h"
#include "shell/handler.h"

namespace cvn::commands {

// Requests made for the operator's command stop on Ctrl-C; background tasks pass false.
inline api::Context apiContext(shell::Handler& handler, bool interruptible = true) {
  api::Context context;
  context.config = &handler.config();
  context.environment = handler.env().get("ENV");
  context.clientId = handler.env().get("CLIENT_ID");
  context.state = handler.apiState();
  context.notice = [&log = handler.log()](std::string_view line) {
    log.write(std::string(line) + "\n");
  };
  context.interrupt = interruptible ? &handler.interrupt() : nullptr;
  context.jobPollInterval = std::chrono::milliseconds(handler.settings().JobPollMs);
  return context;
}

}  // namespace cvn::commands
