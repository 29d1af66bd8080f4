/*
 * Exercises the version command and the start-up check against the loopback API, which publish()
 * sets up to report a version and serve a build, its checksum and its signature. The executable
 * being updated is a file in a temporary bin directory that starts as kOld. The locator hands its
 * path to the command, so each test reads it to see whether kNew was installed. Expected console
 * lines are built from the same colour codes and prefixes, so whole logs are compared exactly.
 * Outcomes, standard output and error, VersionWait and the requests the server saw are checked as
 * well.
 */
#include "commands/version_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "commands/test_fixture.h"
#include "output/colours.h"
#include "update/replace.h"
#include "update/test_image.h"
#include "util/temp_dir.h"

namespace cvn::commands {
namespace {

namespace colours = output::colours;

// The prefix of every upgrade progress line; kComplete and started() build on it.
const std::string kProgress =
    colours::Orange + "> " + colours::BrightCyan + "Upgrade" + colours::Reset + ": ";
const std::string kComplete =
    kProgress + "Complete, when you restart you will be on the new version.\n";
const std::string kError = colours::Red + "> ERROR: " + colours::Reset;
// Builds that pass for this machine's at the real floor.
const std::string kOld = update::testing::plausibleImage(update::kMinImageSize, 'o');
// Both images are the minimum size and differ only in their second argument, so reading the target
// shows which one is installed.
const std::string kNew = update::testing::plausibleImage(update::kMinImageSize, 'n');

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The sha256 of kNew, as `sha256sum` prints it.
const std::string kNewChecksum = update::sha256Hex(kNew) + "  console\n";

class VersionCommand : public testing::CommandTest {
 protected:
  void SetUp() override {
    // The version endpoint is the loopback API, and the maintainer appears in the page header that
    // page() expects.
    context.settings.VersionURL = api.server.url();
    context.settings.Maintainer = "Ops <ops@example.test>";
    target = bin.path() + "/cvn-console";
    std::ofstream(target, std::ios::binary) << kOld;
    ::chmod(target.c_str(), 0755);
    // The locator makes updates write to target in the temporary bin directory.
    install<VersionHandler>(context.settings, locator());
    // 2.9 is also the version the fixture's Handler is built with, so a plain check does nothing
    // until a test publishes something else.
    publish("2.9");
  }

  models::version::ExecutableLocator locator() {
    return [this]() -> Result<std::string> { return target; };
  }

  // The endpoint reports `version` and serves its build and checksum.
  void publish(const std::string& version, int downloadStatus = 200) {
    api.server.fallback([version](const httplib::Request& req, httplib::Response& res) {
      // Any check.json path of this shape answers with the version; every other path not
      // registered below gets 404.
      if (std::regex_match(req.path, std::regex("/version/[^/]+/[0-9]+/[^/]*/check\\.json"))) {
        res.set_content(R"({"version":")" + version + "\"}", "application/json");
      } else {
        res.status = 404;
      }
    });
    api.server.on("/" + version + "/linux/console",
                  [downloadStatus](const httplib::Request&, httplib::Response& res) {
                    res.status = downloadStatus;
                    res.set_content(kNew, "application/octet-stream");
                  });
    // The checksum member is read when publish runs, so a test that changes it must publish again
    // afterwards.
    api.server.reply("/" + version + "/linux/console.sha256", checksum, 200);
    api.server.on("/" + version + "/linux/console.sig",
                  [this](const httplib::Request&, httplib::Response& res) {
                    // The signature is always served, but it is only checked once UpdatePublicKey
                    // is set.
                    res.set_content(signer.sign(kNew), "application/octet-stream");
                  });
  }

  std::string download(const std::string& version) const {
    return api.server.url() + "/" + version + "/linux/console";
  }
  std::string started(const std::string& version) const {
    return kProgress + "Updating application in the background from: " + colours::Reset +
           download(version) + "\n";
  }
  std::string newVersion(const std::string& version) const {
    return colours::Orange + "> " + colours::White + "New version available: " + colours::Red +
           "2.9" + colours::Reset + " => " + colours::Green + version + "\n";
  }
  // Requests for builds and checksums.
  std::vector<std::string> downloads() const {
    std::vector<std::string> out;
    for (const std::string& r : api.server.requests()) {
      // Matches the build and also its .sha256 and .sig requests, so an empty list means no part
      // of an update was fetched.
      if (r.find("/linux/console") != std::string::npos) out.push_back(r);
    }
    return out;
  }
  std::string page(const std::string& server) const {
    return colours::Yellow + "Corvane Console" + colours::Grey +
           " / written by Ops <ops@example.test>" + colours::Reset + "\n\n" + colours::Olive +
           "Installed Version: " + colours::Reset + "2.9\n" + colours::Green +
           "Server Version: " + colours::Reset + server + "\n";
  }

