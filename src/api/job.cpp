#include "api/job.h"

#include <thread>

#include "api/response.h"
#include "util/format.h"

namespace cvn::api {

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

std::string colourJobState(const std::string& state) {
  if (state == "Pending") return "\033[33mPending\033[0m";
  if (state == "Running") return "\033[38;5;34mRunning\033[0m";
  return "";
}

namespace {

void logText(const Client& session, const std::string& text) {
  if (!session.context.log) return;
  if (!text.empty() && text.back() == '\n')
    session.context.log->write(text);
  else
    session.context.log->write(text + "\n");
}

std::string colourJobId(const std::string& id) {
  return "\033[38;5;130m" + id + "\033[0m";
}

}  // namespace

void followJob(const Client& session, const std::string& jobId, const std::string& closing,
               std::chrono::milliseconds interval,
               const std::function<bool(std::chrono::milliseconds)>& sleep) {
  std::string lastPrinted;
  while (true) {
    auto body = session.Query("job/get.json", GetRequest{jobId});
    if (body) {
      GenericResponse envelope;
      (void)decode(*body, envelope);
      GetResponse job;
      (void)decode(envelope.Return, job);
      if (job.State == "Completed") {
        logText(session, util::sprintf("\033[38;5;202m> \033[0m%s: %s\n", colourJobId(jobId),
                                       "\033[0m" + job.State + "\033[0m"));
        if (!closing.empty()) logText(session, closing);
        return;
      }
      std::string current = job.Messages && !job.Messages->empty() ? job.Messages->back().Message
                                                                   : "Waiting for job to start";
      if (current != lastPrinted) {
        logText(session, util::sprintf("\033[38;5;202m> \033[0m%s: %s: %s", colourJobId(jobId),
                                       colourJobState(job.State), current));
        lastPrinted = current;
      }
    }
    if (!sleep(interval)) return;
  }
}

void MonitorJob(const Context& context, const std::string& jobId, const std::string& closing) {
  auto session = GetSession(context, "api");
  const util::InterruptFlag* stop = context.interrupt;
  auto sleep = [stop](std::chrono::milliseconds d) {
    auto until = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < until) {
      if (stop && stop->raised()) return false;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          until - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
    }
    return !(stop && stop->raised());
  };
  followJob(*session, jobId, closing, context.jobPollInterval, sleep);
}

}  // namespace cvn::api
