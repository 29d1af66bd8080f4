/*
 * Checks the address builders and escaping, httpGet's agent, status and error wording, and
 * getLatest against a loopback server that answers every path the same way, including stalled
 * endpoints that must be abandoned within the check time. isVersionText and compareVersions are
 * checked with tables, the latter in both orders.
 */
#include "update/version_check.h"

#include <gtest/gtest.h>

#include <regex>

#include <mutex>
#include <thread>

#include "api/test_server.h"

namespace cvn::update {
namespace {

using api::testing::TestServer;

// An empty host keeps its empty segment, and a slash ending the base is not doubled.
TEST(VersionAddresses, CheckAndDownload) {
  EXPECT_EQ(checkAddress("https://dl.example/cvn", "2.9", 1700000000, "ops1"),
            "https://dl.example/cvn/version/2.9/1700000000/ops1/check.json");
  EXPECT_EQ(checkAddress("https://dl.example/cvn", "2.9", 1700000000, ""),
            "https://dl.example/cvn/version/2.9/1700000000//check.json");
  EXPECT_EQ(downloadAddress("https://dl.example/cvn", "3.0"),
            "https://dl.example/cvn/3.0/linux/console");
  EXPECT_EQ(downloadAddress("https://dl.example/cvn/", "3.0"),
            "https://dl.example/cvn/3.0/linux/console");
}

// Slashes, "?" and "#" are percent-encoded, so a reported version can add neither path segments
// nor a query nor a fragment.
TEST(VersionAddresses, ReportedVersionStaysOneSegment) {
  // The version comes from the endpoint: it must not lead the download anywhere else.
  EXPECT_EQ(downloadAddress("https://dl.example", "../../etc/x?y#z"),
            "https://dl.example/..%2F..%2Fetc%2Fx%3Fy%23z/linux/console");
  // The unreserved characters -, ., _ and ~ pass unchanged.
  EXPECT_EQ(escapeSegment("2.9.0-rc_1~a"), "2.9.0-rc_1~a");
  EXPECT_EQ(escapeSegment("a b/c"), "a%20b%2Fc");
}

// A 404 comes back as a reply with its body, not as an error; judging the status is left to the
// caller.
TEST(HttpGet, SendsTheAgentAndReturnsAnyStatus) {
  TestServer server;
  std::string agent;
  server.on("/file", [&agent](const httplib::Request& req, httplib::Response& res) {
    agent = req.get_header_value("User-Agent");
    res.status = 404;
    res.set_content("gone", "text/plain");
  });
  auto reply = httpGet(server.url() + "/file", "2.9");
  ASSERT_TRUE(reply.ok()) << reply.error().text();
  EXPECT_EQ(reply->status, 404);
  EXPECT_EQ(reply->body, "gone");
  EXPECT_EQ(agent, "cvn-console/2.9");
}

// The expected text is the connection refusal wrapped as Get "<address>": <reason>.
TEST(HttpGet, FailedExchangeNamesTheAddress) {
  auto reply = httpGet("http://127.0.0.1:9/x", "2.9");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().display(),
            "Get \"http://127.0.0.1:9/x\": dial tcp 127.0.0.1:9: connect: connection refused");
}

// Every request gets the same answer, whatever its path; the last request is kept.
struct AnyPathServer {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  // Set before the server starts and only read by the handler afterwards.
  int status = 200;
  std::string body;
  std::mutex mu;
  // Written on the server thread under mu and read by the test once the request has returned.
  std::string lastPath;
  std::string lastAgent;

  AnyPathServer(int s, std::string b) : status(s), body(std::move(b)) {
    // One request per connection, so each exchange is served fresh.
    server.set_keep_alive_max_count(1);
    // The pattern matches every path, so the check address, which carries the current time, needs
    // no fixed route.
    server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu);
        lastPath = req.path;
        lastAgent = req.get_header_value("User-Agent");
      }
      res.status = status;
      res.set_content(body, "application/json");
    });
    // Binds an ephemeral loopback port first, so the port is known before listening begins on the
    // thread.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Stops the server before joining, since the listening thread returns only once the server has
  // stopped.
  ~AnyPathServer() {
    server.stop();
    thread.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

// The time segment must fall between the moment before the call and a minute later, and the host
// segment must be the escaped host name.
TEST(GetLatest, AsksTheCheckAddressWithTheInstalledVersion) {
  AnyPathServer server(200, R"({"version":"3.0"})");
  auto before = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  auto latest = getLatest({server.url()}, "2.9");
  ASSERT_TRUE(latest.has_value());
  EXPECT_EQ(latest->Version, "3.0");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(server.lastPath, m,
                               std::regex("/version/2\\.9/([0-9]+)/([^/]*)/check\\.json")))
      << server.lastPath;
  EXPECT_GE(std::stoll(m[1]), before);
  EXPECT_LE(std::stoll(m[1]), before + 60);
  EXPECT_EQ(m[2], escapeSegment(hostName()));
  EXPECT_EQ(server.lastAgent, "cvn-console/2.9");
}