  util::TempDir bin{"cvn-bin"};
  std::string target;
  std::string checksum = kNewChecksum;
  update::testing::TestSigner signer;
};

TEST_F(VersionCommand, PageShowsTheServerVersion) {
  struct Case {
    const char* name;
    std::string url;
    std::string published;
    std::string server;
  };
  const std::string unknown = "Unknown (Unable to get latest version information from server).";
  // 2.9.0 is treated as different from the installed 2.9 and offered as a download, even though
  // the numbers are equal.
  const Case cases[] = {
      {"no endpoint", "", "2.9", unknown},
      {"endpoint unreachable", "http://127.0.0.1:9", "2.9", unknown},
      {"same version", api.server.url(), "2.9", "2.9"},
      {"newer version", api.server.url(), "3.0",
       "3.0 " + colours::White + "- New version available at " + download("3.0") + colours::Reset},
      {"spelt differently", api.server.url(), "2.9.0",
       "2.9.0 " + colours::White + "- New version available at " + download("2.9.0") +
           colours::Reset},
  };
  for (const Case& c : cases) {
    context.settings.VersionURL = c.url;
    publish(c.published);
    EXPECT_EQ(run("version"), page(c.server)) << c.name;
    EXPECT_EQ(outcome, Outcome::Done()) << c.name;
    // Any words after "version" other than check also show the page.
    EXPECT_EQ(run("version anything else"), page(c.server)) << c.name;
    EXPECT_EQ(outcome, Outcome::Done()) << c.name;
  }
  // Showing the page never logs, never downloads and never changes the target.
  EXPECT_EQ(log.str(), "");
  EXPECT_TRUE(downloads().empty());
  EXPECT_EQ(readFile(target), kOld);
}

TEST_F(VersionCommand, PageInScriptModeIsOneJsonLine) {
  context.script = true;
  struct Case {
    const char* name;
    std::string url;
    std::string published;
    std::string json;
  };
  // Values the command could not get are null in the JSON, rather than the Unknown text shown on
  // the terminal.
  const Case cases[] = {
      {"endpoint unreachable", "http://127.0.0.1:9", "2.9",
       R"({"version":"2.9","published":null,"download":null})"},
      {"same version", api.server.url(), "2.9",
       R"({"version":"2.9","published":"2.9","download":null})"},
      {"newer version", api.server.url(), "3.0",
       R"({"version":"2.9","published":"3.0","download":")" + download("3.0") + "\"}"},
  };
  for (const Case& c : cases) {
    context.settings.VersionURL = c.url;
    publish(c.published);
    EXPECT_EQ(run("version"), c.json + "\n") << c.name;
    EXPECT_EQ(outcome, Outcome::Done()) << c.name;
  }
  EXPECT_EQ(log.str(), "");
}

TEST_F(VersionCommand, PublishedTextIsShownNotSentToTheTerminal) {
  // A C1 control is no reason to refuse a version, but never reaches the terminal as it is.
  publish("3.0\u009b31m");
  std::string text = run("version");
  EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos) << text;
  // The terminal text shows the character in escaped form, so nothing in the published string can
  // act as a control sequence.
  EXPECT_NE(text.find("Server Version: \033[0m3.0\\u009b31m \033[97m- New version"),
            std::string::npos)
      << text;
  run("version check");
  EXPECT_NE(log.str().find("=> \033[32m3.0\\u009b31m\n"), std::string::npos) << log.str();
  EXPECT_EQ(log.str().find("\xc2\x9b"), std::string::npos) << log.str();

  // JSON keeps the exact text.
  context.script = true;
  // In script mode the raw bytes of the published string are kept in the JSON.
  EXPECT_NE(run("version").find("\"published\":\"3.0\xc2\x9b"
                                "31m\""),
            std::string::npos);
}

