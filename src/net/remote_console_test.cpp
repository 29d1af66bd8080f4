/*
 * Tests output parsing, remote quoting and AddEnvironment end to end. For the end-to-end tests,
 * SSHProgram points at a generated shell script that appends each argument it gets, one per line,
 * to a calls file. After the arguments it adds a "---" line, then answers according to its sixth
 * argument, the remote console line. Expectations are plain searches in that file. It also checks
 * that refused hosts never start the program. runCapture is tested for start failures, exit
 * statuses and interrupts raised before and during a run.
 */
#include "net/remote_console.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "util/process.h"

namespace cvn::net {
namespace {

namespace fs = std::filesystem;

TEST(ParseCreatedKey, FindsTheFirstIdAndKey) {
  struct {
    std::string output;
    bool ok;
    std::string reseller;
    std::string key;
  } cases[] = {
      {"ResellerID: 1234\nClient Key: 0a1b2c3d\n", true, "1234", "0a1b2c3d"},
      {"| ResellerID | 77 |\n| Client Key | deadbeefXYZ |", true, "77", "deadbeef"},
      {"ResellerID: 5 and 6\nClient Key: ff\nClient Key: aa", true, "5", "ff"},
      {"ResellerID: 12\n", false, "", ""},
      {"Client Key: abc\n", false, "", ""},
      {"nothing here", false, "", ""},
  };
  for (const auto& c : cases) {
    auto r = parseCreatedKey(c.output);
    ASSERT_EQ(r.ok(), c.ok) << c.output;
    if (c.ok) {
      EXPECT_EQ(r->ResellerID, c.reseller);
      EXPECT_EQ(r->APIKey, c.key);
    }
  }
}

TEST(RemoteConsoleLine, EveryArgumentIsQuotedForTheRemoteShell) {
  EXPECT_EQ(remoteConsoleLine("reseller:create", {"-l", "cvn-console key: bob@h", "-c", "1"}),
            "php console reseller:create '-l' 'cvn-console key: bob@h' '-c' '1'");
  // Shell syntax inside an argument stays literal, and an embedded single quote is closed, escaped
  // and reopened.
  EXPECT_EQ(remoteConsoleLine("x", {"$(rm -rf /)", "it's"}),
            "php console x '$(rm -rf /)' 'it'\\''s'");
}

// A stand-in for ssh: records its arguments, one per line, and answers like the remote
// console would.
struct FakeSsh : ::testing::Test {
  fs::path dir;
  config::Settings settings = config::Settings::Defaults();

