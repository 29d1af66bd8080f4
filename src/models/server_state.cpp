#include "models/server_state.h"

#include "api/job.h"
#include "output/terminal_safe.h"
#include "views/job_lines.h"

namespace cvn::models {

namespace {

// A follower's events as lines on the console log (none without one). It runs on the
// follower's thread and touches nothing but the log.
api::JobProgress showOn(output::Sink* log) {
  return [log](const api::JobEvent& event) {
    if (!log) return;
    api::JobEvent safe = event;
    views::makeTerminalSafe(safe);
    log->write(views::jobEventLine(safe));
  };
}

}  // namespace

Result<api::admin::server::StateChange> changeServerState(
    const api::admin::server::Servers& servers, long long clientId, const std::string& name,
    const std::string& state, const std::string& description, const output::Streams& streams) {
  auto change = servers.changeState(clientId, name, state);
  if (!change) return change;
  output::Sink* log = streams.log;
  if (change->Refusal) {
    if (log) log->write(views::stateChangeRefusalLine(output::terminalSafe(*change->Refusal)));
    return change;
  }
  const api::admin::server::ChangeStateResponse& accepted = change->Accepted;
  if (accepted.JobID.empty()) {
    // Nothing to do (the server is already in that state): the API says so.
    if (log && !change->Message.empty()) {
      log->write(views::stateChangeNothingToDoLine(output::terminalSafe(change->Message)));
    }
    return change;
  }

  const std::string shownName = output::terminalSafe(name);
  if (log) log->write(views::stateChangeStartLine(description, shownName));
  // The operator needs the temporary password to log in to the rescue system.
  if (!accepted.Password.empty() && streams.out) {
    streams.out->write(
        views::temporaryPasswordLine(shownName, output::terminalSafe(accepted.Password)));
  }
  api::startFollower(servers.session.context, accepted.JobID, showOn(log));
  return change;
}

void followJobOnLog(const api::Context& context, const std::string& jobId,
                    const std::string& closing, const output::Streams& streams) {
  output::Sink* log = streams.log;
  if (api::MonitorJob(context, jobId, showOn(log)) && !closing.empty() && log) {
    log->write(views::jobClosingLine(closing));
  }
}

}  // namespace cvn::models
