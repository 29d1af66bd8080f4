/*
 * Checks the dig model from its parts up. Type names and lists, nameserver choice, resolver
 * configuration parsing, colours, port and completion are tested on plain values, while the
 * LookupWithNsd tests drive runLookup against a nameserver on loopback. Those tests share one
 * server object, made on first use, and are skipped when it cannot run; their requests carry its
 * port and two-second limits unless a test lowers the read limit. Expected record lines are built
 * with the a and mx helpers and compared whole, so block order, line order and reply counts are
 * all checked at once.
 */
#include "models/dig.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <fstream>

#include "net/test_nameserver.h"
#include "util/temp_dir.h"

namespace cvn::models::dig {
namespace {

using namespace std::chrono_literals;

// ANSI SGR sequences; the colour table is compared as raw strings, so a different escape form for
// the same colour would fail.
const std::string kRed = "\033[31m", kGreen = "\033[32m", kYellow = "\033[33m", kBlue = "\033[34m",
                  kMagenta = "\033[35m", kCyan = "\033[36m", kGrey = "\033[90m", kReset = "\033[0m";

// Only the nine exact upper-case names map to their own numbers; lower case, mixed case, a leading
// space, the empty name and the generic TYPEnn form all fall back to 1.
TEST(TypeNumber, NamesAndNumbers) {
  struct Case {
    const char* name;
    uint16_t want;
  } cases[] = {
      {"A", 1},
      {"NS", 2},
      {"CNAME", 5},
      {"SOA", 6},
      {"PTR", 12},
      {"MX", 15},
      {"TXT", 16},
      {"AAAA", 28},
      {"SRV", 33},
      // Anything else is asked as A.
      {"mx", 1},
      {"Aaaa", 1},
      {"", 1},
      {"HINFO", 1},
      {"TYPE15", 1},
      {" MX", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(typeNumber(c.name), c.want) << c.name;
}

// The list is split at every comma and each item goes through typeNumber, so "SOA," yields 6 then
// 1: the empty item after the trailing comma is asked as A, and "soa" in the second case is A too.
TEST(TypeNumbers, OrderAndRepeatsKept) {
  EXPECT_EQ(typeNumbers("A,MX"), (std::vector<uint16_t>{1, 15}));
  EXPECT_EQ(typeNumbers("MX,A,MX,soa"), (std::vector<uint16_t>{15, 1, 15, 1}));
  EXPECT_EQ(typeNumbers("SOA,"), (std::vector<uint16_t>{6, 1}));
}

// Builds the groups by hand instead of reading a resolver configuration: "@local" first with the
// given servers, then the default built-in groups, with localError left unset.
ResolverGroups groupsWithLocal(std::vector<std::string> local) {
  ResolverGroups groups;
  groups.groups.push_back({"@local", std::move(local)});
  for (const auto& g : config::Settings::Defaults().NameserverGroups) groups.groups.push_back(g);
  return groups;
}

// Every case must leave error unset. Only an argument that is exactly a group name is looked up;
// any other "@" text is a list, so "@nosuch" becomes the server "nosuch", and
// "@google,@cloudflare" loses only its first "@". For "@,,a,,b,," the items are "", "", "a", "",
// "b", "", "" and the empty ones are dropped, leaving a and b; with no item left, help is shown.
TEST(ChooseNameservers, GroupsAndLists) {
  ResolverGroups groups = groupsWithLocal({"192.0.2.53", "2001:db8::53"});
  struct Case {
    const char* name;
    std::optional<std::string> argument;
    std::vector<std::string> want;
    bool help = false;
  } cases[] = {
      {"absent means @local", std::nullopt, {"192.0.2.53", "2001:db8::53"}},
      {"@local", "@local", {"192.0.2.53", "2001:db8::53"}},
      {"@google", "@google", {"8.8.8.8", "8.8.4.4"}},
      {"@cloudflare", "@cloudflare", {"1.1.1.1"}},
      {"@corvane-resolvers", "@corvane-resolvers", {"203.0.113.53", "203.0.113.54"}},
      {"@corvane", "@corvane", {"ns1.corvane.net", "ns2.corvane.net", "ns3.corvane.net"}},
      {"list", "@192.0.2.1,ns1.example.test", {"192.0.2.1", "ns1.example.test"}},
      {"IPv6 item", "@2001:db8::1", {"2001:db8::1"}},
      {"trailing comma", "@192.0.2.1,", {"192.0.2.1"}},
      {"commas at both ends and inside", "@,,a,,b,,", {"a", "b"}},
      {"group names inside a list are literal", "@google,@cloudflare", {"google", "@cloudflare"}},
      {"duplicates kept", "@a,a", {"a", "a"}},
      {"not a group, no @", "google", {}, true},
      {"unknown group is a list", "@nosuch", {"nosuch"}},
      {"no item at all", "@", {}, true},
      {"only commas", "@,,", {}, true},
  };
  for (const auto& c : cases) {
    NameserverChoice choice = chooseNameservers(c.argument, groups);
    EXPECT_EQ(choice.servers, c.want) << c.name;
    EXPECT_EQ(choice.showHelp, c.help) << c.name;
    EXPECT_FALSE(choice.error) << c.name;
  }
}

// The local error is reported both for an absent argument and for "@local" with its text
// unchanged, while a built-in group is still chosen normally from the same groups.
TEST(ChooseNameservers, UnreadableLocalConfigurationOnlyMattersForLocal) {
  ResolverGroups groups = groupsWithLocal({});
  groups.localError = Error::Plain("cannot read /nowhere: No such file or directory");
  for (std::optional<std::string> argument :
       {std::optional<std::string>(), std::optional<std::string>("@local")}) {
    NameserverChoice choice = chooseNameservers(argument, groups);
    ASSERT_TRUE(choice.error);
    EXPECT_EQ(choice.error->text(), "cannot read /nowhere: No such file or directory");
  }
  NameserverChoice google = chooseNameservers("@google", groups);
  EXPECT_FALSE(google.error);
  EXPECT_EQ(google.servers.size(), 2u);
}

// Only a line whose first word is exactly "nameserver" counts, and its address is the next
// whitespace-separated word: "# primary" after blanks is dropped but ";x" stuck to the address
// stays, a trailing carriage return is removed, and a keyword alone gives nothing.
TEST(ParseResolvConf, NameserversInFileOrder) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> want;
  } cases[] = {
      {"plain", "nameserver 192.0.2.53\n", {"192.0.2.53"}},
      {"several with other keywords",
       "# written by hand\nsearch example.test\nnameserver 192.0.2.1\noptions ndots:2\n"
       "nameserver 2001:db8::53\n\nnameserver 192.0.2.2\n",
       {"192.0.2.1", "2001:db8::53", "192.0.2.2"}},
      {"tabs, blanks and a comment after the address",
       "  nameserver\t192.0.2.1   # primary\nnameserver 192.0.2.2;x\n",
       {"192.0.2.1", "192.0.2.2;x"}},
      {"comment lines", "#nameserver 192.0.2.9\n; nameserver 192.0.2.8\n", {}},
      {"keyword without address", "nameserver\nnameserver   \n", {}},
      {"keyword must match exactly", "nameservers 192.0.2.1\nNAMESERVER 192.0.2.2\n", {}},
      {"last line without newline", "nameserver 192.0.2.1", {"192.0.2.1"}},
      {"carriage returns", "nameserver 192.0.2.1\r\n", {"192.0.2.1"}},
      {"scoped IPv6", "nameserver fe80::1%eth0\n", {"fe80::1%eth0"}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseResolvConf(c.text), c.want) << c.name;
}

// A missing file reports the system's reason, a file without nameserver lines is an error of its
// own, and a directory fails as well; only the first two texts are pinned.
TEST(ReadResolvConf, ErrorsSayWhy) {
  util::TempDir dir("cvn-dig");
  auto missing = readResolvConf(dir.path() + "/nosuch");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(),
            "cannot read " + dir.path() + "/nosuch: No such file or directory");

  std::ofstream(dir.path() + "/empty") << "search example.test\n";
  auto empty = readResolvConf(dir.path() + "/empty");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().text(), "no nameserver in " + dir.path() + "/empty");

