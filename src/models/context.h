#pragma once
// What a command needs to answer, built once at start-up and carried by the Handler (tests
// build their own): the configuration and settings, the two output sinks, the current
// environment as a value, the API and cache state, the wait counters and the operator's
// Ctrl-C. Everything that lives for the whole run and is shared between commands has its
// home here.
#include <chrono>
#include <functional>
#include <string>

#include "api/session.h"
#include "config/config.h"
#include "config/settings.h"
#include "output/console_log.h"
#include "output/held_back.h"
#include "output/sink.h"
#include "output/streams.h"
#include "util/env.h"
#include "util/interrupt.h"
#include "util/wait_counter.h"

namespace cvn::api {
class State;
}
namespace cvn::cache {
class Cache;
}
namespace cvn::models {
class Primer;
}

namespace cvn::models {

struct Context {
  config::Config config;
  config::Settings settings = config::Settings::Defaults();
  // The process environment: read once, by load(); children inherit it.
  util::Environment* env = &util::processEnvironment();
  output::Sink* out = &output::standardOutput();
  output::ConsoleLog log{&output::standardError()};
  // Where a failure that a script must see goes (a line that no pattern takes, a word that
  // is no client, an unknown environment): standard error, never ahead of the JSON on
  // standard output, and heard with SCRIPT=1 too.
  output::Sink* err = &output::standardError();
  output::FormatSettings format;
  std::function<int()> terminalColumns = [] { return 0; };
  // Standard output is a terminal: only then is the window title set.
  bool outputIsTerminal = false;
  util::WaitCounter PrimeWait;
  util::WaitCounter VersionWait;
  util::InterruptFlag* interrupt = &util::operatorInterrupt();
  // Before retrying a rate-limited request (tests shorten it).
  std::chrono::milliseconds rateLimitPause = api::Context{}.rateLimitPause;
  // Owned by main; absent in tests that do not need them.
  api::State* api = nullptr;
  cache::Cache* cache = nullptr;
  Primer* primer = nullptr;  // uses `cache`

  // The environment requests and cache tables are for: ENV at start, then `env <name>`.
  std::string environment;
  // CLIENT_ID: the client that customer-API requests naming no client act for.
  std::string clientId;
  // SCRIPT=1: views print their JSON line and the console log is silent.
  bool script = false;
  // Set by renderError while a command runs: a command that printed an error line has
  // failed, whatever its action returned.
  bool commandFailed = false;
  // What start-up still holds back while a command runs (owned by main). A program the
  // command starts writes past the sinks: the held-back lines are shown before it starts.
  output::HeldBack* heldBack = nullptr;
  void showHeldBack() {
    if (heldBack) heldBack->release();
  }

  // Reads ENV (the starting environment, "production" when unset), CLIENT_ID and SCRIPT
  // from `env`: the one place they are read.
  void load();
  // Makes `name` the current environment; ENV follows, so programs started later see it.
  void switchEnvironment(const std::string& name);

  output::Streams streams() { return {out, &log, &format, terminalColumns}; }
  // The API context of a request. Requests made for the operator's command stop on Ctrl-C;
  // background tasks pass false.
  api::Context apiContext(bool interruptible = true);
};

}  // namespace cvn::models
