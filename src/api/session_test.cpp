/*
 * Exercises session making and Client::Query against the local server that ApiFixture supplies,
 * along with its configuration for environment "test", its State, fake clock and notice log. The
 * cases fix which failures open the per-environment offline window (time-outs, unreachable
 * networks) and which leave the state alone (refused connections, interrupts, bodies cut short or
 * too large). They also cover how rate-limited replies are retried and check that the key never
 * shows in error text. The closing cases check what Query leans on: connect-error classification,
 * Error display and State's window arithmetic.
 */
#include "api/session.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <netinet/in.h>

#include <cerrno>
#include <thread>

#include "api/http.h"
#include "api/state.h"
#include "api/test_server.h"

namespace cvn::api {
namespace {

using namespace std::chrono_literals;
using testing::ApiFixture;

// Query treats any body containing kRateLimitMessage as rate-limited, whatever the HTTP status;
// the 429 used below is not what it checks.
const std::string kRateLimited =
    R"({"status":false,"msg":"You have exceeded the number of requests per second for this key"})";

TEST(GetSession, Flavours) {
  ApiFixture f;
  auto admin = GetSession(f.context, "admin");
  ASSERT_TRUE(admin.has_value());
  EXPECT_EQ(admin->url, f.server.url() + "/Admin");
  EXPECT_EQ(admin->version, "1.0");
  EXPECT_EQ(admin->apiType, "admin");
  EXPECT_EQ(admin->key, "KEY");
  auto customer = GetSession(f.context, "api");
  ASSERT_TRUE(customer.has_value());
  EXPECT_EQ(customer->url, f.server.url());
  EXPECT_EQ(customer->version, "1.1");
  // Flavour names match exactly, so a capitalised or empty name gets no session.
  EXPECT_FALSE(GetSession(f.context, "Admin").has_value());
  EXPECT_FALSE(GetSession(f.context, "").has_value());
}

TEST(GetSession, UnknownEnvironmentFailsNamingIt) {
  for (const char* flavour : {"api", "admin"}) {
    ApiFixture f;
    f.context.environment = "prodution";
    // An unknown environment still yields a session with the default empty URL and key and
    // configured false; only Query fails.
    auto s = GetSession(f.context, flavour);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->url, std::string(flavour) == "api" ? "" : "/Admin");
    auto r = s->Query("api/get_info.json");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), "environment prodution is not in the configuration file");
    // Query returns before the offline check and before sending anything, so the state keeps its
    // default online entry and the server sees no request.
    EXPECT_TRUE(f.state->snapshot("prodution").online);
    EXPECT_TRUE(f.server.requests().empty());
  }
}

TEST(GetSession, ConfiguredEnvironmentWithoutSchemeFailsInTheHttpLayer) {
  ApiFixture f;
  // With an empty URL the address starts "/1.1/…", and schemeOf finds no "://", returning "",
  // which is neither http nor https.
  f.config.Environments["test"].URL = "";
  auto r = GetSession(f.context, "api")->Query("api/get_info.json");
  ASSERT_FALSE(r.ok());
  // The customer flavour puts client_id (empty in the fixture) ahead of apikey, and the
  // three-character key is hidden only where it follows "apikey=".
  EXPECT_EQ(r.error().text(),
            "Get \"/1.1/api/get_info.json?client_id=&apikey=REDACTED\": unsupported protocol "
            "scheme \"\"");
}

TEST(Query, AnyStatusIsABodyWithoutError) {
  ApiFixture f;
  // A 404 or 500 whose body lacks the rate-limit message comes back as the body; judging it is
  // left to the envelope.
  f.server.reply("/1.1/x.json", R"({"status":false,"msg":"nope"})", 404);
  f.server.reply("/1.1/y.json", R"({"status":true})", 500);
  auto r = f.customer().Query("x.json");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, R"({"status":false,"msg":"nope"})");
  auto s = f.customer().Query("y.json");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(*s, R"({"status":true})");
}

TEST(Query, RateLimitedRepliesAreRetriedUpToFourTimes) {
  ApiFixture f;
  auto n = std::make_shared<std::atomic<int>>(0);
  // The first three calls get the rate-limit body and the fourth a plain success, which the loop's
  // last attempt returns.
  f.server.on("/1.1/x.json", [n](const httplib::Request&, httplib::Response& res) {
    if (++*n < 4) {
      res.status = 429;
      res.set_content(kRateLimited, "application/json");
    } else {
      res.set_content(R"({"status":true})", "application/json");
    }
  });
  auto r = f.customer().Query("x.json");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, R"({"status":true})");
  EXPECT_EQ(f.server.requests().size(), 4u);
}