  std::ofstream(dir.path() + "/good") << "nameserver 127.0.0.1\nnameserver ::1\n";
  auto good = readResolvConf(dir.path() + "/good");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, (std::vector<std::string>{"127.0.0.1", "::1"}));

  auto directory = readResolvConf(dir.path());
  EXPECT_FALSE(directory.ok());
}

// The whole ordered table is compared, so it must follow lookupTypes order and give TXT and PTR
// the grey of types without a colour.
TEST(TypeColours, EveryLookupTypeInOrderGreyWithoutAColourOfItsOwn) {
  const views::TypeColours want = {{"SOA", kRed},  {"NS", kYellow},  {"MX", kCyan},
                                   {"A", kGreen},  {"AAAA", kGreen}, {"CNAME", kMagenta},
                                   {"SRV", kBlue}, {"TXT", kGrey},   {"PTR", kGrey}};
  EXPECT_EQ(typeColours(), want);
}

// A case with port 0 expects failure; the message quotes the raw setting, as for out-of-range,
// zero and trailing-letter values alike. The default settings must give 53.
TEST(DnsPort, DigitsFromOneTo65535OrWhyNot) {
  struct Case {
    std::string setting;
    int port;           // 0: none
    std::string error;  // when none
  } cases[] = {
      {"53", 53, ""},
      {"5353", 5353, ""},
      {"70000", 0, "CVN_DNS_PORT \"70000\" is not a port number (1 to 65535)"},
      {"0", 0, "CVN_DNS_PORT \"0\" is not a port number (1 to 65535)"},
      {"53x", 0, "CVN_DNS_PORT \"53x\" is not a port number (1 to 65535)"},
  };
  for (const auto& c : cases) {
    config::Settings settings = config::Settings::Defaults();
    settings.DNSPort = c.setting;
    auto port = dnsPort(settings);
    if (c.port) {
      ASSERT_TRUE(port.ok()) << c.setting << ": " << port.error().text();
      EXPECT_EQ(*port, c.port);
    } else {
      ASSERT_FALSE(port.ok()) << c.setting;
      EXPECT_EQ(port.error().text(), c.error);
    }
  }
  auto standard = dnsPort(config::Settings::Defaults());
  ASSERT_TRUE(standard.ok());
  EXPECT_EQ(*standard, 53);
}