  void SetUp() override {
    // Named by process id, so every test in this process shares the directory, and TearDown
    // removes it after each one.
    dir = fs::temp_directory_path() / ("cvn-ssh-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    settings.SSHProgram = (dir / "ssh").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  void script(const std::string& body) {
    // The recorder lines come first so that every call is logged even when the body exits early.
    // The body runs after them.
    std::ofstream(settings.SSHProgram) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> "
                                       << (dir / "calls").string() << "; done\n"
                                       << "echo --- >> " << (dir / "calls").string() << "\n"
                                       << body;
    // Owner read, write and execute, so the script can be run as the ssh program.
    fs::permissions(settings.SSHProgram, fs::perms::owner_all);
  }
  std::string calls() {
    // When the script never ran the file does not exist and this gives "".
    std::ifstream in(dir / "calls");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(FakeSsh, CreatesTheKeyAndGrantsAdminRights) {
  script(
      "case \"$6\" in *reseller:create*) echo 'ResellerID: 42'; echo 'Client Key: c0ffee';; "
      "esac\n");
  output::StringSink out;
  auto key = AddEnvironment(settings, "dev", "dev.example.test", "99", out);
  ASSERT_TRUE(key.ok()) << key.error().text();
  EXPECT_EQ(key->ResellerID, "42");
  EXPECT_EQ(key->APIKey, "c0ffee");
  // A host outside the production list gets client id 1.
  EXPECT_EQ(key->ClientID, 1);
  std::string c = calls();
  // Only the label's fixed prefix is matched, since the local user and machine names vary.
  EXPECT_NE(c.find("corvane@dev.example.test\nsudo\ndocker\nexec\ncore_mycvn_1\nphp console "
                   "reseller:create '-c' '1' '-o' '99' '-l' 'cvn-console key: "),
            std::string::npos)
      << c;
  // "---" straight after the last -m pair shows that no -i flag was passed.
  EXPECT_NE(c.find("'-m' 'Job'\n---\n"), std::string::npos) << c;  // no -i for other hosts
  EXPECT_NE(c.find("php console reseller:modify '42' '-a' '+/'\n"), std::string::npos) << c;
  EXPECT_EQ(out.str(), "");
}

TEST_F(FakeSsh, ProductionHostsGetTheProductionClientAndAddressLimits) {
  // Every call gets the same answer, and the modify step's output is never read.
  script("echo 'ResellerID: 7'; echo 'Client Key: ab'\n");
  output::StringSink out;
  // Relies on the default settings naming at least one production host.
  auto key = AddEnvironment(settings, "prod2", settings.ProductionHosts[0], "5", out);
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(key->ClientID, 432432);
  std::string expected;
  // The addresses must appear in the order of the settings, each as a quoted -i pair.
  for (const auto& a : settings.AllowedSourceAddresses) expected += " '-i' '" + a + "'";
  EXPECT_NE(calls().find("'-c' '432432'"), std::string::npos);
  EXPECT_NE(calls().find("'-m' 'Job'" + expected + "\n"), std::string::npos) << calls();
}

TEST_F(FakeSsh, FailuresAreReported) {
  script("echo 'Permission denied' >&2; exit 255\n");
  output::StringSink out;
  auto key = AddEnvironment(settings, "dev", "dev.example.test", "99", out);
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error().text(), "unable to create the API Key");
  // out shows runCapture's exit status, not the script's standard error, while the returned error
  // is the fixed create message.
  EXPECT_EQ(out.str(), "Error: exit status 255\n");

  // Create succeeds and every later call exits 1, so only the permission step fails.
  script(
      "case \"$6\" in *reseller:create*) echo 'ResellerID: 42'; echo 'Client Key: c0ffee';; "
      "*) exit 1;; esac\n");
  out.clear();
  key = AddEnvironment(settings, "dev", "dev.example.test", "99", out);
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error().text(), "unable to add the admin permissions to the API Key");

  // Output without an id or a key fails at parsing, even though the program exited 0.
  script("echo 'something unexpected'\n");
  key = AddEnvironment(settings, "dev", "dev.example.test", "99", out);
  EXPECT_FALSE(key.ok());
}

TEST_F(FakeSsh, AHostThatIsNoHostNameRunsNothing) {
  script("echo 'ResellerID: 42'; echo 'Client Key: c0ffee'\n");
  for (const std::string host : {"-oProxyCommand=touch_x", "dev.example.test;id", "dev host",
                                 "$(touch x).example", "dev_1.example"}) {
    SCOPED_TRACE(host);
    output::StringSink out;
    auto key = AddEnvironment(settings, "dev", host, "99", out);
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error().text(), "unable to create the API Key");
    EXPECT_EQ(out.str(),
              "Error: refusing to connect to \"" + host + "\": not an IP address or host name\n");
    // Nothing was recorded, so the program never started.
    EXPECT_EQ(calls(), "");
  }
}

TEST(RunCapture, StartFailureAndStatus) {
  auto missing = util::runCapture("/nonexistent/ssh", {"x"});
  ASSERT_FALSE(missing.ok());
  // A missing program is reported with the path and the lowercased system error.
  EXPECT_EQ(missing.error().text(), "fork/exec /nonexistent/ssh: no such file or directory");
  // Arguments go to the program without a shell, so "a b" stays one argument.
  auto ok = util::runCapture("printf", {"%s|", "a b", "c"});
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value(), "a b|c|");
  EXPECT_EQ(util::runCapture("false", {}).error().text(), "exit status 1");
}

TEST(RunCapture, InterruptStopsTheProgramOrKeepsItFromStarting) {
  util::InterruptFlag flag;
  // Raised before the start, so the program must not be left running for its 30 seconds.
  flag.raise();
  EXPECT_EQ(util::runCapture("sleep", {"30"}, &flag).error().text(), "signal: interrupt");
  flag.clear();
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Raised while sleep runs, so runCapture has to stop a program that is already running.
    flag.raise();
  });
  auto r = util::runCapture("sleep", {"30"}, &flag);
  later.join();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "signal: interrupt");
}

}  // namespace
}  // namespace cvn::net