TEST(Query, FourRateLimitedRepliesAreAnError) {
  ApiFixture f;
  // Every attempt is rate-limited: attempts 1 to 3 pause before retrying, the fourth does not, and
  // the loop ends with the fixed error.
  f.server.reply("/1.1/x.json", kRateLimited, 429);
  auto r = f.customer().Query("x.json");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "API rate limit exceeded");
  EXPECT_EQ(f.server.requests().size(), 4u);
  // Each rate-limited reply marked the environment online, so no back-off starts.
  EXPECT_TRUE(f.state->snapshot("test").online);
}

TEST(Query, TimeoutStartsTheOfflineWindow) {
  ApiFixture f;
  // The hanging handler makes the 200 ms exchange end as a Timeout, which logs one "Timeout"
  // notice and opens the window.
  f.context.timeout = 200ms;
  f.server.hang("/1.1/slow.json");
  f.server.reply("/1.1/fast.json", R"({"status":true})");
  auto r = f.customer().Query("slow.json");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().text().find("Client.Timeout exceeded"), std::string::npos);
  EXPECT_EQ(f.log.str(), "Timeout\n");
  EXPECT_FALSE(f.state->snapshot("test").online);

  // Within the window: no request at all, the remaining time in the message.
  f.server.clearRequests();
  auto again = f.customer().Query("fast.json");
  ASSERT_FALSE(again.ok());
  // The fake clock has not moved, so the full 120-second window remains, shown as 2m0s.
  EXPECT_EQ(again.error().text(), "API is offline: will retry in: 2m0s");
  // 120 s minus 5.75 s leaves 114.25 s, formatted as 1m54.25s.
  f.clock.advance(5750ms);
  auto later = f.customer().Query("fast.json");
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error().text(), "API is offline: will retry in: 1m54.25s");
  // Offline errors are Plain, so display adds no capital or full stop.
  EXPECT_EQ(later.error().display(), later.error().text());
  EXPECT_TRUE(f.server.requests().empty());

  // After the window the next request goes out, and a reply brings the API back.
  f.clock.advance(120s);
  auto back = f.customer().Query("fast.json");
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_TRUE(f.state->snapshot("test").online);
  EXPECT_EQ(f.server.requests().size(), 1u);
}

TEST(Query, BodyThatStallsAfterTheHeadersIsATimeout) {
  // The status and headers arrive, then the body stalls; Query excludes Timeout from the cut-short
  // rule, so even a 200 is handled as a time-out.
  for (int status : {200, 404}) {
    SCOPED_TRACE(status);
    ApiFixture f;
    f.context.timeout = 300ms;
    f.server.trickle("/1.1/stall.json", R"({"status":true,"return":{"name":"slow"}})", status);
    auto r = f.customer().Query("stall.json");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().text().find(
                  "/1.1/stall.json?client_id=&apikey=REDACTED\": context deadline exceeded "
                  "(Client.Timeout exceeded while reading body)"),
              std::string::npos)
        << r.error().text();
    EXPECT_EQ(f.log.str(), "Timeout\n");
    EXPECT_FALSE(f.state->snapshot("test").online);
    // The back-off holds the next request as after a reply that never came.
    f.server.clearRequests();
    auto again = f.customer().Query("stall.json");
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().text(), "API is offline: will retry in: 2m0s");
    EXPECT_TRUE(f.server.requests().empty());
  }
}

TEST(Query, EndlessReplyStopsAtTheLimit) {
  ApiFixture f;
  f.server.endless("/Admin/1.0/server/list.json");
  // A key of at least 8 characters is scrubbed wherever it appears, not only after "apikey="; the
  // admin flavour adds no client_id.
  f.config.Environments["test"].APIKey = "s3cret-key/42";
  // 64 MiB must arrive before the time runs out, in the slowest (sanitizer) builds too.
  f.context.timeout = std::chrono::minutes(5);
  auto r = f.admin().Query("server/list.json");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "Get \"" + f.server.url() +
                                  "/Admin/1.0/server/list.json?apikey=REDACTED\": reply body "
                                  "larger than 64 MiB");
  // The API answered: no offline period.
  EXPECT_TRUE(f.state->snapshot("test").online);
}

