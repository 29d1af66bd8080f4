// The version page and the start-up check of the real binary against the sandbox's version
// endpoint. Updates run on a copy of the console in a temporary directory, never on the build.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "api/http.h"
#include "build_info.h"
#include "e2e/harness.h"
#include "update/replace.h"
#include "util/temp_dir.h"

namespace cvn::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kUnknown = "Unknown (Unable to get latest version information from server).";
const std::string kPublished = "99.0-e2e";  // never the build's own version

// The SHA-256 of a file, read piece by piece: the console is a large file, and holding and
// comparing two copies of it in a sanitizer build takes seconds per case.
std::string digestOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  update::Sha256 digest;
  std::vector<char> piece(1 << 20);
  while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
    digest.add(std::string_view(piece.data(), static_cast<size_t>(in.gcount())));
  }
  return digest.hex();
}

std::string serverLine(const std::string& text) {
  return "\033[32mServer Version: \033[0m" + text + "\n";
}

// A real executable of this machine, made as long as a build at least is: a program that
// does nothing (bytes after its end change nothing when it runs).
std::string plausibleBuild() {
  std::string build = readWholeFile("/bin/true");
  build.resize((1u << 20) + 4096, '\0');
  return build;
}

// A copy of the console and a file to publish as the new build, in one temporary directory.
struct Install {
  util::TempDir dir{"cvn-e2e-install"};
  std::string binary = dir.path() + "/cvn-console";
  std::string published = dir.path() + "/published-build";
  std::string original;  // its digest

  explicit Install(const std::string& build = plausibleBuild()) {
    fs::copy_file(consoleBinary(), binary);
    ::chmod(binary.c_str(), 0751);
    original = digestOf(binary);
    std::ofstream(published, std::ios::binary) << build;
  }
  mode_t mode() const {
    struct stat st {};
    ::stat(binary.c_str(), &st);
    return st.st_mode & 07777;
  }
  bool untouched() const { return digestOf(binary) == original && mode() == 0751; }
};

// The requests the sandbox saw for `path`, as its control route lists them.
std::string requestsFor(const Sandbox& sandbox, const std::string& path) {
  auto r = api::http::get(sandbox.url() + "/_sandbox/requests?path=" + path,
                          std::chrono::seconds(5), nullptr);
  return r.body;
}

TEST(Version, PageWithoutEndpointShowsTheServerVersionUnknown) {
  TempHome home;
  home.writeDefaultConfig();
  ScriptResult r = runScript(home.path(), {"version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\033[38;5;107mInstalled Version: \033[0m" +
                       std::string(generated::kVersion) + "\n" + serverLine(kUnknown)),
            std::string::npos)
      << r.out;
}

TEST(Version, PageWithTheSameVersionPublished) {
  Sandbox sandbox({"--published-version", generated::kVersion});
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  ScriptResult r = runScript(home.path(), {"version"}, {{"CVN_VERSION_URL", sandbox.url()}});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(serverLine(generated::kVersion)), std::string::npos) << r.out;
  // Same version: the start-up check downloads nothing.
  EXPECT_EQ(r.err.find("Upgrade"), std::string::npos) << r.err;
  EXPECT_NE(
      requestsFor(sandbox, "check.json").find("cvn-console/" + std::string(generated::kVersion)),
      std::string::npos);
  EXPECT_NE(requestsFor(sandbox, "/linux/console").find("\"count\":0"), std::string::npos);
}

TEST(Version, ScriptModeShowsOneJsonLine) {
  const std::string installed = generated::kVersion;
  {
    TempHome home;
    home.writeDefaultConfig();
    ScriptResult r = runScript(home.path(), {"version"}, {{"SCRIPT", "1"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, R"({"version":")" + installed +
                         R"(","published":null,"download":null})"
                         "\n");
    EXPECT_EQ(r.err, "");
  }
  Sandbox sandbox({"--published-version", installed});
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  ScriptResult r =
      runScript(home.path(), {"version"}, {{"CVN_VERSION_URL", sandbox.url()}, {"SCRIPT", "1"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, R"({"version":")" + installed + R"(","published":")" + installed +
                       R"(","download":null})"
                       "\n");
  EXPECT_EQ(r.err, "");
}

