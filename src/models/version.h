#pragma once
// The installed and the published version: the check that installs a different published
// build, and the page of the `version` command.
#include <chrono>
#include <optional>
#include <string>

#include "models/context.h"
#include "output/sink.h"
#include "update/self_update.h"
#include "update/version_check.h"
#include "util/result.h"
#include "views/version.h"

namespace cvn::models::version {

using update::ExecutableLocator;

// What a check needs, copied from the context by the thread that starts it, so a check
// running in the background shares nothing with the commands that follow.
struct Check {
  std::string installed;
  update::Endpoint endpoint;
  std::optional<bool> autoUpdate;
  std::string publicKey;  // CVN_UPDATE_PUBLIC_KEY: whose signature a build must carry
  std::string maintainer;
  ExecutableLocator executable;  // empty: the running executable
  // Set for the start-up check: the process gives it up when it ends (its requests watch
  // the same flag through `endpoint.interrupt`).
  update::Abandon* abandon = nullptr;
};

// How long leaving the console (`exit`, end of input, the end of a script-mode command) waits
// for the start-up check before giving up what it is still doing.
inline constexpr std::chrono::milliseconds kLeaveWait{2000};

// Waits for the start-up check (VersionWait) as leaving does: until it ends, at most
// kLeaveWait, and no longer once Ctrl-C is pressed. Gives whether it ended.
bool WaitBeforeLeaving(Context& context);

// A request made for the operator's command stops on Ctrl-C; a background check passes false.
Check ForContext(Context& context, const std::string& installed, bool interruptible,
                 ExecutableLocator executable = {});

// Asks the endpoint; with `force` installs the published build whatever it is, and installs
// it (again) when it differs from the installed version. A published version older than the
// installed one is reported and, unless forced, not installed. Failures go to `log` and the last
// one is returned; an endpoint that does not answer does nothing. A check given up because
// the process is ending logs nothing more.
Status CheckForUpdate(const Check& check, bool force, output::Sink& log);

// What the version page shows: the installed version and what the endpoint publishes.
views::VersionPage FetchPage(const Check& check);

// The host of the endpoint's base address; empty without one.
std::string EndpointHost(const std::string& base);

}  // namespace cvn::models::version