using Kind = views::DigLine::Kind;

// A zero reply code gives one line per record, none for an empty answer; any other code puts the
// invalid line first and still lists its records. A failure gives a single no-reply line carrying
// the error text, even when that text is empty.
TEST(OutcomeLines, EachKindOfOutcome) {
  auto reply = [](int rcode, std::vector<std::string> answers) {
    return net::DnsOutcome{net::DnsReply{rcode, std::move(answers)}, 1ms};
  };
  struct Case {
    const char* name;
    net::DnsOutcome outcome;
    std::vector<views::DigLine> want;
  } cases[] = {
      {"answers",
       reply(0, {"x.\t1\tIN\tA\t192.0.2.1", "x.\t1\tIN\tA\t192.0.2.2"}),
       {{Kind::Record, "x.\t1\tIN\tA\t192.0.2.1"}, {Kind::Record, "x.\t1\tIN\tA\t192.0.2.2"}}},
      {"empty answer", reply(0, {}), {}},
      {"failure code", reply(3, {}), {{Kind::Invalid, ""}}},
      {"failure code with records",
       reply(2, {"x.\t1\tIN\tTXT\t\"y\""}),
       {{Kind::Invalid, ""}, {Kind::Record, "x.\t1\tIN\tTXT\t\"y\""}}},
      {"no reply",
       net::DnsOutcome{Error::Plain("read udp a->b: i/o timeout"), 2s},
       {{Kind::NoReply, "read udp a->b: i/o timeout"}}},
      {"no reply, no text", net::DnsOutcome{Error::Plain(""), 0ms}, {{Kind::NoReply, ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(outcomeLines(c.outcome), c.want) << c.name;
}

// Only the part before the last comma is kept, with its empty items dropped, so "A,," gives
// "A,SOA" and the partly typed "M" filters nothing; each type not already in that part is appended
// in lookupTypes order, and a full list gives no candidate.
TEST(TypeCandidates, ExtendsTheListBeingTyped) {
  const std::vector<std::string> all = {"SOA",   "NS",  "MX",  "A",  "AAAA",
                                        "CNAME", "SRV", "TXT", "PTR"};
  struct Case {
    const char* typed;
    std::vector<std::string> want;
  } cases[] = {
      {"", all},
      {"M", all},
      {"A,M", {"A,SOA", "A,NS", "A,MX", "A,AAAA", "A,CNAME", "A,SRV", "A,TXT", "A,PTR"}},
      {"A,", {"A,SOA", "A,NS", "A,MX", "A,AAAA", "A,CNAME", "A,SRV", "A,TXT", "A,PTR"}},
      {"SOA,NS,MX,A,AAAA,CNAME,SRV,",
       {"SOA,NS,MX,A,AAAA,CNAME,SRV,TXT", "SOA,NS,MX,A,AAAA,CNAME,SRV,PTR"}},
      {"A,,", {"A,SOA", "A,NS", "A,MX", "A,AAAA", "A,CNAME", "A,SRV", "A,TXT", "A,PTR"}},
      {"SOA,NS,MX,A,AAAA,CNAME,SRV,TXT,PTR,", {}},
      // Once typed, the word is among what it offers (completion walks past it).
      {"A,MX", {"A,SOA", "A,NS", "A,MX", "A,AAAA", "A,CNAME", "A,SRV", "A,TXT", "A,PTR"}},
  };
  for (const auto& c : cases) EXPECT_EQ(TypeCandidates(c.typed), c.want) << c.typed;
}

// Lookups against a real nameserver on loopback: NSD on 127.0.0.1 and ::1, a silent socket
// on 127.0.0.2, nothing on 127.0.0.3 (refused), all at one port.
class LookupWithNsd : public ::testing::Test {
 protected:
  // A function-local static, so every test of the fixture shares one server made on its first
  // call.
  static net::testing::Nameserver& server() {
    static net::testing::Nameserver running;
    return running;
  }

  // The server object reports whether it could run; when it could not, each lookup test is skipped
  // with its reason.
  void SetUp() override {
    if (!nsd.ok()) GTEST_SKIP() << nsd.skipReason();
  }

  // Type names go through typeNumbers as the command would, and the port is the test server's
  // rather than 53.
  LookupRequest request(std::vector<std::string> servers, std::string types,
                        std::string domain = "example.test") {
    return {std::move(domain),
            typeNumbers(types),
            std::move(servers),
            nsd.port(),
            {2000ms, 2000ms, 2000ms}};
  }

  net::testing::Nameserver& nsd = server();
};

// Expected record lines as the test server answers them: owner, TTL 3600, class and type,
// tab-separated.
views::DigLine a(const std::string& owner, const std::string& address) {
  return {Kind::Record, owner + "\t3600\tIN\tA\t" + address};
}
views::DigLine mx() {
  return {Kind::Record, "example.test.\t3600\tIN\tMX\t10 mail.example.test."};
}
const views::DigLine invalid{Kind::Invalid, ""};

// Three queries per nameserver, with the lower-case "mx" asked as A; each block keeps the type
// list's order and counts three replies, whatever order the answers arrived in.
TEST_F(LookupWithNsd, BlocksInListOrderLinesInTypeOrder) {
  auto blocks = runLookup(request({"::1", "127.0.0.1"}, "MX,A,mx"), nullptr);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].nameserver, "::1");
  EXPECT_EQ(blocks[1].nameserver, "127.0.0.1");
  // mx (lower case) is asked as A.
  const std::vector<views::DigLine> want = {mx(), a("example.test.", "192.0.2.10"),
                                            a("example.test.", "192.0.2.10")};
  for (const auto& block : blocks) {
    EXPECT_EQ(block.lines, want) << block.nameserver;
    EXPECT_GT(block.total.count(), 0);
    EXPECT_EQ(block.replies, 3u);
  }
}

TEST_F(LookupWithNsd, SameServerTwiceShowsEverythingAskedOfIt) {
  auto blocks = runLookup(request({"127.0.0.1", "::1", "127.0.0.1"}, "MX,A"), nullptr);
  ASSERT_EQ(blocks.size(), 3u);
  const std::vector<views::DigLine> both = {mx(), a("example.test.", "192.0.2.10"), mx(),
                                            a("example.test.", "192.0.2.10")};
  EXPECT_EQ(blocks[0].lines, both);
  EXPECT_EQ(blocks[2].lines, both);
  EXPECT_EQ(blocks[0].total, blocks[2].total);
  EXPECT_EQ(blocks[0].replies, 4u);
  EXPECT_EQ(blocks[1].lines.size(), 2u);
}

// A name the zone lacks gives one invalid line per asked type and no records.
TEST_F(LookupWithNsd, NonSuccessAnswerGivesTheInvalidLine) {
  auto blocks = runLookup(request({"127.0.0.1"}, "A,SOA", "nosuch.example.test"), nullptr);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].lines, (std::vector<views::DigLine>{invalid, invalid}));
  // A reply saying the name does not exist is still a reply.
  EXPECT_EQ(blocks[0].replies, 2u);
}