TEST_F(VersionCommand, AnAnswerThatNamesNoVersionIsNoAnswer) {
  // Each would either leave the download's path or reach the terminal as it is.
  const std::string unknown = "Unknown (Unable to get latest version information from server).";
  // Each answer is discarded before any build is requested, so even a forced check installs
  // nothing and still ends Done.
  for (const std::string version : {"", ".", "..", "a/b", "2.9\\u001b[31m", "3.0\\u0007"}) {
    SCOPED_TRACE(version);
    log.clear();
    api.server.clearRequests();
    publish(version);
    EXPECT_EQ(run("version"), page(unknown));
    EXPECT_EQ(run("version check"), "");
    EXPECT_EQ(outcome, Outcome::Done());
    EXPECT_EQ(run("version check force"), "");
    EXPECT_EQ(outcome, Outcome::Done());
    EXPECT_EQ(log.str(), "");
    EXPECT_TRUE(downloads().empty()) << ::testing::PrintToString(api.server.requests());
  }
  context.script = true;
  publish("..");
  // A discarded answer gives null in the JSON, the same as no answer at all.
  EXPECT_EQ(run("version"), R"({"version":"2.9","published":null,"download":null})"
                            "\n");
  EXPECT_EQ(readFile(target), kOld);
}

TEST_F(VersionCommand, CheckWithTheSameVersionDoesNothing) {
  EXPECT_EQ(run("version check"), "");
  EXPECT_EQ(outcome, Outcome::Done());
  EXPECT_EQ(log.str(), "");
  EXPECT_TRUE(downloads().empty());
  EXPECT_EQ(readFile(target), kOld);
}

TEST_F(VersionCommand, CheckInstallsANewerOrDifferentlySpeltVersion) {
  // 2.10 installs without force, so it is not treated as older than 2.9 the way a
  // character-by-character comparison would treat it.
  for (const std::string version : {"3.0", "2.10", "2.9.0", "2.9.1"}) {
    // The target is reset each round so that every version starts from the old build.
    std::ofstream(target, std::ios::binary) << kOld;
    log.clear();
    publish(version);
    EXPECT_EQ(run("version check"), "") << version;
    EXPECT_EQ(outcome, Outcome::Done()) << version;
    // The log runs new-version line, download line, then completion, each exactly once.
    EXPECT_EQ(log.str(), newVersion(version) + started(version) + kComplete) << version;
    EXPECT_EQ(readFile(target), kNew) << version;
  }
}

TEST_F(VersionCommand, AnOlderVersionIsInstalledOnlyWhenForced) {
  const std::string refused = colours::Red + "> " + colours::BrightCyan + "Upgrade" +
                              colours::Reset +
                              ": The published version 2.8 is older than the installed 2.9; run "
                              "`version check force` to install it.\n";
  publish("2.8");
  // The refusal goes only to the log, with no stdout text; nothing is fetched and the outcome is
  // Failed.
  EXPECT_EQ(run("version check"), "");
  EXPECT_EQ(outcome, Outcome::Failed());
  EXPECT_EQ(log.str(), refused);
  EXPECT_TRUE(downloads().empty());
  EXPECT_EQ(readFile(target), kOld);

  // The start-up check says the same and installs nothing.
  log.clear();
  { BackgroundVersionCheck check(handler, locator()); }
  // The destructor of the check in the block above waits for its thread, so the log is complete
  // here.
  EXPECT_EQ(log.str(), refused);
  EXPECT_EQ(readFile(target), kOld);

  // With SCRIPT=1 the refusal goes to standard error.
  context.script = true;
  run("version check");
  EXPECT_EQ(outcome, Outcome::Failed());
  // In script mode the same refusal reaches standard error without colours.
  EXPECT_EQ(err.str(),
            "ERROR: The published version 2.8 is older than the installed 2.9; run `version "
            "check force` to install it.\n");
  context.script = false;

  log.clear();
  run("version check force");
  EXPECT_EQ(outcome, Outcome::Done());
  // Forcing skips the refusal: the log begins directly with the download line.
  EXPECT_EQ(log.str().substr(0, (started("2.8") + kComplete).size()), started("2.8") + kComplete);
  EXPECT_EQ(readFile(target), kNew);
}

