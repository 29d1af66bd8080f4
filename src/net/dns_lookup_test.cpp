/*
 * Exercises the DNS exchange end to end: table cases for parsePort and serverAddress, then
 * exchange against failures before sending, a shared nameserver fixture, a server that truncates
 * every UDP answer, and a bare UDP socket. The fixture's server is started once and reused by
 * every test of the suite, or each of its tests is skipped. Timing tests shrink or stretch
 * DnsLimits so that only the cause under test can end the wait. The rtt checks follow the rule
 * that time counts from just before sending, so it is zero only when nothing went out.
 */
#include "net/dns_lookup.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "net/test_nameserver.h"

namespace cvn::net {
namespace {

using namespace std::chrono_literals;
using testing::Nameserver;
using testing::TruncatingServer;

// Traced through parsePort: "0053" passes because leading zeros add nothing to the running value;
// "99999999999999999999" is rejected at its fifth digit, when 99999 first exceeds 65535, so the
// running int never overflows; "0" fails only the final port < 1 check; signs, spaces, "x", "e"
// and "." fail the digit test.
TEST(ParsePort, DigitsFromOneTo65535) {
  struct Case {
    const char* text;
    std::optional<int> want;
  } cases[] = {
      {"53", 53},  {"1", 1},      {"65535", 65535}, {"0053", 53},
      {"0", {}},   {"65536", {}}, {"70000", {}},    {"99999999999999999999", {}},
      {"", {}},    {"-53", {}},   {"+53", {}},      {" 53", {}},
      {"53 ", {}}, {"0x35", {}},  {"5e1", {}},      {"53.0", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parsePort(c.text), c.want) << c.text;
}

// Any ':' in the name brings brackets, so a scoped address keeps its "%eth0" zone inside them,
// while host names and IPv4 addresses never get any.
TEST(ServerAddress, IPv6InBrackets) {
  struct Case {
    const char* nameserver;
    int port;
    const char* want;
  } cases[] = {
      {"192.0.2.1", 53, "192.0.2.1:53"},
      {"ns1.example.test", 53, "ns1.example.test:53"},
      {"::1", 53, "[::1]:53"},
      {"2001:db8::53", 5353, "[2001:db8::53]:5353"},
      {"fe80::1%eth0", 53, "[fe80::1%eth0]:53"},
  };
  for (const auto& c : cases) EXPECT_EQ(serverAddress(c.nameserver, c.port), c.want);
}

// An empty label, a 64-character label (one past the 63 a label may hold) and an embedded NUL,
// which the explicit length 17 keeps in the string.
TEST(Exchange, MalformedNameIsNeverSent) {
  const std::string cases[] = {"a..example.test", std::string(64, 'x') + ".example.test",
                               std::string("nul\0.example.test", 17)};
  for (const std::string& domain : cases) {
    // buildQuery fails before resolve runs, so the server and port 9 are never touched and rtt
    // stays zero.
    DnsOutcome outcome = exchange({"127.0.0.1", 9, domain, 1});
    ASSERT_FALSE(outcome.reply.ok()) << domain;
    EXPECT_EQ(outcome.reply.error().text(), "dns: bad domain name");
    EXPECT_EQ(outcome.rtt.count(), 0);
  }
}

// exchange checks the flag before it builds the query, so nothing is resolved or sent.
TEST(Exchange, RaisedFlagStopsBeforeSending) {
  util::InterruptFlag stop;
  stop.raise();
  DnsOutcome outcome = exchange({"127.0.0.1", 9, "example.test", 1}, &stop);
  ASSERT_FALSE(outcome.reply.ok());
  EXPECT_EQ(outcome.reply.error().text(), "interrupted");
}

class ExchangeWithNsd : public ::testing::Test {
 protected:
  // Started once for the whole suite, on first use.
  static Nameserver& server() {
    // A function-local static: built on the first call, and the same object for every later test
    // until the process exits.
    static Nameserver running;
    return running;
  }

  void SetUp() override {
    // A server that could not start skips the test with its reason instead of failing it.
    if (!nsd.ok()) GTEST_SKIP() << nsd.skipReason();
  }

  DnsOutcome ask(const std::string& server, const std::string& domain, uint16_t type,
                 DnsLimits limits = {}) {
    // No stop flag: only the limits can end the wait.
    return exchange({server, nsd.port(), domain, type}, nullptr, limits);
  }

  Nameserver& nsd = server();
};

// decodeReply gives ldns text with tab-separated owner, TTL, class and type and no trailing
// newline; a domain given without the final dot comes back fully qualified.
TEST_F(ExchangeWithNsd, AnswersInPresentationText) {
  struct Case {
    const char* domain;
    uint16_t type;
    std::vector<std::string> want;
  } cases[] = {
      {"example.test",
       6,
       {"example.test.\t3600\tIN\tSOA\tns1.example.test. hostmaster.example.test. 2024010101 "
        "7200 3600 1209600 300"}},
      {"example.test.", 1, {"example.test.\t3600\tIN\tA\t192.0.2.10"}},
      {"example.test", 28, {"example.test.\t3600\tIN\tAAAA\t2001:db8::10"}},
      {"example.test", 15, {"example.test.\t3600\tIN\tMX\t10 mail.example.test."}},
      {"example.test", 16, {"example.test.\t3600\tIN\tTXT\t\"v=spf1 -all\""}},
      {"example.test",
       2,
       {"example.test.\t3600\tIN\tNS\tns1.example.test.",
        "example.test.\t3600\tIN\tNS\tns2.example.test."}},
      {"www.example.test", 5, {"www.example.test.\t3600\tIN\tCNAME\texample.test."}},
      {"_sip._udp.example.test",
       33,
       {"_sip._udp.example.test.\t3600\tIN\tSRV\t10 60 5060 sip.example.test."}},
      {"ptr.example.test", 12, {"ptr.example.test.\t3600\tIN\tPTR\thost.example.test."}},
      // No such record: success, nothing in the answer section (the SOA is authority).
      {"example.test", 33, {}},
  };
  for (const auto& c : cases) {
    DnsOutcome outcome = ask("127.0.0.1", c.domain, c.type);
    ASSERT_TRUE(outcome.reply.ok()) << c.domain << " " << outcome.reply.error().text();
    EXPECT_EQ(outcome.reply->rcode, 0) << c.domain;
    EXPECT_EQ(outcome.reply->answers, c.want) << c.domain << " type " << c.type;
    // Positive because timing starts just before the UDP send.
    EXPECT_GT(outcome.rtt.count(), 0);
  }
}

// Answers larger than 512 bytes: the query offers a 1232-byte buffer, which a few long TXT
// records fit; what does not fit that either is asked again over TCP.
TEST_F(ExchangeWithNsd, LargeAnswersComeWhole) {
  // Expected lines are built from the server's own data helpers, so they follow whatever the
  // server was loaded with.
  std::vector<std::string> texts, addresses;
  for (int i = 0; i < testing::kBigTexts; ++i) {
    texts.push_back("big.example.test.\t3600\tIN\tTXT\t\"" + testing::bigText(i) + "\"");
  }
  for (int i = 0; i < testing::kManyAddresses; ++i) {
    addresses.push_back("many.example.test.\t3600\tIN\tA\t" + testing::manyAddress(i));
  }
  struct Case {
    const char* server;
    const char* domain;
    uint16_t type;
    std::vector<std::string> want;
  } cases[] = {
      {"127.0.0.1", "big.example.test", 16, texts},
      {"::1", "big.example.test", 16, texts},
      {"127.0.0.1", "many.example.test", 1, addresses},
      {"::1", "many.example.test", 1, addresses},
  };
  // Not const: both lists are sorted in place, since a server may return the records of a set in
  // any order.
  for (auto& c : cases) {
    DnsOutcome outcome = ask(c.server, c.domain, c.type);
    ASSERT_TRUE(outcome.reply.ok()) << c.domain << " " << outcome.reply.error().text();
    EXPECT_EQ(outcome.reply->rcode, 0) << c.domain;
    std::vector<std::string> got = outcome.reply->answers;
    std::sort(got.begin(), got.end());
    std::sort(c.want.begin(), c.want.end());
    EXPECT_EQ(got, c.want) << c.server << " " << c.domain;
    EXPECT_GT(outcome.rtt.count(), 0);
  }
}

TEST_F(ExchangeWithNsd, IPv6ServerAddress) {
  DnsOutcome outcome = ask("::1", "example.test", 1);
  ASSERT_TRUE(outcome.reply.ok()) << outcome.reply.error().text();
  EXPECT_EQ(outcome.reply->answers,
            std::vector<std::string>{"example.test.\t3600\tIN\tA\t192.0.2.10"});
}

// The numeric-only lookup in resolve fails with EAI_NONAME, so this name goes through the lookup
// thread.
TEST_F(ExchangeWithNsd, HostNameOfTheServer) {
  // From the hosts file; no query leaves the machine.
  DnsOutcome outcome = ask("localhost", "example.test", 1);
  ASSERT_TRUE(outcome.reply.ok()) << outcome.reply.error().text();
  EXPECT_EQ(outcome.reply->answers.size(), 1u);
}

// A failure rcode still makes an ok reply; only missing or undecodable replies become errors.
TEST_F(ExchangeWithNsd, FailureCodesComeBackAsReplies) {
  struct Case {
    const char* domain;
    int rcode;
  } cases[] = {
      {"nosuch.example.test", 3},  // NXDOMAIN
      {"example.org", 5},          // REFUSED: not a zone it serves
  };
  for (const auto& c : cases) {
    DnsOutcome outcome = ask("127.0.0.1", c.domain, 1);
    ASSERT_TRUE(outcome.reply.ok()) << c.domain;
    EXPECT_EQ(outcome.reply->rcode, c.rcode) << c.domain;
    EXPECT_TRUE(outcome.reply->answers.empty()) << c.domain;
  }
}

TEST_F(ExchangeWithNsd, SilentServerTimesOut) {
  DnsOutcome outcome = ask(nsd.silentAddress(), "example.test", 1, {2000ms, 2000ms, 300ms});
  ASSERT_FALSE(outcome.reply.ok());
  EXPECT_TRUE(RE2::FullMatch(outcome.reply.error().text(),
                             R"(read udp 127\.0\.0\.1:\d+->127\.0\.0\.2:)" +
                                 std::to_string(nsd.port()) + R"(: i/o timeout)"))
      << outcome.reply.error().text();
  // The wait counts as the query's round trip.
  EXPECT_GE(outcome.rtt, 300ms);
}

TEST_F(ExchangeWithNsd, ClosedPortIsRefusedAtOnce) {
  // Nothing listens on 127.0.0.3 at that port.
  DnsOutcome outcome = ask("127.0.0.3", "example.test", 1);
  ASSERT_FALSE(outcome.reply.ok());
  EXPECT_TRUE(
      RE2::FullMatch(outcome.reply.error().text(),
                     R"(read udp 127\.0\.0\.1:\d+->127\.0\.0\.3:\d+: read: connection refused)"))
      << outcome.reply.error().text();
}

TEST_F(ExchangeWithNsd, FlagRaisedWhileWaiting) {
  util::InterruptFlag stop;
  std::thread raiser([&] {
    std::this_thread::sleep_for(100ms);
    stop.raise();
  });
  // A 60 s read limit, so only the flag can end this; waits poll in slices of at most 20 ms, so
  // the raise after 100 ms is seen soon after.
  DnsOutcome outcome = exchange({nsd.silentAddress(), nsd.port(), "example.test", 1}, &stop,
                                {2000ms, 2000ms, 60000ms});
  raiser.join();
  ASSERT_FALSE(outcome.reply.ok());
  EXPECT_EQ(outcome.reply.error().text(), "interrupted");
}

// The question offers EDNS0 with a 1232-byte buffer: one OPT record in the additional
// section (root owner, type 41, the size as its class, no extended flags, no options).
TEST(Exchange, QuestionOffersA1232ByteBuffer) {
  TruncatingServer server;
  ASSERT_TRUE(server.ok());
  // The outcome is ignored: only the question the server recorded matters.
  exchange({"127.0.0.1", server.port(), "example.test", 1});
  std::vector<uint8_t> query = server.lastUdpQuestion();
  ASSERT_GE(query.size(), 12u + 14u + 11u);
  // The additional-record count is bytes 10 and 11 of the header, big-endian.
  EXPECT_EQ(query[10], 0);
  EXPECT_EQ(query[11], 1) << "one additional record";
  // The size sits where a class would: 0x04, 0xd0 is 4 × 256 + 208 = 1232.
  const std::vector<uint8_t> opt = {0x00, 0x00, 0x29, 0x04, 0xd0, 0, 0, 0, 0, 0x00, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(query.end() - 11, query.end()), opt);
}

// A server that truncates every UDP answer: the question is asked again over TCP on the same
// port, and the time counts both.
TEST(Exchange, TruncatedAnswerIsAskedAgainOverTcp) {
  TruncatingServer server;
  ASSERT_TRUE(server.ok());
  DnsOutcome outcome = exchange({"127.0.0.1", server.port(), "big.example.test", 16});
  ASSERT_TRUE(outcome.reply.ok()) << outcome.reply.error().text();
  EXPECT_EQ(outcome.reply->rcode, 0);
  std::vector<std::string> want;
  for (int i = 0; i < testing::kBigTexts; ++i) {
    want.push_back("big.example.test.\t3600\tIN\tTXT\t\"" + testing::bigText(i) + "\"");
  }
  EXPECT_EQ(outcome.reply->answers, want);
  // Exactly one question each way: the truncated UDP reply is not asked again over UDP.
  EXPECT_EQ(server.udpQuestions(), 1);
  EXPECT_EQ(server.tcpQuestions(), 1);
  EXPECT_GT(outcome.rtt.count(), 0);
}

// When TCP does not answer, the query gives one error line within its limits.
TEST(Exchange, TruncatedAnswerAndNoTcp) {
  struct Case {
    TruncatingServer::Tcp tcp;
    std::string error;  // a pattern; PORT stands for the server's port
  } cases[] = {
      {TruncatingServer::Tcp::Refused,
       R"(truncated answer over udp, then dial tcp 127\.0\.0\.1:PORT: connect: connection refused)"},
      {TruncatingServer::Tcp::Silent,
       R"(truncated answer over udp, then read tcp 127\.0\.0\.1:\d+->127\.0\.0\.1:PORT: i/o timeout)"},
  };
  for (const Case& c : cases) {
    TruncatingServer server(c.tcp);
    ASSERT_TRUE(server.ok());
    std::string pattern = c.error;
    // Replaces the first PORT only; each pattern has exactly one.
    pattern.replace(pattern.find("PORT"), 4, std::to_string(server.port()));
    const auto start = std::chrono::steady_clock::now();
    DnsOutcome outcome = exchange({"127.0.0.1", server.port(), "big.example.test", 16}, nullptr,
                                  {300ms, 300ms, 300ms});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(outcome.reply.ok());
    EXPECT_TRUE(RE2::FullMatch(outcome.reply.error().text(), pattern))
        << outcome.reply.error().text();
    EXPECT_EQ(server.udpQuestions(), 1);
    // Each phase has its own 300 ms limit, so even a few phases in a row stay far under 2 s.
    EXPECT_LT(took, 2s) << "limits of 300 ms each";
    EXPECT_GT(outcome.rtt.count(), 0);
  }
}

// A raised flag ends the wait for the TCP answer too.
TEST(Exchange, FlagRaisedWhileWaitingForTcp) {
  TruncatingServer server(TruncatingServer::Tcp::Silent);
  ASSERT_TRUE(server.ok());
  util::InterruptFlag stop;
  // Raised once the truncated answer has been sent: what it ends is the question over TCP.
  std::thread raiser([&] {
    // Blocks until the truncated answer is out, at most 10 s, so the raise lands during askOverTcp
    // rather than the UDP wait.
    server.waitForUdpAnswer(10s);
    stop.raise();
  });
  DnsOutcome outcome = exchange({"127.0.0.1", server.port(), "big.example.test", 16}, &stop,
                                {60000ms, 60000ms, 60000ms});
  raiser.join();
  ASSERT_FALSE(outcome.reply.ok());
  EXPECT_EQ(outcome.reply.error().text(), "interrupted");
}

// A server that first sends replies that are not ours (wrong id, no response flag), then the
// real one: only the last counts.
TEST(Exchange, RepliesToOtherQueriesAreSkipped) {
  // Port 0 lets the system pick a free port; boundPort reads it back.
  testing::BoundSocket server = testing::bindSocket("127.0.0.1", 0, SOCK_DGRAM);
  ASSERT_GE(server.fd, 0);
  int port = testing::boundPort(server.fd);
  std::thread responder([&] {
    unsigned char query[512];
    sockaddr_storage from{};
    socklen_t size = sizeof from;
    ssize_t n =
        ::recvfrom(server.fd, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &size);
    // Too short for a header: no reply is sent, and exchange would time out after its default
    // limits.
    if (n < 12) return;
    auto send = [&](std::vector<unsigned char> reply) {
      ::sendto(server.fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
    };
    // The query with the response bit set keeps its id, so it passes isReplyTo and, not being
    // truncated, is decoded.
    std::vector<unsigned char> reply(query, query + n);
    reply[2] |= 0x80;  // a response
    std::vector<unsigned char> otherId = reply;
    // Flipping the low bit of the id makes isReplyTo reject it even though the response bit is
    // set.
    otherId[1] ^= 0x01;
    otherId[3] = 0x03;  // NXDOMAIN, were it taken
    std::vector<unsigned char> notResponse(query, query + n);
    // Same id but no response bit: also skipped.
    notResponse[3] = 0x03;
    // This order matters: the real reply comes last, so an ok outcome with rcode 0 shows that both
    // NXDOMAIN decoys were passed over.
    send(otherId);
    send(notResponse);
    send(reply);
  });
  DnsOutcome outcome = exchange({"127.0.0.1", port, "example.test", 1});
  responder.join();
  ASSERT_TRUE(outcome.reply.ok()) << outcome.reply.error().text();
  EXPECT_EQ(outcome.reply->rcode, 0);
}

}  // namespace
}  // namespace cvn::net
