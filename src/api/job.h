#pragma once
// Following a background job of the provider (a power action, rescue mode) until it reports
// "Completed", with a line on the console log each time its latest message changes.
#include <chrono>
#include <functional>
#include <string>

#include "api/client.h"
#include "api/record.h"

namespace cvn::api {

struct GetRequest {
  std::string JobID;               // job_id
  std::string JobType = "daemon";  // type
  static const RecordInfo& fields();
};

struct Message {
  std::string Date;
  std::string Level;
  std::string Message;
  static const RecordInfo& fields();
};

struct GetResponse {
  std::string State;
  std::string Completed;
  List<Message> Messages;  // "logs"
  static const RecordInfo& fields();
};

// Follows a job with a customer session made from `context` (ENV at this moment), polling
// every context.jobPollInterval. Blocks until the job is "Completed" (then logs the closing
// line and, when not empty, `closing`), or until context.interrupt is raised.
void MonitorJob(const Context& context, const std::string& jobId, const std::string& closing);

// The same with a session made beforehand. `sleep` waits between polls and returns false when
// the follower must end at once (no closing line then).
void followJob(const Client& session, const std::string& jobId, const std::string& closing,
               std::chrono::milliseconds interval,
               const std::function<bool(std::chrono::milliseconds)>& sleep);

// The job's state as shown: "Pending" yellow, "Running" green, any other state empty.
std::string colourJobState(const std::string& state);

}  // namespace cvn::api
