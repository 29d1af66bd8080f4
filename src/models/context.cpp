/*
 * Fills the context from the process environment and builds the API context that requests use,
 * sharing the context's configuration, environment, client, API state, log and interrupt flag.
 */
#include "models/context.h"

#include <chrono>

namespace cvn::models {

void Context::load() {
  std::string starting = env->get("ENV");
  // Goes through switchEnvironment, so an unset ENV is written back as "production" for any
  // programs started later.
  switchEnvironment(starting.empty() ? "production" : starting);
  clientId = env->get("CLIENT_ID");
  script = env->get("SCRIPT") == "1";
}

void Context::switchEnvironment(const std::string& name) {
  environment = name;
  env->set("ENV", name);
}

api::Context Context::apiContext(bool interruptible) {
  api::Context context;
  context.config = &config;
  context.environment = environment;
  context.clientId = clientId;
  context.state = api;
  // The notice callback captures this context, so the context must outlive the api::Context and
  // every request made with it.
  context.notice = [this](std::string_view line) { log.write(std::string(line) + "\n"); };
  // A background task gets no interrupt flag, so Ctrl-C does not stop its requests.
  context.interrupt = interruptible ? interrupt : nullptr;
  context.rateLimitPause = rateLimitPause;
  context.jobPollInterval = std::chrono::milliseconds(settings.JobPollMs);
  return context;
}

}  // namespace cvn::models