// Each case gets a server of its own, so no answer carries over into the next.
TEST(GetLatest, Answers) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"published version", 200, R"({"version":"2.9.0"})", "2.9.0"},
      {"key in another case", 200, R"({"Version":"3.1"})", "3.1"},
      {"not found", 404, R"({"version":"3.0"})", std::nullopt},
      {"server error", 500, "", std::nullopt},
      {"not json", 200, "<html>", std::nullopt},
      {"truncated", 200, R"({"version":"3.)", std::nullopt},
      {"not an object", 200, R"(["3.0"])", std::nullopt},
      {"no version", 200, R"({"latest":"3.0"})", std::nullopt},
      {"empty version", 200, R"({"version":""})", std::nullopt},
      {"wrong type", 200, R"({"version":3})", std::nullopt},
      // No version: it would leave the download's path or reach the terminal as it is.
      {"dot", 200, R"({"version":"."})", std::nullopt},
      {"dot dot", 200, R"({"version":".."})", std::nullopt},
      {"slash", 200, R"({"version":"a/b"})", std::nullopt},
      {"escape sequence", 200, R"({"version":"2.9\u001b[31m"})", std::nullopt},
      {"newline", 200, R"({"version":"3.0\n"})", std::nullopt},
      {"tab, key in capitals", 200, R"({"Version":"2\t.1"})", std::nullopt},
      {"delete", 200, R"({"version":"3.0\u007f"})", std::nullopt},
      {"dots in a version", 200, R"({"version":"3...0"})", "3...0"},
  };
  for (const Case& c : cases) {
    AnyPathServer server(c.status, c.body);
    auto latest = getLatest({server.url()}, "2.9");
    ASSERT_EQ(latest.has_value(), c.want.has_value()) << c.name;
    if (latest) {
      EXPECT_EQ(latest->Version, *c.want) << c.name;
    }
  }
}

// The check address holds the time, so the test server falls back to the stalled route for any
// path.
TEST(GetLatest, AStalledEndpointIsGivenUpWithinItsShortTime) {
  using namespace std::chrono_literals;
  // Guards the constant itself, since the limit below is built on it.
  EXPECT_LE(kCheckTimeout, 2s);
  // Nothing comes, or the headers come and the body stalls: either way the question ends
  // within its own time, not that of a download.
  for (bool headers : {false, true}) {
    SCOPED_TRACE(headers ? "body stalls" : "nothing comes");
    TestServer server;
    if (headers) {
      server.trickle("/stalled", R"({"version":"3.0"})");
    } else {
      server.hang("/stalled");
    }
    server.fallbackTo("/stalled");  // the check address carries the time
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(getLatest({server.url()}, "2.9").has_value());
    // Well before a download's 30 s, with room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kCheckTimeout + 8s);
    // A single request shows the question is not retried after its time runs out.
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

// An empty base sends nothing; a refused connection gives an absent answer, not an error.
TEST(GetLatest, NoEndpointOrNoAnswer) {
  EXPECT_FALSE(getLatest({""}, "2.9").has_value());
  EXPECT_FALSE(getLatest({"http://127.0.0.1:9"}, "2.9").has_value());
}

}  // namespace
}  // namespace cvn::update

namespace cvn::update {
namespace {

// Only "/" and bytes below 0x20 or equal to 0x7f are refused, so a NUL inside the text fails while
// two bytes above 0x7f pass.
TEST(IsVersionText, RefusesWhatIsNoVersion) {
  struct Case {
    std::string text;
    bool want;
  };
  const Case cases[] = {
      {"2.9", true},
      {"2.9.0-rc1", true},
      {"..1", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"/", false},
      {"2.9\x1b[31m", false},
      {"2.9\t", false},
      {std::string("2.9\0", 4), false},
      {"2.9\x7f", false},
      {"\xc3\xa9", true},
  };
  for (const Case& c : cases) EXPECT_EQ(isVersionText(c.text), c.want) << c.text;
}

// Every case is also checked in reverse order, which must give the opposite sign.
TEST(CompareVersions, NumbersAsNumbersAndTheRestAsText) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  const Case cases[] = {
      {"2.9", "2.9", 0},
      {"2.9", "2.9.0", 0},
      {"2.9.0.0", "2.9", 0},
      {"2.09", "2.9", 0},
      {"2.8", "2.9", -1},
      {"2.10", "2.9", 1},
      {"3.0", "2.99", 1},
      {"2.9.1", "2.9", 1},
      {"10", "9", 1},
      {"12345678901234567890123.1", "12345678901234567890122.9", 1},
      {"2.9-rc1", "2.9", 1},  // "9-rc1" against "9": as text
      {"2.a", "2.b", -1},
      {"DEVELOPMENT", "2.9", 1},
      {"DEVELOPMENT.1", "DEVELOPMENT", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(compareVersions(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace cvn::update
