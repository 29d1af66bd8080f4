/*
 * Tests the job follower and the state-change call against ApiFixture's server, which serves
 * queued replies per path and records each request. Events reported from any thread are turned
 * into comparable "id|state|message" lines. The cases cover one event per message change,
 * undecodable polls, refusals of unknown jobs up to kUnknownJobPolls, interruption without a last
 * event, and background followers awaited with waitAll.
 */
#include "api/job.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <vector>

#include "api/admin/server.h"
#include "api/test_server.h"

namespace cvn::api {
namespace {

using testing::ApiFixture;

// Sent with HTTP 429 below, where it must become the error "API rate limit exceeded" rather than a
// refusal.
const std::string kRateLimited =
    R"({"status":false,"msg":"You have exceeded the number of requests per second for this key"})";

// `logs` goes in unquoted, so callers pass JSON such as "[]", "null" or an array of
// {"message":...} objects; job("Completed","[]") gives
// {"status":true,"return":{"state":"Completed","logs":[]}}.
std::string job(const std::string& state, const std::string& logs) {
  return R"({"status":true,"return":{"state":")" + state + R"(","logs":)" + logs + "}}";
}

// The events a follower reported, from whichever thread.
struct Events {
  std::mutex mu;
  std::vector<JobEvent> seen;
  JobProgress sink() {
    return [this](const JobEvent& e) {
      std::lock_guard lock(mu);
      seen.push_back(e);
    };
  }
  // Appends "|done" and "|unknown" for the two flags, so a whole run compares as one vector of
  // strings.
  std::vector<std::string> lines() {
    std::lock_guard lock(mu);
    std::vector<std::string> out;
    for (const auto& e : seen)
      out.push_back(e.JobID + "|" + e.State + "|" + e.Message + (e.Completed ? "|done" : "") +
                    (e.Unknown ? "|unknown" : ""));
    return out;
  }
};

TEST(ChangeState, AnswerByReply) {
  struct Case {
    const char* name;
    std::string reply;
    std::optional<std::string> refusal;
    std::string jobId, password;
    std::string message = "";
  };
  // Refusal is set, possibly to empty text, only when the API said status false; a success may
  // carry a job, a password, both, or only a message.
  const Case cases[] = {
      {"refused", R"({"status":false,"msg":"Server is locked"})", "Server is locked", "", ""},
      {"refused without reason", R"({"status":false})", "", "", ""},
      {"job", R"({"status":true,"return":{"job_id":"J1"}})", std::nullopt, "J1", ""},
      {"job and password", R"({"status":true,"return":{"job_id":"J1","password":"Xy7-pw"}})",
       std::nullopt, "J1", "Xy7-pw"},
      {"password without job", R"({"status":true,"return":{"password":"pw"}})", std::nullopt, "",
       "pw"},
      {"nothing to do", R"({"status":true,"msg":"Server is already powered on","return":{}})",
       std::nullopt, "", "", "Server is already powered on"},
  };
  for (const auto& c : cases) {
    ApiFixture f;
    f.server.reply("/1.1/server/change_state.json", c.reply);
    auto r = admin::server::Servers{f.admin()}.changeState(42, "web1", "reboot");
    ASSERT_TRUE(r.ok()) << c.name;
    EXPECT_EQ(r->Refusal, c.refusal) << c.name;
    EXPECT_EQ(r->Accepted.JobID, c.jobId) << c.name;
    EXPECT_EQ(r->Accepted.Password, c.password) << c.name;
    EXPECT_EQ(r->Message, c.message) << c.name;
    // Nothing shown, nothing followed: both are the caller's.
    EXPECT_EQ(f.log.str(), "") << c.name;
    EXPECT_EQ(f.state->followers().running(), 0) << c.name;
    EXPECT_EQ(f.server.requests().size(), 1u) << c.name;
  }
}

TEST(ChangeState, FailedRequestIsAnError) {
  ApiFixture f;
  f.server.reply("/1.1/server/change_state.json", kRateLimited, 429);
  auto r = admin::server::Servers{f.admin()}.changeState(42, "web1", "reboot");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "API rate limit exceeded");
}

// An error page or a garbled body is no refusal: nothing says the API refused anything.
TEST(ChangeState, AReplyThatIsNoEnvelopeIsAnError) {
  // An HTML page, broken JSON and an empty body, each with status 500.
  for (const char* body : {"<html>", "{not json", ""}) {
    ApiFixture f;
    f.server.reply("/1.1/server/change_state.json", body, 500);
    auto r = admin::server::Servers{f.admin()}.changeState(42, "web1", "reboot");
    ASSERT_FALSE(r.ok()) << body;
    EXPECT_FALSE(r.error().text().empty()) << body;
    EXPECT_EQ(f.state->followers().running(), 0) << body;
  }
}

TEST(FollowJob, OneEventPerMessageChangeThenCompletion) {
  ApiFixture f;
  // The "<html>" poll reads as a job with no state, hence the stateless first event; both Pending
  // polls keep the same waiting message and add nothing, Running reports only its last log line,
  // Queued repeats "three", so the next event is the completion.
  f.server.replies("/1.1/job/get.json",
                   {"<html>", job("Pending", "[]"), job("Pending", "null"),
                    job("Running", R"([{"message":"one"},{"message":"two"},{"message":"three"}])"),
                    job("Queued", R"([{"message":"three"}])"), job("Completed", "[]")});
  Events events;
  EXPECT_TRUE(followJob(f.customer(), "J1", events.sink()));
  EXPECT_EQ(events.lines(), (std::vector<std::string>{"J1||Waiting for job to start",
                                                      "J1|Running|three", "J1|Completed||done"}));
}

// A poll holding a number no double holds reads as undecodable, on the follower's own thread
// as anywhere: the follower goes on.
TEST(FollowJob, NumbersTooLargeAreUndecodablePolls) {
  ApiFixture f;
  // The first three replies each hold 1e400 somewhere and read as no state and no messages, so
  // they give one stateless waiting event; "one" is first reported from the fourth.
  f.server.replies("/1.1/job/get.json",
                   {R"({"status":true,"return":{"state":"Running","n":1e400}})",
                    R"({"status":true,"ignored":-1e400,"return":{"state":"Running"}})",
                    job("Running", R"([{"message":"one","date":1e400}])"),
                    job("Running", R"([{"message":"one"}])"), job("Completed", "[]")});
  Events events;
  f.server.reply("/1.1/server/change_state.json",
                 R"({"status":true,"return":{"job_id":"J1","n":1e400}})");
  // A change reply that does not decode is a failed request, not an accepted change.
  auto change = admin::server::Servers{f.admin()}.changeState(42, "web1", "reboot");
  EXPECT_FALSE(change.ok());
  startFollower(f.context, "J1", events.sink());
  // The follower belongs to the fixture state's followers, so waitAll returns once it has ended by
  // itself.
  f.state->followers().waitAll();
  EXPECT_EQ(events.lines(), (std::vector<std::string>{"J1||Waiting for job to start",
                                                      "J1|Running|one", "J1|Completed||done"}));
}

const std::string kJobNotFound = R"({"status":false,"msg":"Job not found"})";

TEST(FollowJob, AJobTheApiDoesNotKnowEndsTheFollower) {
  ApiFixture f;
  f.server.replies("/1.1/job/get.json", {kJobNotFound});
  Events events;
  // The single queued refusal answers every poll; the follower gives up after exactly
  // kUnknownJobPolls requests with one event carrying only the unknown flag.
  EXPECT_FALSE(followJob(f.customer(), "J9", events.sink()));
  EXPECT_EQ(events.lines(), std::vector<std::string>{"J9|||unknown"});
  EXPECT_EQ(f.server.requests().size(), static_cast<size_t>(kUnknownJobPolls));
}

TEST(FollowJob, RefusalsShortOfTheLimitAreFollowedOn) {
  ApiFixture f;
  // No run of "Job not found" reaches three: a Pending reply ends the first pair, and "Server is
  // busy" ends the second.
  f.server.replies("/1.1/job/get.json",
                   {kJobNotFound, kJobNotFound, job("Pending", "[]"), kJobNotFound, kJobNotFound,
                    R"({"status":false,"msg":"Server is busy"})", kJobNotFound, kJobNotFound,
                    job("Running", R"([{"message":"copying"}])"), job("Completed", "[]")});
  Events events;
  EXPECT_TRUE(followJob(f.customer(), "J1", events.sink()));
  EXPECT_EQ(events.lines(), (std::vector<std::string>{"J1|Pending|Waiting for job to start",
                                                      "J1|Running|copying", "J1|Completed||done"}));
}

TEST(FollowJob, RaisedFlagEndsWithoutALastEvent) {
  ApiFixture f;
  f.server.replies("/1.1/job/get.json", {job("Running", R"([{"message":"copying"}])")});
  // At 60 seconds the follower is asleep when the flag goes up, so the test finishes quickly only
  // if raising it cuts that sleep short.
  f.context.jobPollInterval = std::chrono::milliseconds(60000);
  util::InterruptFlag stop;
  f.context.interrupt = &stop;
  Events events;
  // Waits in 5 ms steps for the first event, then raises the flag the follower watches.
  std::thread presser([&] {
    while (events.lines().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop.raise();
  });
  EXPECT_FALSE(MonitorJob(f.context, "J1", events.sink()));
  presser.join();
  EXPECT_EQ(events.lines(), std::vector<std::string>{"J1|Running|copying"});
}

TEST(StartFollower, RunsInTheBackgroundUntilCompleted) {
  ApiFixture f;
  f.server.replies("/1.1/job/get.json", {job("Pending", "[]"), job("Completed", "[]")});
  Events events;
  startFollower(f.context, "J1", events.sink());
  f.state->followers().waitAll();
  EXPECT_EQ(events.lines(), (std::vector<std::string>{"J1|Pending|Waiting for job to start",
                                                      "J1|Completed||done"}));
  // Every poll goes to the same target: client_id is sent empty, the job id is in job_id, and
  // type=daemon is always present.
  for (const auto& r : f.server.requests())
    EXPECT_EQ(r, "/1.1/job/get.json?client_id=&job_id=J1&type=daemon&apikey=KEY");
}

}  // namespace
}  // namespace cvn::api