// The read limit is lowered to 500ms so the silent server's five queries time out quickly.
TEST_F(LookupWithNsd, SilentAndRefusedServersDoNotHoldBackTheOthers) {
  LookupRequest req = request({nsd.silentAddress(), "127.0.0.1", "127.0.0.3"}, "SOA,NS,MX,A,AAAA");
  req.limits.read = 500ms;
  auto blocks = runLookup(req, nullptr);
  ASSERT_EQ(blocks.size(), 3u);

  // Every query of the silent server timed out, each line in its place.
  ASSERT_EQ(blocks[0].lines.size(), 5u);
  for (const views::DigLine& line : blocks[0].lines) {
    EXPECT_EQ(line.kind, Kind::NoReply);
    EXPECT_TRUE(
        RE2::FullMatch(line.text, R"(read udp 127\.0\.0\.1:\d+->127\.0\.0\.2:\d+: i/o timeout)"))
        << line.text;
  }
  EXPECT_EQ(blocks[0].replies, 0u);
  // Its total is the sum of its five waits.
  EXPECT_GE(blocks[0].total, 5 * 500ms);

  // The answering server's records are all there, in type order.
  ASSERT_EQ(blocks[1].lines.size(), 6u);
  EXPECT_NE(blocks[1].lines[0].text.find("\tSOA\t"), std::string::npos);
  EXPECT_NE(blocks[1].lines[1].text.find("\tNS\t"), std::string::npos);
  EXPECT_NE(blocks[1].lines[2].text.find("\tNS\t"), std::string::npos);
  EXPECT_EQ(blocks[1].lines[3], mx());
  EXPECT_EQ(blocks[1].lines[4], a("example.test.", "192.0.2.10"));
  EXPECT_NE(blocks[1].lines[5].text.find("\tAAAA\t"), std::string::npos);
  EXPECT_EQ(blocks[1].replies, 5u);

  ASSERT_EQ(blocks[2].lines.size(), 5u);
  for (const views::DigLine& line : blocks[2].lines) {
    EXPECT_EQ(line.kind, Kind::NoReply);
    EXPECT_NE(line.text.find("connection refused"), std::string::npos) << line.text;
  }
}

