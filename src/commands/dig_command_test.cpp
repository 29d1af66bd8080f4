/*
 * Tests the `dig` help text, and lookups against a local test nameserver and a truncating test
 * server. The help tests compare the full text built from default settings. The command fixture
 * writes a resolver file in the temporary home that names both loopback addresses, and points the
 * DNS port at the shared test nameserver. Lookup tests skip when that nameserver is unavailable.
 * Most run in both text and script modes, and they match output with RE2 patterns wherever timings
 * or local ports vary.
 */
#include "commands/dig_command.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <fstream>

#include "commands/test_fixture.h"
#include "net/test_nameserver.h"
#include "output/terminal_safe.h"
#include "shell/completion.h"
#include "util/strings.h"

namespace cvn::commands {
namespace {

// The colour escapes the help text uses for brown keys, white titles and resets, spelled out so
// the expected page is independent of the colours header.
const std::string kBrown = "\033[38;5;130m", kWhite = "\033[97m", kReset = "\033[0m";

TEST(DigHelp, TwentyNineLinesFromTheSettings) {
  // The expected text mirrors digLongDescription's lines for the default settings. The group lines
  // pad each name to the same 21 columns.
  const std::string want =
      "Bulk DNS Resolution tools.\n"
      "\n"
      "This dns lookup tool allows you to compare results across many nameservers with some "
      "pre-defined sets to make\n"
      "things easier.\n"
      "\n" +
      kWhite + "Parameters:" + kReset + "\n\n" + kBrown + "        type:" + kReset +
      " The type can be one or more RR Types eg: A or A,AAAA,... etc\n\n" + kBrown +
      "      domain:" + kReset + " The domain name to lookup\n\n" + kBrown +
      " nameservers:" + kReset + " You can use one of the built in " + kWhite + "Resolver Groups" +
      kReset +
      " which are @local, @corvane,\n"
      "              @corvane-resolvers, @google, @cloudflare. You may also specify a list\n"
      "              of name servers to use eg: @8.8.8.8,ns1.corvane.net\n"
      "\n"
      "              The @local group will use the name servers you have in /etc/resolv.conf.\n"
      "\n" +
      kWhite + "Resolver Groups:" + kReset + "\n" + kBrown + "   @local               " + kReset +
      "Your machines local resolvers\n" + kBrown + "   @corvane             " + kReset +
      "ns1/ns2/ns3.corvane.net\n" + kBrown + "   @corvane-resolvers   " + kReset +
      "203.0.113.53 + 203.0.113.54\n" + kBrown + "   @google              " + kReset +
      "8.8.8.8 + 8.8.4.4\n" + kBrown + "   @cloudflare          " + kReset + "1.1.1.1\n" + "\n" +
      kWhite + "Examples:" + kReset + "\n" +
      " dig A corvane.net @corvane\n"
      " dig SOA,A,MX corvane.net @google\n"
      " dig SOA,NS corvane.net @8.8.8.8,8.8.4.4,1.1.1.1,ns1.corvane.net\n"
      "\n";
  std::string text = digLongDescription(config::Settings::Defaults());
  EXPECT_EQ(text, want);
  // Because the text ends in a newline, splitting it gives one more piece than there are lines: 29
  // lines make 30 pieces.
  EXPECT_EQ(util::split(text, '\n').size(), 30u) << "29 lines, each ending in a newline";
}

TEST(DigHelp, Record) {
  DigHandler dig(config::Settings::Defaults());
  shell::Help help = dig.HelpAll();
  ASSERT_EQ(help.Commands.size(), 1u);
  const shell::Help& entry = help.Commands[0];
  EXPECT_EQ(entry.Command, "dig");
  EXPECT_EQ(entry.FullCommand, "dig");
  EXPECT_EQ(entry.CommandParams, "dig <type> <domain> [@nameservers]");
  EXPECT_EQ(entry.Description,
            "Perform concurrent DNS lookups on one or many record types on one or many "
            "nameservers.");
  EXPECT_TRUE(entry.Commands.empty());
}

class DigCommand : public testing::CommandTest {
 protected:
  // A function-local static, so every test in the suite shares one nameserver, started on first
  // use.
  static net::testing::Nameserver& server() {
    static net::testing::Nameserver running;
    return running;
  }

  DigCommand() {
    // Never the machine's own resolver configuration: its nameservers are not ours to ask.
    context.settings.ResolvConf = home.path() + "/resolv.conf";
    // Two loopback addresses in a fixed order, so the local-group test can check that servers are
    // asked in file order.
    std::ofstream(context.settings.ResolvConf) << "nameserver 127.0.0.1\nnameserver ::1\n";
    // When the nameserver has no port, a fallback keeps the setting a valid number for tests that
    // never reach it; tests that need the server skip through needNsd.
    context.settings.DNSPort = std::to_string(nsd.port() > 0 ? nsd.port() : 9);
    install<DigHandler>(context.settings);
  }

