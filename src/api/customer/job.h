#pragma once
// The records of the provider's background jobs, and one change a job follower saw.
#include <string>

#include "api/record.h"

namespace cvn::api {

struct GetRequest {
  std::string JobID;
  std::string JobType = "daemon";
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
  List<Message> Messages;
  static const RecordInfo& fields();
};

// One change a follower saw: the job's latest message changed ("Waiting for job to start"
// while it has none), or the job completed (the last event, without a message).
struct JobEvent {
  std::string JobID;
  std::string State;  // as the API reports it
  std::string Message;
  bool Completed = false;
  // The API refused the job as unknown kUnknownJobPolls times in a row: the follower stops
  // (the last event, without a message).
  bool Unknown = false;
};

}  // namespace cvn::api
