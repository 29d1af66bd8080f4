#include "models/server_state.h"

#include "api/job.h"
#include "models/job_view.h"

namespace cvn::models {

namespace {

// A follower's events as lines on the console log (none without one).
api::JobProgress showOn(output::Sink* log) {
  return [log](const api::JobEvent& event) {
    if (log) log->write(jobEventLine(event));
  };
}

}  // namespace

std::string changeServerState(const api::admin::server::Servers& servers, long long clientId,
                              const std::string& name, const std::string& state,
                              const std::string& description, const output::Streams& streams,
                              bool* failed) {
  auto change = servers.changeState(clientId, name, state);
  if (!change || change->Refusal) {
    if (failed) *failed = true;
  }
  if (!change) return "";
  output::Sink* log = streams.log;
  if (change->Refusal) {
    if (log) log->write(stateChangeRefusalLine(*change->Refusal));
    return "";
  }
  const api::admin::server::ChangeStateResponse& accepted = change->Accepted;
  if (accepted.JobID.empty()) return accepted.Password;

  if (log) log->write(stateChangeStartLine(description, name));
  // The operator needs the temporary password to log in to the rescue system.
  if (!accepted.Password.empty() && streams.out) {
    streams.out->write(temporaryPasswordLine(name, accepted.Password));
  }
  api::startFollower(servers.session.context, accepted.JobID, showOn(log));
  return accepted.Password;
}

void followJobOnLog(const api::Context& context, const std::string& jobId,
                    const std::string& closing, const output::Streams& streams) {
  output::Sink* log = streams.log;
  if (api::MonitorJob(context, jobId, showOn(log)) && !closing.empty() && log) {
    log->write(jobClosingLine(closing));
  }
}

}  // namespace cvn::models