TEST(Query, RefusedConnectionLeavesTheStateAloneAndHidesTheKey) {
  ApiFixture f;
  // A port that nothing listens on: bind one, note it, close it.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding port 0 makes the kernel pick a free port, which getsockname then reads back.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  std::string port = std::to_string(ntohs(addr.sin_port));
  f.config.Environments["test"] = {"http://127.0.0.1:" + port, "s3cret-key/42"};

  // ECONNREFUSED is classified Failed, so there is no notice and no markOffline, only the error
  // with the key scrubbed.
  auto r = f.admin().Query("server/get_server.json");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "Get \"http://127.0.0.1:" + port +
                                  "/Admin/1.0/server/get_server.json?apikey=REDACTED\": dial tcp "
                                  "127.0.0.1:" +
                                  port + ": connect: connection refused");
  EXPECT_EQ(r.error().text().find("s3cret"), std::string::npos);
  EXPECT_TRUE(f.state->snapshot("test").online);
  EXPECT_EQ(f.log.str(), "");
}

TEST(Query, InterruptAbortsASlowRequestAndLeavesTheStateAlone) {
  ApiFixture f;
  util::InterruptFlag flag;
  f.context.interrupt = &flag;
  f.server.hang("/1.1/slow.json");
  // The flag is raised only after the server has seen the request, so the interrupt lands
  // mid-exchange.
  std::thread presser([&] {
    while (f.server.requests().empty()) std::this_thread::sleep_for(5ms);
    flag.raise();
  });
  auto r = f.customer().Query("slow.json");
  presser.join();
  ASSERT_FALSE(r.ok());
  // An Interrupted outcome returns before any state change or notice.
  EXPECT_EQ(r.error().text(), "interrupted");
  EXPECT_TRUE(f.state->snapshot("test").online);
  EXPECT_EQ(f.log.str(), "");
  // Still raised: the next request of the same command does not go out.
  f.server.clearRequests();
  EXPECT_FALSE(f.customer().Query("slow.json").ok());
  EXPECT_TRUE(f.server.requests().empty());
}

TEST(Query, ReplyCutShortIsAReadErrorButTheApiAnswered) {
  ApiFixture f;
  // A one-shot server that announces more body than it sends.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::thread server([listener] {
    int c = ::accept(listener, nullptr, nullptr);
    char buf[4096];
    (void)!::read(c, buf, sizeof buf);
    // Content-Length promises 100 bytes, but only the start of the JSON is sent before the socket
    // closes, so the body ends short under status 200.
    const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"status\":";
    (void)!::write(c, reply, sizeof reply - 1);
    ::close(c);
  });
  f.config.Environments["test"].URL = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  // The environment is offline with its window already past (121 s against 120 s), so the request
  // goes out and the cut-short reply brings it back online.
  f.state->markOffline("test");
  f.clock.advance(121s);
  auto r = f.customer().Query("x.json");
  server.join();
  ::close(listener);
  ASSERT_FALSE(r.ok());
  // A 200 with a failed read marks the environment online and returns the read error, without a
  // notice.
  EXPECT_TRUE(f.state->snapshot("test").online);
  EXPECT_EQ(f.log.str(), "");
}