TEST(Version, StartupCheckInstallsADifferentPublishedBuild) {
  Install install;
  Sandbox sandbox({"--published-version", kPublished, "--download-file", install.published});
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  ScriptResult r =
      runScriptAs(install.binary, home.path(), {"version"}, {{"CVN_VERSION_URL", sandbox.url()}});
  EXPECT_EQ(r.status, 0);
  const std::string download = sandbox.url() + "/" + kPublished + "/linux/console";
  EXPECT_NE(r.out.find(serverLine(kPublished + " \033[97m- New version available at " + download +
                                  "\033[0m")),
            std::string::npos)
      << r.out;
  // Script mode waits for the start-up check, which logs to standard error here.
  EXPECT_NE(r.err.find("New version available: \033[31m" + std::string(generated::kVersion) +
                       "\033[0m => \033[32m" + kPublished + "\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Complete, when you restart you will be on the new version.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(digestOf(install.binary), digestOf(install.published));
  EXPECT_EQ(install.mode(), 0751u);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(install.dir.path())) {
    names.push_back(e.path().filename());
  }
  EXPECT_EQ(names.size(), 2u) << "no temporary file is left beside the executable";
  // Both the build and its checksum were asked for with the installed version as agent.
  std::string seen = requestsFor(sandbox, "/linux/console");
  EXPECT_NE(seen.find("\"count\":2"), std::string::npos) << seen;
  EXPECT_NE(seen.find("console.sha256"), std::string::npos) << seen;
}

TEST(Version, BadChecksumOrMissingBuildLeavesTheCopyUntouched) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string logged;
  };
  const Case cases[] = {
      {"checksum mismatch",
       {"--wrong-checksum"},
       "\033[31m> ERROR: \033[0mThe download does not match its published checksum.\n"},
      {"checksum missing",
       {"--fail-path", "console.sha256=404"},
       "\033[31m> ERROR: \033[0mNo published checksum for the download (status 404).\n"},
      {"build missing",
       {"--fail-path", "console=404"},
       "\033[31m> ERROR: \033[0mDownload of the new version answered with status 404.\n"},
  };
  for (const Case& c : cases) {
    Install install;
    std::vector<std::string> options = {"--published-version", kPublished, "--download-file",
                                        install.published};
    options.insert(options.end(), c.options.begin(), c.options.end());
    Sandbox sandbox(options);
    TempHome home;
    home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
    ScriptResult r =
        runScriptAs(install.binary, home.path(), {"config"}, {{"CVN_VERSION_URL", sandbox.url()}});
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_NE(r.err.find(c.logged), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_TRUE(install.untouched()) << c.name;
  }
}