TEST_F(VersionCommand, WithAnUpdateKeyOnlyASignedBuildIsInstalled) {
  const std::string verified = kProgress + "Signature verified.\n";
  publish("3.0");
  context.settings.UpdatePublicKey = signer.publicKey();
  run("version check");
  EXPECT_EQ(outcome, Outcome::Done());
  // With a matching key, a signature line comes between the download line and completion.
  EXPECT_EQ(log.str(), newVersion("3.0") + started("3.0") + verified + kComplete);
  EXPECT_EQ(readFile(target), kNew);

  // A key of someone else's.
  std::ofstream(target, std::ios::binary) << kOld;
  log.clear();
  context.settings.UpdatePublicKey = update::testing::TestSigner().publicKey();
  run("version check");
  EXPECT_EQ(outcome, Outcome::Failed());
  // A key from another signer fails verification: the target keeps kOld and the outcome is Failed.
  EXPECT_EQ(log.str(), newVersion("3.0") + started("3.0") + colours::Red + "> " +
                           colours::BrightCyan + "Upgrade" + colours::Reset +
                           ": Verification failed, nothing was replaced." + colours::Reset + "\n" +
                           kError + "The download does not match its published signature.\n");
  EXPECT_EQ(readFile(target), kOld);

  // A setting that is no key.
  log.clear();
  context.settings.UpdatePublicKey = "c2hvcnQ=";
  run("version check");
  EXPECT_EQ(outcome, Outcome::Failed());
  // A key setting that cannot be decoded fails right after the new-version line, before any
  // download line.
  EXPECT_EQ(log.str(),
            newVersion("3.0") + kError +
                "CVN_UPDATE_PUBLIC_KEY is not the base64 of a 32-byte Ed25519 public key.\n");
  EXPECT_EQ(readFile(target), kOld);
}

TEST_F(VersionCommand, FailuresAreLoggedAndReplaceNothing) {
  // The build answers 404, while the check endpoint still reports 3.0.
  publish("3.0", 404);
  run("version check");
  EXPECT_EQ(outcome, Outcome::Failed());
  EXPECT_EQ(log.str(), newVersion("3.0") + started("3.0") + kError +
                           "Download of the new version answered with status 404.\n");
  // Outside script mode the failure goes only to the log.
  EXPECT_EQ(err.str(), "");
  // With SCRIPT=1 the log is silent: the failure goes to standard error.
  context.script = true;
  run("version check");
  EXPECT_EQ(outcome, Outcome::Failed());
  EXPECT_EQ(err.str(), "ERROR: Download of the new version answered with status 404.\n");
  context.script = false;
  EXPECT_EQ(readFile(target), kOld);

  log.clear();
  checksum = "0000000000000000000000000000000000000000000000000000000000000000  console\n";
  // Publishing again picks up the changed checksum member.
  publish("3.0");
  run("version check");
  EXPECT_EQ(outcome, Outcome::Failed());
  EXPECT_EQ(log.str(), newVersion("3.0") + started("3.0") + colours::Red + "> " +
                           colours::BrightCyan + "Upgrade" + colours::Reset +
                           ": Verification failed, nothing was replaced." + colours::Reset + "\n" +
                           kError + "The download does not match its published checksum.\n");
  EXPECT_EQ(readFile(target), kOld);
}

TEST_F(VersionCommand, ForceInstallsEvenTheSameVersionAndWithAutoUpdateOff) {
  context.config.AutoUpdate = false;
  // Force installs even when the published version equals the installed 2.9 and AutoUpdate is off,
  // so no new-version line is logged.
  run("version check force");
  EXPECT_EQ(log.str(), started("2.9") + kComplete);
  EXPECT_EQ(readFile(target), kNew);

  // A different version: installed by force, then the plain check skips.
  log.clear();
  std::ofstream(target, std::ios::binary) << kOld;
  publish("3.0");
  run("version check force");
  // The forced run installs 3.0 first. It then reports 3.0 as new and, with AutoUpdate still off,
  // logs that it is skipping auto-update.
  EXPECT_EQ(log.str(),
            started("3.0") + kComplete + newVersion("3.0") + kProgress + "Skipping auto-update.\n");
  EXPECT_EQ(readFile(target), kNew);
}

