/*
 * Describes the job API's records and follows a job by polling. The three fields() tables map
 * GetRequest to the query parameters job_id and type, and GetResponse and Message to JSON keys;
 * note that GetResponse::Messages is read from "logs". followJob queries job/get.json once per
 * jobPollInterval and reports progress only when the latest log line changes. It stops when the
 * job is Completed, when the API says the job is not found several polls in a row, or when the
 * sleep is interrupted. MonitorJob runs this loop on the caller's thread, and startFollower runs
 * it in the background under the followers' own stop flag.
 */
#include "api/job.h"

#include <optional>

#include "api/call.h"
#include "api/state.h"
#include "util/interrupt.h"
#include "util/strings.h"

namespace cvn::api {

// Function-local static: the table is built once, on first use.
const RecordInfo& GetRequest::fields() {
  static const RecordInfo info("GetRequest",
                               {
                                   field<&GetRequest::JobID>("JobID").param("job_id"),
                                   field<&GetRequest::JobType>("JobType").param("type"),
                               });
  return info;
}

const RecordInfo& Message::fields() {
  static const RecordInfo info("Message", {
                                              field<&Message::Date>("date"),
                                              field<&Message::Level>("level"),
                                              field<&Message::Message>("message"),
                                          });
  return info;
}

const RecordInfo& GetResponse::fields() {
  static const RecordInfo info("GetResponse", {
                                                  field<&GetResponse::State>("state"),
                                                  field<&GetResponse::Completed>("completed"),
                                                  field<&GetResponse::Messages>("logs"),
                                              });
  return info;
}

// Returns true only when the job reaches "Completed". Returns false when the job stays unknown for
// kUnknownJobPolls polls in a row, or when the sleep between polls is cut short.
bool followJob(const Client& session, const std::string& jobId, const JobProgress& report) {
  // report may be empty; every event then goes nowhere.
  auto tell = [&report](JobEvent event) {
    if (report) report(event);
  };
  std::string lastReported;
  int unknownPolls = 0;
  while (true) {
    auto envelope = readEnvelope<GenericResponse>(session.Query("job/get.json", GetRequest{jobId}));
    // A job the API does not know never completes: following it on would poll forever.
    bool unknown = envelope && !envelope->Status &&
                   util::toLower(envelope->Message).find("not found") != std::string::npos;
    // Any poll that is not a "not found" answer resets the count, including one whose envelope
    // could not be read, so only an unbroken run of unknown answers ends the loop.
    unknownPolls = unknown ? unknownPolls + 1 : 0;
    if (unknownPolls >= kUnknownJobPolls) {
      // An event with empty state and message, not completed, and its last flag set tells the
      // reader that the job is unknown.
      tell({jobId, "", "", false, true});
      return false;
    }
    std::optional<GetResponse> job;
    // A poll whose envelope could not be read yields no job and just waits for the next one.
    if (envelope && !unknown) {
      job.emplace();
      (void)decode(envelope->Return, *job);
    }
    if (job) {
      if (job->State == "Completed") {
        tell({jobId, job->State, "", true});
        return true;
      }
      // The newest log line stands for the progress; with no logs yet a placeholder is shown.
      std::string current = job->Messages && !job->Messages->empty() ? job->Messages->back().Message
                                                                     : "Waiting for job to start";
      // Reported only when the line changes, so repeated polls of a quiet job say nothing.
      if (current != lastReported) {
        tell({jobId, job->State, current, false});
        lastReported = current;
      }
    }
    // A false return from sleepUnless ends following with false; otherwise the next poll begins.
    if (!util::sleepUnless(session.context.jobPollInterval, session.context.interrupt)) {
      return false;
    }
  }
}

bool MonitorJob(const Context& context, const std::string& jobId, const JobProgress& report) {
  return followJob(*GetSession(context, "api"), jobId, report);
}

void startFollower(const Context& context, const std::string& jobId, JobProgress report) {
  // Without shared state there is nowhere to run a follower, and nothing happens.
  if (!context.state) return;
  JobFollowers& followers = context.state->followers();
  // A copy of the session, so the interrupt changed below leaves the caller's session alone.
  api::Client follower = *GetSession(context, "api");
  // The follower is not the operator's command: Ctrl-C leaves it alone, while the end of the
  // program stops it (and aborts its request).
  follower.context.interrupt = &followers.stopFlag();
  // The copied session and the report are moved into the task, so the follower owns everything it
  // uses.
  followers.start([follower = std::move(follower), jobId, report = std::move(report)] {
    (void)followJob(follower, jobId, report);
  });
}

}  // namespace cvn::api
