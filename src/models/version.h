#pragma once
// The installed and the published version: the check that installs a different published
// build, and the page of the `version` command.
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
  std::string maintainer;
  ExecutableLocator executable;  // empty: the running executable
};

// A request made for the operator's command stops on Ctrl-C; a background check passes false.
Check ForContext(Context& context, const std::string& installed, bool interruptible,
                 ExecutableLocator executable = {});

// Asks the endpoint; with `force` installs the published build whatever it is, and installs
// it (again) when it differs from the installed version. Failures go to `log` and the last
// one is returned; an endpoint that does not answer does nothing.
Status CheckForUpdate(const Check& check, bool force, output::Sink& log);

// What the version page shows: the installed version and what the endpoint publishes.
views::VersionPage FetchPage(const Check& check);

// The host of the endpoint's base address; empty without one.
std::string EndpointHost(const std::string& base);

}  // namespace cvn::models::version