TEST(Version, ScriptOutputSilencesTheCheck) {
  Install install;
  Sandbox sandbox({"--published-version", kPublished, "--download-file", install.published});
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  ScriptResult r = runScriptAs(install.binary, home.path(), {"config"},
                               {{"CVN_VERSION_URL", sandbox.url()}, {"SCRIPT", "1"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(digestOf(install.binary), digestOf(install.published));
}

// The files beside the copy of the console: the copy and the published build only.
std::vector<std::string> filesBeside(const Install& install) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(install.dir.path())) {
    names.push_back(e.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Version, ScriptModeEndsSoonAfterItsOutputWhenTheEndpointStalls) {
  struct Case {
    const char* name;
    std::string fault;
    std::string command;
    // Start-up, the command, and at most 2 s of waiting; far below the 30 s a download may
    // take, with room for a loaded machine and the sanitizer builds.
    std::chrono::milliseconds limit;
  };
  const Case cases[] = {
      {"no answer, help", "--hang-path", "help", 12000ms},
      {"body stalls, help", "--stall-body-path", "help", 12000ms},
      // The page asks as well, within the same short time, and then shows it does not know.
      {"no answer, version", "--hang-path", "version", 12000ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox({c.fault, "check.json"});
    TempHome home;
    home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
    auto start = std::chrono::steady_clock::now();
    ScriptResult r = runScript(home.path(), {c.command}, {{"CVN_VERSION_URL", sandbox.url()}}, 20s);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LT(took, c.limit);
    if (c.command == "version") {
      EXPECT_NE(r.out.find(serverLine(kUnknown)), std::string::npos) << r.out;
    } else {
      EXPECT_FALSE(r.out.empty());
    }
  }
}

TEST(Version, CtrlCEndsTheWaitForADownloadAtTheEndOfAScript) {
  Install install;
  Sandbox sandbox({"--published-version", kPublished, "--download-file", install.published,
                   "--stall-body-path", "console"});
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  Pty pty(home.path(), {{"CVN_VERSION_URL", sandbox.url()}}, {"help"}, install.binary);
  ASSERT_TRUE(pty.waitFor("Updating application in the background from: ")) << pty.output();
  pty.send("\x03");
  // The stalled download alone would hold the console for 30 s. That Ctrl-C ends the short
  // wait at once is shown in-process (the exit command's tests): a process's exit time under
  // the sanitizers is too close to the 2 s wait to tell the two apart here.
  EXPECT_EQ(pty.waitExit(10s), 0) << pty.output();
  EXPECT_TRUE(install.untouched());
  EXPECT_EQ(filesBeside(install), (std::vector<std::string>{"cvn-console", "published-build"}));
}

TEST(Version, ExitDuringADownloadGivesItUpAndLeavesNothingBehind) {
  Install install;
  Sandbox sandbox({"--published-version", kPublished, "--download-file", install.published,
                   "--stall-body-path", "console"});
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  Pty pty(home.path(), {{"CVN_VERSION_URL", sandbox.url()}}, {}, install.binary);
  ASSERT_TRUE(pty.waitFor("Updating application in the background from: ")) << pty.output();
  ASSERT_TRUE(pty.waitFor("Type `help` for commands.")) << pty.output();
  pty.mark();
  auto typed = std::chrono::steady_clock::now();
  pty.send("exit\r");
  EXPECT_EQ(pty.waitExit(10s), 0) << pty.output();
  // A short wait for the download (not the 30 s it may take), then it is given up, without
  // an error line.
  EXPECT_LT(std::chrono::steady_clock::now() - typed, 12s);
  EXPECT_EQ(pty.sinceMark().find("ERROR"), std::string::npos) << pty.sinceMark();
  EXPECT_TRUE(install.untouched());
  EXPECT_EQ(filesBeside(install), (std::vector<std::string>{"cvn-console", "published-build"}));
}

}  // namespace
}  // namespace cvn::e2e

namespace cvn::e2e {
namespace {

const std::string kRefused =
    "\033[31m> \033[96mUpgrade\033[0m: Verification failed, nothing was replaced.\033[0m\n";

// The public key a sandbox signs its download with, as it writes it for the console.
std::string keyOf(const std::string& keyFile) {
  std::string key = readWholeFile(keyFile);
  while (!key.empty() && key.back() == '\n') key.pop_back();
  return key;
}

TEST(Version, ASignedBuildIsInstalledAndRunsAtTheNextStart) {
  Install install;
  const std::string keyFile = install.dir.path() + "/update-key";
  Sandbox sandbox({"--published-version", kPublished, "--download-file", install.published,
                   "--update-key-file", keyFile});
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  const std::string key = keyOf(keyFile);
  ASSERT_EQ(key.size(), 44u) << key;
  ScriptResult r =
      runScriptAs(install.binary, home.path(), {"config"},
                  {{"CVN_VERSION_URL", sandbox.url()}, {"CVN_UPDATE_PUBLIC_KEY", key}});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("\033[38;5;202m> \033[96mUpgrade\033[0m: Signature verified.\n"
                       "\033[38;5;202m> \033[96mUpgrade\033[0m: Complete, when you restart you "
                       "will be on the new version.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(digestOf(install.binary), digestOf(install.published));
  EXPECT_EQ(install.mode(), 0751u);
  // The signature, not the checksum, was asked for.
  std::string seen = requestsFor(sandbox, "/linux/console");
  EXPECT_NE(seen.find("console.sig"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("console.sha256"), std::string::npos) << seen;
  // The next start is the new build (a program that does nothing).
  ScriptResult next = runScriptAs(install.binary, home.path(), {"version"});
  EXPECT_EQ(next.status, 0);
  EXPECT_EQ(next.out, "");
}

TEST(Version, NothingIsInstalledThatIsNotABuildOrNotSigned) {
  const std::string build = plausibleBuild();
  std::string otherMachine = build;
  otherMachine[18] = static_cast<char>(otherMachine[18] == 0x3e ? 0xb7 : 0x3e);  // x86-64, arm64
  struct Case {
    const char* name;
    std::string published;
    std::vector<std::string> options;
    std::string key;  // "sandbox": the sandbox's own
    std::string logged;
  };
  const std::string sandboxKey = "sandbox";
  const std::string otherKey = "2Hw2Nqx0uFZRMD0l8LqvS0qm5mw3fXgS5aHkEwqyQ2A=";
  const Case cases[] = {
      // Each published with a matching checksum: the download host vouches for it.
      {"empty", "", {}, "", kRefused + "\033[31m> ERROR: \033[0mThe download is empty.\n"},
      {"error page",
       "<html><body>502 Bad Gateway</body></html>\n" + std::string(1 << 20, ' '),
       {},
       "",
       kRefused + "\033[31m> ERROR: \033[0mThe download is not an ELF executable.\n"},
      {"another machine's",
       otherMachine,
       {},
       "",
       kRefused +
           "\033[31m> ERROR: \033[0mThe download is an executable for another kind of machine.\n"},
      {"smaller than 1 MiB",
       build.substr(0, (1 << 20) - 1),
       {},
       "",
       kRefused + "\033[31m> ERROR: \033[0mThe download is smaller than 1 MiB.\n"},
      // With the update key.
      {"signed by another key",
       build,
       {},
       otherKey,
       kRefused + "\033[31m> ERROR: \033[0mThe download does not match its published signature.\n"},
      {"signature of other bytes",
       build,
       {"--wrong-signature"},
       sandboxKey,
       kRefused + "\033[31m> ERROR: \033[0mThe download does not match its published signature.\n"},
      {"signature missing",
       build,
       {"--fail-path", "console.sig=404"},
       sandboxKey,
       kRefused +
           "\033[31m> ERROR: \033[0mNo published signature for the download (status 404).\n"},
      {"signature malformed",
       build,
       {"--malformed-path", "console.sig"},
       sandboxKey,
       kRefused + "\033[31m> ERROR: \033[0mThe published signature is not 64 bytes long.\n"},
      {"key setting malformed",
       build,
       {},
       "bm90IGEga2V5",
       "\033[31m> ERROR: \033[0mCVN_UPDATE_PUBLIC_KEY is not the base64 of a 32-byte Ed25519 "
       "public key.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install install(c.published);
    const std::string keyFile = install.dir.path() + "/update-key";
    std::vector<std::string> options = {"--published-version", kPublished,
                                        "--download-file",     install.published,
                                        "--update-key-file",   keyFile};
    options.insert(options.end(), c.options.begin(), c.options.end());
    Sandbox sandbox(options);
    TempHome home;
    home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
    std::map<std::string, std::string> env = {{"CVN_VERSION_URL", sandbox.url()}};
    if (!c.key.empty()) env["CVN_UPDATE_PUBLIC_KEY"] = c.key == sandboxKey ? keyOf(keyFile) : c.key;
    ScriptResult r = runScriptAs(install.binary, home.path(), {"config"}, env);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find(c.logged), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Complete"), std::string::npos) << r.err;
    EXPECT_TRUE(install.untouched());
    EXPECT_EQ(filesBeside(install),
              (std::vector<std::string>{"cvn-console", "published-build", "update-key"}));
  }
}

TEST(Version, AnOlderPublishedVersionIsInstalledOnlyWhenForced) {
  Install install;
  Sandbox sandbox({"--published-version", "0.1", "--download-file", install.published});
  TempHome home;
  home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
  const std::map<std::string, std::string> env = {{"CVN_VERSION_URL", sandbox.url()}};
  ScriptResult r = runScriptAs(install.binary, home.path(), {"version", "check"}, env);
  const std::string refused = "The published version 0.1 is older than the installed " +
                              std::string(generated::kVersion) +
                              "; run `version check force` to install it.\n";
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\033[31m> \033[96mUpgrade\033[0m: " + refused), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Complete"), std::string::npos) << r.err;
  EXPECT_TRUE(install.untouched());
  EXPECT_NE(requestsFor(sandbox, "/linux/console").find("\"count\":0"), std::string::npos);

  ScriptResult forced = runScriptAs(install.binary, home.path(), {"version", "check", "force"},
                                    {{"CVN_VERSION_URL", sandbox.url()}, {"SCRIPT", "1"}});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(digestOf(install.binary), digestOf(install.published));
}

TEST(Version, AnAnswerThatNamesNoVersionIsNoAnswer) {
  for (const std::string version : {"", ".", "..", "a/b", "2.9\x1b[31m"}) {
    SCOPED_TRACE(version);
    Install install;
    Sandbox sandbox({"--published-version", version, "--download-file", install.published});
    TempHome home;
    home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
    ScriptResult r =
        runScriptAs(install.binary, home.path(), {"version"}, {{"CVN_VERSION_URL", sandbox.url()}});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(serverLine(kUnknown)), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Upgrade"), std::string::npos) << r.err;
    // No download address was made of it.
    std::string all = requestsFor(sandbox, "");
    EXPECT_EQ(all.find("/linux/"), std::string::npos) << all;
    EXPECT_TRUE(install.untouched());
  }
}

}  // namespace
}  // namespace cvn::e2e
