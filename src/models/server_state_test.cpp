/*
 * Tests changeServerState and followJobOnLog against a loopback API fixture that answers
 * change_state.json and job/get.json from queued replies. The change helper stores each call's
 * Outcome in last and returns the temporary password of an accepted change. Tests that start a job
 * call waitForFollowers, so the background follower has printed all its lines before the captured
 * log is compared. Expected log text is built from the k-prefixed fragments: the start line, the
 * job prefix, the coloured state words and the closing Completed line.
 */
#include "models/server_state.h"

#include <gtest/gtest.h>

#include <thread>

#include "api/test_server.h"
#include "util/outcome.h"

namespace cvn::models {
namespace {

using api::testing::ApiFixture;

const std::string kStart = "\033[38;5;202m> \033[33mRebooting server: \033[0mweb1\n";
const std::string kJob = "\033[38;5;202m> \033[0m\033[38;5;130mJ1\033[0m: ";
const std::string kPending = "\033[33mPending\033[0m";
const std::string kRunning = "\033[38;5;34mRunning\033[0m";
// The closing line a follower prints once the job reports Completed.
const std::string kDone = kJob + "\033[0mCompleted\033[0m\n";

// Builds a job/get.json reply. logs is inserted as raw JSON, so "[]", "null" or an array of
// message objects can be passed.
std::string job(const std::string& state, const std::string& logs) {
  return R"({"status":true,"return":{"state":")" + state + R"(","logs":)" + logs + "}}";
}

struct ServerStateTest : ::testing::Test {
  ApiFixture f;
  output::Streams streams() { return {.out = &f.out, .log = &f.log}; }
  // Makes change_state.json accept with `ret` as its return object. A job_id there starts a
  // follower, and a password there is handed back.
  void accept(const std::string& ret) {
    f.server.reply("/1.1/server/change_state.json", R"({"status":true,"return":)" + ret + "}");
  }
  // The temporary password of an accepted change; "" otherwise.
  std::string change(const std::string& state, const std::string& description) {
    // Server id 42 and name web1 are fixed; the name is what the start line shows.
    auto result = changeServerState(api::admin::server::Servers{f.admin()}, 42, "web1", state,
                                    description, streams());
    // A failed request counts as Failed, an answer carrying a Refusal as Refused, and any other
    // answer as Done.
    last =
        result.ok() ? (result->Refusal ? Outcome::Refused() : Outcome::Done()) : Outcome::Failed();
    return result && !result->Refusal ? result->Accepted.Password : "";
  }
  std::string reboot() { return change("reboot", "Rebooting"); }
  // Blocks until every follower started by a change has ended.
  void waitForFollowers() { f.state->followers().waitAll(); }
  Outcome last;  // what the last change came to
};

TEST_F(ServerStateTest, OneLinePerChangeThenTheClosingLine) {
  accept(R"({"job_id":"J1"})");
  // One reply is consumed per poll. The second Pending brings no logs and prints nothing. Of the
  // three Running messages only the last is printed, and the repeated "three" prints nothing.
  f.server.replies("/1.1/job/get.json",
                   {job("Pending", "[]"), job("Pending", "null"),
                    job("Running", R"([{"message":"one"},{"message":"two"},{"message":"three"}])"),
                    job("Running", R"([{"message":"three"}])"), job("Completed", "[]")});
  // The accepted return holds no password, so change gives an empty string.
  EXPECT_EQ(reboot(), "");
  waitForFollowers();
  EXPECT_EQ(f.log.str(), kStart + kJob + kPending + ": Waiting for job to start\n" + kJob +
                             kRunning + ": three\n" + kDone);
  // Everything the follower prints goes to the log; standard output stays empty.
  EXPECT_EQ(f.out.str(), "");
}

TEST_F(ServerStateTest, SameMessageAcrossAStateChangePrintsOnce) {
  accept(R"({"job_id":"J1"})");
  // Queued has no coloured state word in the expected text, so its line holds only the job prefix
  // and the message.
  f.server.replies(
      "/1.1/job/get.json",
      {job("Pending", R"([{"message":"queued"}])"), job("Running", R"([{"message":"queued"}])"),
       job("Queued", R"([{"message":"x"}])"), job("Completed", "null")});
  reboot();
  waitForFollowers();
  EXPECT_EQ(f.log.str(), kStart + kJob + kPending + ": queued\n" + kJob + ": x\n" + kDone);
}

TEST_F(ServerStateTest, FailedAndUndecodablePollsGoOn) {
  accept(R"({"job_id":"J1"})");
  // The two HTML replies cannot be decoded as job replies. The expected log holds one waiting line
  // without a state word, then the closing line.
  f.server.replies("/1.1/job/get.json", {"<html>", "<html>", job("Completed", "[]")});
  reboot();
  waitForFollowers();
  EXPECT_EQ(f.log.str(), kStart + kJob + ": Waiting for job to start\n" + kDone);
}

TEST_F(ServerStateTest, TemporaryPasswordOnStandardOutput) {
  // The password inside the accepted return is both what change hands back and what is printed on
  // standard output.
  accept(R"({"job_id":"J1","password":"Xy7-pw"})");
  f.server.replies("/1.1/job/get.json", {job("Completed", "[]")});
  EXPECT_EQ(change("rescue_on", "Enabling rescue mode for"), "Xy7-pw");
  waitForFollowers();
  EXPECT_EQ(f.out.str(), "\033[38;5;202m> \033[0mThe temporary password for web1 is: Xy7-pw\n");
  EXPECT_EQ(f.log.str(),
            "\033[38;5;202m> \033[33mEnabling rescue mode for server: \033[0mweb1\n" + kDone);
}

TEST_F(ServerStateTest, RefusedOrJoblessChangesStartNoFollower) {
  // A status false answer is a refusal: its msg is logged behind the red marker and no password is
  // given.
  f.server.reply("/1.1/server/change_state.json", R"({"status":false,"msg":"Server is locked"})");
  EXPECT_EQ(reboot(), "");
  EXPECT_EQ(last, Outcome::Refused());
  EXPECT_EQ(f.log.str(), "\033[31m> \033[0mServer is locked\n");
  // Accepted with a password but no job_id: the password is returned, yet nothing is printed and
  // no job request is made.
  accept(R"({"password":"pw"})");
  f.log.clear();
  EXPECT_EQ(reboot(), "pw");
  EXPECT_EQ(last, Outcome::Done());
  EXPECT_EQ(f.log.str(), "");
  EXPECT_EQ(f.out.str(), "");
  EXPECT_EQ(f.state->followers().running(), 0);
  for (const auto& r : f.server.requests()) EXPECT_EQ(r.find("/1.1/job/"), std::string::npos);
}

// Accepted without a job: the API had nothing to do, and its message says why.
TEST_F(ServerStateTest, NothingToDoIsShown) {
  // The escape character in msg reaches the log in caret notation, as ^[.
  f.server.reply("/1.1/server/change_state.json",
                 R"({"status":true,"msg":"Server is already powered on\u001b[2J","return":{}})");
  EXPECT_EQ(change("power_on", "Booting up"), "");
  EXPECT_EQ(last, Outcome::Done());
  EXPECT_EQ(f.log.str(), "\033[38;5;202m> \033[0mServer is already powered on^[[2J\n");
  EXPECT_EQ(f.state->followers().running(), 0);
}

TEST_F(ServerStateTest, AnErrorPageIsAFailedRequest) {
  // An HTML body with status 502 counts as a failed request. The log must not hold an empty red
  // refusal line.
  f.server.reply("/1.1/server/change_state.json", "<html>Bad gateway</html>", 502);
  EXPECT_EQ(reboot(), "");
  EXPECT_EQ(last, Outcome::Failed());
  EXPECT_EQ(f.log.str().find("\033[31m> \033[0m\n"), std::string::npos) << f.log.str();
}

TEST_F(ServerStateTest, FailedRequestShowsOnlyTheNotice) {
  // With a 200 ms timeout, the hung endpoint makes the request fail, and only the notice text is
  // logged.
  f.context.timeout = std::chrono::milliseconds(200);
  f.server.hang("/1.1/server/change_state.json");
  EXPECT_EQ(reboot(), "");
  EXPECT_EQ(last, Outcome::Failed());
  EXPECT_EQ(f.log.str(), "Timeout\n");
  EXPECT_EQ(f.out.str(), "");
  EXPECT_EQ(f.state->followers().running(), 0);
}

TEST_F(ServerStateTest, EndOfProgramStopsFollowersWithoutALastLine) {
  accept(R"({"job_id":"J1"})");
  f.server.replies("/1.1/job/get.json", {job("Running", R"([{"message":"copying"}])")});
  // A one-minute poll interval keeps the follower asleep after its first poll.
  f.context.jobPollInterval = std::chrono::milliseconds(60000);
  reboot();
  while (f.server.requests().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  f.state.reset();  // joins the follower, which is asleep until its next poll
  EXPECT_EQ(f.log.str().find("Completed"), std::string::npos);
}

TEST_F(ServerStateTest, FollowingOnThisThreadBlocksUntilCompleted) {
  f.server.replies("/1.1/job/get.json", {job("Pending", "[]"), job("Completed", "[]")});
  // Runs on the calling thread and returns only after the Completed line, then logs the given
  // closing text.
  followJobOnLog(f.context, "J1", "All done", streams());
  EXPECT_EQ(f.log.str(), kJob + kPending + ": Waiting for job to start\n" + kDone + "All done\n");
}

}  // namespace
}  // namespace cvn::models