// Runs a request in a child process inside a fresh network namespace, where only the
// (down) loopback interface exists, so the address is unreachable and nothing leaves.
TEST(Query, UnreachableNetworkStartsTheOfflineWindow) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    std::string result;
    // Making a network namespace needs privileges; without them the child reports SKIP instead of
    // a result.
    if (::unshare(CLONE_NEWNET) != 0) {
      result = "SKIP";
    } else {
      config::Config config;
      // The new namespace has no route to this address, so connect fails as network unreachable
      // and nothing is sent.
      config.Environments["test"] = {"http://192.0.2.1:9", "KEY"};
      State state;
      output::StringSink log;
      Context c;
      c.config = &config;
      c.environment = "test";
      c.state = &state;
      c.notice = [&log](std::string_view line) { log.write(std::string(line) + "\n"); };
      c.timeout = 2000ms;
      auto r = GetSession(c, "api")->Query("x.json");
      // The child sends back the notice log, the state and the error text, joined by '|'.
      result = log.str() + "|" + (state.snapshot("test").online ? "online" : "offline") + "|" +
               (r.ok() ? "" : r.error().text());
    }
    (void)!::write(fds[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  // Reads until the child's write end closes when it exits.
  std::string got;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (got == "SKIP") GTEST_SKIP() << "no permission to make a network namespace";
  // Compares up to the second '|', which covers the notice and the offline state; the error text
  // is checked on its own below.
  EXPECT_EQ(got.substr(0, got.find('|', got.find('|') + 1)), "Network unreachable\n|offline");
  EXPECT_NE(got.find("connect: network is unreachable"), std::string::npos) << got;
}

TEST(Http, ConnectErrorsClassified) {
  struct Case {
    int osErrno;
    http::Outcome want;
  };
  // Only ENETUNREACH counts as Unreachable, which opens the offline window; the other connect
  // errors are Failed and leave the state alone.
  const Case cases[] = {
      {ENETUNREACH, http::Outcome::Unreachable},
      {ECONNREFUSED, http::Outcome::Failed},
      {EHOSTUNREACH, http::Outcome::Failed},
      {ETIMEDOUT, http::Outcome::Failed},
  };
  for (const auto& c : cases) EXPECT_EQ(http::classifyConnectError(c.osErrno), c.want) << c.osErrno;
}

TEST(Error, TextAndDisplay) {
  // display capitalises the first letter and always appends a full stop, even after an existing
  // one or on empty text.
  EXPECT_EQ(Error("server not found").display(), "Server not found.");
  EXPECT_EQ(Error("Already stopped.").display(), "Already stopped..");
  EXPECT_EQ(Error("").display(), ".");
  EXPECT_EQ(Error::Plain("zone not found").display(), "zone not found");
  // An Error and a Plain one with the same text compare equal, though they display differently.
  EXPECT_EQ(Error("Server not found"), Error::Plain("Server not found"));
}

TEST(State, WindowAndStamps) {
  testing::FakeClock clock;
  State s(clock.now());
  const std::string env = "production";
  EXPECT_FALSE(s.offlineRemaining(env).has_value());
  s.markOffline(env);
  auto stamp = s.snapshot(env).stateChangedAt;
  // 119 s into the 120-second window, 1 s remains.
  clock.advance(119s);
  EXPECT_EQ(s.offlineRemaining(env), State::Clock::duration(1s));
  clock.advance(1s);
  // At exactly 120 s the window is over, yet the environment stays offline until markOnline.
  EXPECT_FALSE(s.offlineRemaining(env).has_value());
  EXPECT_FALSE(s.snapshot(env).online);
  s.markOffline(env);  // another failure: a new window
  EXPECT_GT(s.snapshot(env).stateChangedAt, stamp);
  // The second markOffline restarts a full 120-second window.
  EXPECT_EQ(s.offlineRemaining(env), State::Clock::duration(120s));
  s.markOnline(env);
  EXPECT_FALSE(s.offlineRemaining(env).has_value());
}

TEST(State, EachEnvironmentHasItsOwnWindow) {
  testing::FakeClock clock;
  State s(clock.now());
  s.markOffline("production");
  clock.advance(10s);
  // Windows are kept per environment name: production has 110 s left, while staging, never marked,
  // has none and reads online.
  EXPECT_EQ(s.offlineRemaining("production"), State::Clock::duration(110s));
  EXPECT_FALSE(s.offlineRemaining("staging").has_value());
  EXPECT_TRUE(s.snapshot("staging").online);
  s.markOnline("staging");
  // markOnline for one environment leaves another's window running.
  EXPECT_EQ(s.offlineRemaining("production"), State::Clock::duration(110s));
}

TEST(Query, AnOfflineEnvironmentDoesNotHoldBackAnother) {
  ApiFixture f;
  f.server.reply("/1.1/x.json", R"({"status":true})");
  // Staging copies test's URL and key, so only the environment name differs.
  f.config.Environments["staging"] = f.config.Environments["test"];
  f.state->markOffline("test");
  auto held = f.customer().Query("x.json");
  ASSERT_FALSE(held.ok());
  EXPECT_EQ(held.error().text().rfind("API is offline: will retry in: ", 0), 0u);
  Context staging = f.context;
  staging.environment = "staging";
  // The offline check looks up staging, which has no window, so this request goes through while
  // test stays offline.
  auto r = GetSession(staging, "api")->Query("x.json");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_FALSE(f.state->snapshot("test").online);
}

}  // namespace
}  // namespace cvn::api
