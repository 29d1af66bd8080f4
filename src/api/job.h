#pragma once
// Following a background job of the provider (a power action, rescue mode) until it reports
// "Completed". The follower reports each change to a callback; showing it is the caller's.
#include <functional>
#include <string>

#include "api/customer/job.h"
#include "api/record.h"
#include "api/session.h"

namespace cvn::api {

using JobProgress = std::function<void(const JobEvent&)>;

inline constexpr int kUnknownJobPolls = 3;

// Follows a job on `session`, polling every session.context.jobPollInterval. Returns true
// once the job is "Completed", false as soon as session.context.interrupt is raised (no
// further event then) or once the API refused the job as unknown ("... not found")
// kUnknownJobPolls polls in a row. A failed poll is passed over; an undecodable one reads as
// a job with no state and no messages.
bool followJob(const Client& session, const std::string& jobId, const JobProgress& report);

// The same on a customer session made from `context`; blocks until the job completes or
// context.interrupt is raised.
bool MonitorJob(const Context& context, const std::string& jobId, const JobProgress& report);

// Follows the job on a new thread, one of context.state's followers (none without a state).
// The operator's Ctrl-C leaves it alone; the end of the program stops it, without a last
// event. `report` is called on that thread.
void startFollower(const Context& context, const std::string& jobId, JobProgress report);

}  // namespace cvn::api