// Answers that do not fit 512 bytes reach their nameserver's block whole: the TXT records fit
// the EDNS buffer, the hundred addresses come over TCP.
TEST_F(LookupWithNsd, LargeAnswersInTheirBlocks) {
  std::vector<views::DigLine> want;
  for (int i = 0; i < net::testing::kBigTexts; ++i) {
    want.push_back(
        {Kind::Record, "big.example.test.\t3600\tIN\tTXT\t\"" + net::testing::bigText(i) + "\""});
  }
  auto texts = runLookup(request({"127.0.0.1", "::1"}, "TXT,A", "big.example.test"), nullptr);
  ASSERT_EQ(texts.size(), 2u);
  for (const auto& block : texts) {
    auto lines = block.lines;
    std::sort(lines.begin(), lines.end(),
              [](const views::DigLine& l, const views::DigLine& r) { return l.text < r.text; });
    EXPECT_EQ(lines, want) << block.nameserver;
    EXPECT_EQ(block.replies, 2u);
  }
  auto addresses = runLookup(request({"127.0.0.1", "::1"}, "A", "many.example.test"), nullptr);
  ASSERT_EQ(addresses.size(), 2u);
  for (const auto& block : addresses) {
    ASSERT_EQ(block.lines.size(), size_t(net::testing::kManyAddresses)) << block.nameserver;
    for (const auto& line : block.lines) {
      EXPECT_EQ(line.kind, Kind::Record);
      EXPECT_TRUE(
          RE2::FullMatch(line.text, R"(many\.example\.test\.\t3600\tIN\tA\t198\.51\.100\.\d+)"))
          << line.text;
    }
  }
}