TEST_F(VersionCommand, ForceWithoutAnAnswerDoesNothing) {
  // An unreachable endpoint gives no version, so even force does nothing and the outcome is Done.
  context.settings.VersionURL = "http://127.0.0.1:9";
  EXPECT_EQ(run("version check force"), "");
  EXPECT_EQ(outcome, Outcome::Done());
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(readFile(target), kOld);
}

TEST_F(VersionCommand, BackgroundCheckAloneLowersVersionWaitOnce) {
  publish("3.0");
  context.VersionWait.add();  // a hold of someone else's, to see that only one is taken away
  {
    BackgroundVersionCheck check(handler, locator());
    // While the check lives, the counter holds the test's hold plus the check's own.
    EXPECT_GE(context.VersionWait.count(), 1);
  }  // waits for the thread
  // The destructor has joined the thread, which lowered the counter once, back to the test's hold.
  EXPECT_EQ(context.VersionWait.count(), 1);
  // The background check writes only to the console log, never to standard output.
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(log.str(), newVersion("3.0") + started("3.0") + kComplete);
  EXPECT_EQ(readFile(target), kNew);

  // The same words typed at the prompt check again but leave the counter alone.
  log.clear();
  // Typed at the prompt, RunVersionCheck gets no counter, so the words alone do not lower it.
  run("version check background");
  EXPECT_EQ(context.VersionWait.count(), 1);
  EXPECT_EQ(log.str(), newVersion("3.0") + started("3.0") + kComplete);
}

TEST_F(VersionCommand, BackgroundCheckGivenUpDuringADownloadLeavesNothingBehind) {
  publish("3.0");
  // The build is served slowly, so abandon() lands while the download is still running.
  api.server.trickle("/3.0/linux/console", kNew);
  {
    BackgroundVersionCheck check(handler, locator());
    // Given up once the download is under way.
    while (downloads().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto start = std::chrono::steady_clock::now();
    check.abandon();
    // The thread lowers VersionWait as it ends, so this wait returns once the abandoned check has
    // finished.
    context.VersionWait.wait();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
  // No error line for what was given up.
  EXPECT_EQ(log.str(), newVersion("3.0") + started("3.0"));
  EXPECT_EQ(readFile(target), kOld);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(bin.path())) {
    names.push_back(e.path().filename());
  }
  // Only the executable remains in the bin directory: no partial download or new build is left
  // beside it.
  EXPECT_EQ(names, std::vector<std::string>{"cvn-console"});
}

TEST_F(VersionCommand, BackgroundCheckWithoutEndpointEndsAtOnce) {
  context.settings.VersionURL = "";
  {
    // With an empty VersionURL the constructor returns before raising the counter or starting a
    // thread.
    BackgroundVersionCheck check(handler, locator());
    // Nothing to ask: not even a moment's wait for it.
    EXPECT_EQ(context.VersionWait.count(), 0);
    context.VersionWait.wait();
  }
  EXPECT_EQ(context.VersionWait.count(), 0);
  // No request reached the API.
  EXPECT_TRUE(api.server.requests().empty());
}

TEST_F(VersionCommand, HelpAndCompletion) {
  // A separate handler built from the settings; its help names the host of the loopback endpoint.
  VersionHandler version(context.settings);
  shell::Help help = version.HelpAll();
  ASSERT_EQ(help.Commands.size(), 1u);
  EXPECT_EQ(help.Commands[0].Command, "version");
  EXPECT_EQ(help.Commands[0].FullCommand, "version");
  EXPECT_EQ(help.Commands[0].CommandParams, "version");
  EXPECT_EQ(help.Commands[0].Description, "Output the version, current and latest.");
  EXPECT_EQ(help.Commands[0].LongDescription,
            "Outputs the current version, and checks 127.0.0.1 for newer versions.\nIf there is a "
            "newer version, it gives a download link for your platform.");
  shell::CompletionItem item = version.Completer(handler);
  EXPECT_EQ(item.name, "version");
  // The only route ends in <...>, so completion offers no words after version.
  EXPECT_TRUE(item.children.empty());
}

}  // namespace
}  // namespace cvn::commands
