// The dig command of the real binary in script mode, against NSD on loopback.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <fstream>

#include "e2e/harness.h"
#include "net/test_nameserver.h"

namespace cvn::e2e {
namespace {

// Runs the binary's dig command against one shared test nameserver. Every test is skipped when
// that server could not start.
class DigScript : public ::testing::Test {
 protected:
  // A function-local static: a single server serves all tests in the process, started on the first
  // call.
  static net::testing::Nameserver& server() {
    static net::testing::Nameserver running;
    return running;
  }

  // The resolv.conf written here lists ::1 before 127.0.0.1. The order test below expects the
  // result blocks in exactly that order.
  void SetUp() override {
    if (!nsd.ok()) GTEST_SKIP() << nsd.skipReason();
    home.writeDefaultConfig();
    // The machine's own resolvers are never asked.
    std::ofstream(home.path() + "/resolv.conf") << "nameserver ::1\nnameserver 127.0.0.1\n";
  }

  // Prepends "dig" to the arguments and points CVN_DNS_PORT at the test server's port, unless
  // `port` is given to try a bad value. CVN_RESOLV_CONF points at the file from SetUp. SCRIPT=1 is
  // added only when `script` is true.
  ScriptResult dig(const std::vector<std::string>& args, bool script,
                   const std::string& port = "") {
    std::vector<std::string> line = {"dig"};
    line.insert(line.end(), args.begin(), args.end());
    std::map<std::string, std::string> extra = {
        {"CVN_DNS_PORT", port.empty() ? std::to_string(nsd.port()) : port},
        {"CVN_RESOLV_CONF", home.path() + "/resolv.conf"}};
    if (script) extra["SCRIPT"] = "1";
    return runScript(home.path(), line, extra);
  }

  // This is initialised before SetUp runs, so SetUp can already check and skip on it.
  net::testing::Nameserver& nsd = server();
  TempHome home;
};

// In both modes the output must be exactly one header per resolver, holding the address and an
// elapsed time in ms or s, each followed by the same block. The block is passed through QuoteMeta,
// so its escape codes, dots and tabs match literally.
TEST_F(DigScript, LocalGroupBlocksInResolverOrder) {
  for (bool script : {false, true}) {
    ScriptResult r = dig({"SOA,mx", "example.test"}, script);
    EXPECT_EQ(r.status, 0);
    const std::string block =
        "   example.test.\t3600\tIN\033[31m\tSOA\t\033[0mns1.example.test. "
        "hostmaster.example.test. 2024010101 7200 3600 1209600 300\n"
        "   example.test.\t3600\tIN\033[32m\tA\t\033[0m192.0.2.10\n";
    EXPECT_TRUE(RE2::FullMatch(
        r.out, "\033\\[36m::1: \033\\[90m\\d+(ms|s)\n\033\\[0m" + RE2::QuoteMeta(block) +
                   "\033\\[36m127\\.0\\.0\\.1: \033\\[90m\\d+(ms|s)\n\033\\[0m" +
                   RE2::QuoteMeta(block)))
        << "script " << script << ":\n"
        << r.out;
  }
}

TEST_F(DigScript, SilentServerDoesNotHideTheOthers) {
  ScriptResult r = dig({"A,NS", "example.test", "@127.0.0.1," + nsd.silentAddress()}, true);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\tA\t\033[0m192.0.2.10\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\tNS\t\033[0mns2.example.test.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\033[36m127.0.0.2: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(": i/o timeout\n"), std::string::npos) << r.out;
}

// Exit status 1 means no server answered. A name that does not exist still counts as answered and
// gives 0. An unknown group such as "google" gives 2 together with the usage text.
TEST_F(DigScript, ExitStatusSaysWhetherAnyoneAnswered) {
  // 127.0.0.3 refuses at once: nobody answered.
  ScriptResult refused = dig({"A", "example.test", "@127.0.0.3"}, true);
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_NE(refused.out.find("*** error: "), std::string::npos) << refused.out;
  ScriptResult notThere = dig({"A", "nosuch.example.test", "@127.0.0.1"}, true);
  EXPECT_EQ(notThere.status, 0) << notThere.out;
  ScriptResult wrongGroup = dig({"A", "example.test", "google"}, true);
  EXPECT_EQ(wrongGroup.status, 2);
  EXPECT_NE(wrongGroup.out.find("Bulk DNS Resolution tools."), std::string::npos);
}

// Answers larger than 512 bytes are printed whole: the long TXT records fit the EDNS buffer,
// the hundred addresses come over TCP.
TEST_F(DigScript, LargeAnswersArePrintedWhole) {
  ScriptResult texts = dig({"TXT", "big.example.test", "@127.0.0.1"}, true);
  EXPECT_EQ(texts.status, 0);
  for (int i = 0; i < net::testing::kBigTexts; ++i) {
    EXPECT_NE(texts.out.find("   big.example.test.\t3600\tIN\033[90m\tTXT\t\033[0m\"" +
                             net::testing::bigText(i) + "\"\n"),
              std::string::npos)
        << texts.out;
  }
  // The hundred addresses are asked of ::1, and every one must appear on its own line.
  ScriptResult addresses = dig({"A", "many.example.test", "@::1"}, true);
  EXPECT_EQ(addresses.status, 0);
  int found = 0;
  for (int i = 0; i < net::testing::kManyAddresses; ++i) {
    // The bool from the comparison adds 0 or 1, counting the addresses printed.
    found += addresses.out.find("\tA\t\033[0m" + net::testing::manyAddress(i) + "\n") !=
             std::string::npos;
  }
  EXPECT_EQ(found, net::testing::kManyAddresses) << addresses.out;
}

// A port setting beyond 65535 is an error of its own: nothing is asked, not even of the port
// it would wrap round to.
TEST_F(DigScript, PortSettingOutOfRange) {
  net::testing::TruncatingServer standIn;
  ASSERT_TRUE(standIn.ok());
  const std::string wrapped = std::to_string(standIn.port() + 65536);
  ScriptResult r = dig({"A", "example.test", "@127.0.0.1"}, true, wrapped);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "*** error: CVN_DNS_PORT \"" + wrapped + "\" is not a port number (1 to 65535)\n");
  EXPECT_EQ(standIn.udpQuestions(), 0);
}

}  // namespace
}  // namespace cvn::e2e