// With only one query in flight, lines still come out in type order and both blocks match.
TEST_F(LookupWithNsd, OneWorkerStillAnswersEverything) {
  auto blocks = runLookup(request({"127.0.0.1", "::1"}, "A,MX"), nullptr, 1);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].lines, (std::vector<views::DigLine>{a("example.test.", "192.0.2.10"), mx()}));
  EXPECT_EQ(blocks[1].lines, blocks[0].lines);
}

// The flag is raised before the lookup and the read limit is a minute, so every query, the
// answering server's included, must end at once with the "interrupted" no-reply line and no reply
// counted.
TEST_F(LookupWithNsd, InterruptEndsTheWaitOfEveryQuery) {
  util::InterruptFlag stop;
  stop.raise();
  LookupRequest req = request({nsd.silentAddress(), "127.0.0.1"}, "A,MX");
  req.limits.read = 60000ms;
  auto blocks = runLookup(req, &stop);
  ASSERT_EQ(blocks.size(), 2u);
  const views::DigLine interrupted{Kind::NoReply, "interrupted"};
  for (const auto& block : blocks) {
    EXPECT_EQ(block.lines, (std::vector<views::DigLine>{interrupted, interrupted}));
    EXPECT_EQ(block.replies, 0u);
  }
}

// An empty lookup and one whose blocks all count zero replies have none; a single reply in any
// block is enough.
TEST(AnyReply, OnlyALookupThatNobodyAnsweredHasNone) {
  views::DigLookup lookup;
  EXPECT_FALSE(anyReply(lookup));
  lookup.blocks = {{"ns1", {}, {}, 0}, {"ns2", {}, {}, 0}};
  EXPECT_FALSE(anyReply(lookup));
  lookup.blocks[1].replies = 1;
  EXPECT_TRUE(anyReply(lookup));
}

}  // namespace
}  // namespace cvn::models::dig