  // Clears the output first so the captured page holds the help alone, for comparison with what
  // each line prints.
  std::string helpPage() {
    out.clear();
    handler.RenderHelp({"dig"});
    return out.str();
  }

  void needNsd() {
    if (!nsd.ok()) GTEST_SKIP() << nsd.skipReason();
  }

  // Every fixture instance refers to the one shared server.
  net::testing::Nameserver& nsd = server();
};

TEST_F(DigCommand, WrongWordCountsPrintTheHelp) {
  const std::string page = helpPage();
  ASSERT_NE(page.find("Bulk DNS Resolution tools."), std::string::npos) << page;
  // Each case must print exactly the help page. Only the outcome tells a request for help from a
  // usage error.
  struct Case {
    const char* line;
    Outcome outcome;
  } cases[] = {
      // Asked for.
      {"dig", Outcome::Done()},
      {"dig ", Outcome::Done()},
      // A line the lookup does not take.
      {"dig A", Outcome::Usage()},
      {"dig A example.test @google extra", Outcome::Usage()},
      {"dig A example.test google", Outcome::Usage()},
      {"dig A example.test @,", Outcome::Usage()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.line), page) << c.line;
    EXPECT_EQ(outcome, c.outcome) << c.line;
  }
  // None of these lines writes to the log or the error stream.
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(err.str(), "");
}

// Nameservers that say nothing are part of what a lookup shows; only a lookup that no
// nameserver answered has failed.
TEST_F(DigCommand, OutcomeOfALookup) {
  needNsd();
  struct Case {
    std::string line;
    Outcome outcome;
    std::string out;  // a part of standard output
  } cases[] = {
      {"dig A example.test @127.0.0.1", Outcome::Done(), "\tA\t\033[0m192.0.2.10\n"},
      // A reply that the name does not exist is an answer.
      {"dig A nosuch.example.test @127.0.0.1", Outcome::Done(),
       " *** invalid answer name 127.0.0.1: query for nosuch.example.test\n"},
      {"dig A,MX example.test @127.0.0.3,127.0.0.1", Outcome::Done(), "connection refused"},
      {"dig A,MX example.test @127.0.0.3", Outcome::Failed(), "connection refused"},
      {"dig A example.test @127.0.0.3,127.0.0.4", Outcome::Failed(), "\033[36m127.0.0.4: "},
  };
  for (const Case& c : cases) {
    // Each case runs in both modes, because the outcome and the printed answer must not depend on
    // script mode.
    for (bool script : {false, true}) {
      context.script = script;
      std::string printed = run(c.line);
      EXPECT_EQ(outcome, c.outcome) << c.line << " script " << script;
      EXPECT_NE(printed.find(c.out), std::string::npos) << c.line << ": " << printed;
    }
  }
  EXPECT_EQ(log.str(), "");
}

TEST_F(DigCommand, InterruptedLookupHasFailed) {
  needNsd();
  util::InterruptFlag stop;
  // The flag is raised before the run, so the lookup sees the interrupt at once. The output still
  // opens with the server's header and shows an interrupted error, and the outcome is Failed.
  stop.raise();
  context.interrupt = &stop;
  std::string printed = run("dig A example.test @127.0.0.1");
  EXPECT_EQ(printed.rfind("\033[36m127.0.0.1: ", 0), 0u) << printed;
  EXPECT_NE(printed.find("\033[0m*** error: interrupted\n\n"), std::string::npos) << printed;
  EXPECT_EQ(outcome, Outcome::Failed());
}

// A TXT record's text comes from the nameserver: whatever it carries reaches the screen only
// as visible text, the record type still coloured.
TEST_F(DigCommand, HostileTextAnswerIsShownSafely) {
  needNsd();
  for (bool script : {false, true}) {
    context.script = script;
    std::string printed = run("dig TXT hostile.example.test @127.0.0.1");
    EXPECT_EQ(outcome, Outcome::Done());
    // The record type keeps its colour escape, while the quoted text after it is rendered visibly.
    EXPECT_NE(printed.find("hostile.example.test.\t3600\tIN\033[90m\tTXT\t\033[0m\""),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("owned"), std::string::npos) << printed;
    // Scans every byte. An escape may only open a sequence of digits and semicolons ended by 'm';
    // any other byte must be printable, a newline or a tab. No other control byte from the record
    // can therefore reach the terminal.
    for (size_t i = 0; i < printed.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(printed[i]);
      if (c == '\033') {
        EXPECT_EQ(printed.compare(i, 2, "\033["), 0) << printed;
        size_t end = printed.find_first_not_of("0123456789;", i + 2);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(printed[end], 'm') << printed;
      } else {
        EXPECT_TRUE(c >= 0x20 || c == '\n' || c == '\t') << int(c) << ": " << printed;
      }
    }
    EXPECT_EQ(printed.find("\xe2\x80\xae"), std::string::npos) << printed;
  }
}

TEST_F(DigCommand, LocalResolversInFileOrder) {
  needNsd();
  std::string printed = run("dig A,MX example.test");
  const std::string block =
      "   example.test.\t3600\tIN\033[32m\tA\t\033[0m192.0.2.10\n"
      "   example.test.\t3600\tIN\033[36m\tMX\t\033[0m10 mail.example.test.\n";
  // The duration in each header varies, so it is matched as digits followed by ms or s.
  EXPECT_TRUE(RE2::FullMatch(printed, "\033\\[36m127\\.0\\.0\\.1: \033\\[90m\\d+(ms|s)\n\033\\[0m" +
                                          RE2::QuoteMeta(block) +
                                          "\033\\[36m::1: \033\\[90m\\d+(ms|s)\n\033\\[0m" +
                                          RE2::QuoteMeta(block)))
      << printed;
  EXPECT_EQ(log.str(), "");
}

TEST_F(DigCommand, ExplicitListWithTrailingCommaAndIPv6) {
  needNsd();
  // The trailing comma adds no empty server, and an IPv6 address is accepted in the list. Blocks
  // follow the list's order: ::1 first.
  std::string printed = run("dig AAAA example.test @::1,127.0.0.1,");
  const std::string line = "   example.test.\t3600\tIN\033[32m\tAAAA\t\033[0m2001:db8::10\n";
  EXPECT_TRUE(RE2::FullMatch(
      printed, "\033\\[36m::1: \033\\[90m\\d+(ms|s)\n\033\\[0m" + RE2::QuoteMeta(line) +
                   "\033\\[36m127\\.0\\.0\\.1: \033\\[90m\\d+(ms|s)\n\033\\[0m" +
                   RE2::QuoteMeta(line)))
      << printed;
}

TEST_F(DigCommand, SilentServerGivesTheErrorLineAndTheOthersAnswer) {
  needNsd();
  std::string printed = run("dig A,MX example.test @" + nsd.silentAddress() + ",127.0.0.1");
  // Two queries of two seconds each: its total is their sum.
  EXPECT_TRUE(RE2::PartialMatch(
      printed,
      "^\033\\[36m127\\.0\\.0\\.2: \033\\[90m4(\\.\\d+)?s\n\033\\[0m"
      "\\*\\*\\* error: read udp 127\\.0\\.0\\.1:\\d+->127\\.0\\.0\\.2:\\d+: i/o timeout\n\n"
      "\\*\\*\\* error: read udp 127\\.0\\.0\\.1:\\d+->127\\.0\\.0\\.2:\\d+: i/o timeout\n\n"
      "\033\\[36m127\\.0\\.0\\.1: "))
      << printed;
  EXPECT_NE(printed.find("\tA\t\033[0m192.0.2.10\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("\tMX\t\033[0m10 mail.example.test.\n"), std::string::npos) << printed;
}

TEST_F(DigCommand, SameOutputInScriptMode) {
  needNsd();
  context.script = true;
  // NS answers print the same coloured line in script mode as in text mode.
  std::string printed = run("dig NS example.test @127.0.0.1");
  EXPECT_NE(printed.find("\tNS\t\033[0mns1.example.test.\n"), std::string::npos) << printed;
  EXPECT_EQ(outcome, Outcome::Done());
}

TEST_F(DigCommand, UnreadableResolverConfiguration) {
  // The resolver file is missing. Both the implicit local lookup and the explicit @local lookup
  // fail with the same message, which names the file and the system error.
  context.settings.ResolvConf = home.path() + "/nosuch";
  EXPECT_EQ(run("dig A example.test"),
            "*** error: cannot read " + home.path() + "/nosuch: No such file or directory\n");
  EXPECT_EQ(outcome, Outcome::Failed());
  EXPECT_EQ(run("dig A example.test @local"),
            "*** error: cannot read " + home.path() + "/nosuch: No such file or directory\n");
  EXPECT_EQ(outcome, Outcome::Failed());
}

// A port setting that is no port stops the lookup before any question goes out; one that
// would wrap round to the stand-in's port (65536 past it) asks it nothing either.
TEST_F(DigCommand, PortSettingThatIsNoPortAsksNobody) {
  net::testing::TruncatingServer server;
  ASSERT_TRUE(server.ok());
  // This value is the server's port plus 65536; reduced modulo 65536 it would name the server.
  // Rejecting it must therefore leave the server's question count at zero.
  const std::string wrapped = std::to_string(server.port() + 65536);
  // Zero, signed, space-padded, trailing text and an escape sequence are all rejected the same
  // way. The escape setting appears in the message only after terminalSafe.
  for (const std::string& setting :
       {wrapped, std::string("0"), std::string("-53"), std::string("+53"), std::string(" 53"),
        std::string("53x"), std::string("\033[2J")}) {
    context.settings.DNSPort = setting;
    for (bool script : {false, true}) {
      context.script = script;
      err.clear();
      // Each rejection prints nothing on standard output, gives Failed, and leaves exactly one
      // error line.
      EXPECT_EQ(run("dig A example.test @127.0.0.1"), "") << setting;
      EXPECT_EQ(outcome, Outcome::Failed()) << setting;
      EXPECT_EQ(err.str(), "*** error: CVN_DNS_PORT \"" + output::terminalSafe(setting) +
                               "\" is not a port number (1 to 65535)\n");
    }
  }
  // No raw escape reaches the error stream, even from the escape setting.
  EXPECT_EQ(err.str().find('\033'), std::string::npos) << err.str();
  EXPECT_EQ(server.udpQuestions(), 0);
  // The same line with the stand-in's own port does reach it.
  context.settings.DNSPort = std::to_string(server.port());
  // Run with the server's real port, this lookup shows that udpQuestions would have counted a
  // question had any rejected setting sent one.
  run("dig A example.test @127.0.0.1");
  EXPECT_EQ(server.udpQuestions(), 1);
  EXPECT_EQ(log.str(), "");
}

// A nameserver that truncates its UDP answer is asked again over TCP; one that then takes
// no TCP gives its one error line, and the lookup stays within its limits.
TEST_F(DigCommand, TruncatedAnswers) {
  using Tcp = net::testing::TruncatingServer::Tcp;
  // Tcp::Answers makes the server answer the TCP retry; Tcp::Refused makes it refuse the TCP
  // connection.
  for (Tcp tcp : {Tcp::Answers, Tcp::Refused}) {
    net::testing::TruncatingServer server(tcp);
    ASSERT_TRUE(server.ok());
    context.settings.DNSPort = std::to_string(server.port());
    std::string printed = run("dig TXT big.example.test @127.0.0.1");
    if (tcp == Tcp::Answers) {
      EXPECT_EQ(outcome, Outcome::Done());
      std::string lines;
      // The expected lines are rebuilt from bigText for each of the kBigTexts records, so the
      // whole answer retrieved over TCP must match, line for line.
      for (int i = 0; i < net::testing::kBigTexts; ++i) {
        lines += "   big.example.test.\t3600\tIN\033[90m\tTXT\t\033[0m\"" +
                 net::testing::bigText(i) + "\"\n";
      }
      EXPECT_TRUE(RE2::FullMatch(
          printed,
          "\033\\[36m127\\.0\\.0\\.1: \033\\[90m\\d+(ms|s)\n\033\\[0m" + RE2::QuoteMeta(lines)))
          << printed;
    } else {
      EXPECT_EQ(outcome, Outcome::Failed());
      EXPECT_TRUE(RE2::FullMatch(
          printed,
          "\033\\[36m127\\.0\\.0\\.1: \033\\[90m\\d+(ms|s)\n\033\\[0m"
          "\\*\\*\\* error: truncated answer over udp, then dial tcp 127\\.0\\.0\\.1:\\d+: "
          "connect: connection refused\n\n"))
          << printed;
    }
    // Exactly one TCP question when TCP is taken; none reaches the server when the connection is
    // refused.
    EXPECT_EQ(server.tcpQuestions(), tcp == Tcp::Answers ? 1 : 0);
  }
}

TEST_F(DigCommand, Completion) {
  shell::CompletionItem root = handler.Completer();
  struct Case {
    const char* line;
    std::vector<std::string> want;
  } cases[] = {
      {"di", {"dig"}},
      {"dig ", {"SOA", "NS", "MX", "A", "AAAA", "CNAME", "SRV", "TXT", "PTR"}},
      {"dig A", {"A", "AAAA"}},
      {"dig A,M", {"A,MX"}},
      {"dig A,MX exa", {"exa"}},
      {"dig A,MX example.test ",
       {"@local", "@corvane", "@corvane-resolvers", "@google", "@cloudflare"}},
      {"dig A example.test @c", {"@corvane", "@corvane-resolvers", "@cloudflare"}},
      {"dig mx example.test ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::complete(root, c.line), c.want) << c.line;
}

}  // namespace
}  // namespace cvn::commands
