#pragma once
// Server state changes (power actions, rescue mode) and the jobs they start, as the operator
// sees them.
#include <string>

#include "api/admin/server.h"
#include "output/streams.h"
#include "util/result.h"

namespace cvn::models {

// Asks for a state change (see Servers::changeState) and shows what came of it: the
// refusal, what the API said of a change it had nothing to do for, or for a started job the
// start line ("> Rebooting server: web1") on the console log, the temporary password on
// standard output, and the job's progress on the console log from a background follower. What the
// API sent is made terminal-safe on its way into those lines. A failed request shows nothing more
// than the session's notices: its error is returned for the caller to report. The console log must
// outlive the session's job followers.
Result<api::admin::server::StateChange> changeServerState(
    const api::admin::server::Servers& servers, long long clientId, const std::string& name,
    const std::string& state, const std::string& description, const output::Streams& streams);

// Follows a job on this thread (MonitorJob) with its progress on the console log and, once it
// completed, `closing` when not empty. Returns when the job completed or context.interrupt
// was raised (then without a last line).
void followJobOnLog(const api::Context& context, const std::string& jobId,
                    const std::string& closing, const output::Streams& streams);

}  // namespace cvn::models
