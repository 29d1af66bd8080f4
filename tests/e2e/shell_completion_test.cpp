// Completion at the operator's own shell: the scripts of completion/ in real bash (and zsh
// and fish where they are installed) running the real console in completion mode.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace cvn::e2e {
namespace {

const std::string kScripts = std::string(CVN_SOURCE_DIR) + "/completion/cvn-console";

std::string buildDir() {
  return std::filesystem::path(consoleBinary()).parent_path().string();
}

// PATH with the console under test first, as an installed one would be found.
std::map<std::string, std::string> withConsoleOnPath(
    std::map<std::string, std::string> extra = {}) {
  const char* path = std::getenv("PATH");
  extra["PATH"] = buildDir() + ":" + (path ? path : "/usr/bin:/bin");
  return extra;
}

std::string findProgram(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    std::string candidate = std::string(dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// A loopback port that listens and never answers: every connection made to it waits in its
// queue, so after a run the queue says whether anything was asked.
class ListeningPort {
 public:
  ListeningPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len)) {
      ADD_FAILURE() << "cannot listen on loopback";
    }
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  }
  ~ListeningPort() { ::close(fd_); }
  const std::string& url() const { return url_; }
  bool connected() {
    int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    ::close(client);
    return true;
  }

 private:
  int fd_ = -1;
  std::string url_;
};

class ShellCompletion : public ::testing::Test {
 protected:
  ShellCompletion() {
    home.writeDefaultConfig(sandbox.url(), Sandbox::kKey);
    // Script mode never primes: a refresh fills the cached server list.
    EXPECT_EQ(runScript(home.path(), {"cache", "refresh"}, {{"SCRIPT", "1"}}).status, 0);
  }

  // What real bash offers after `cvn-console <words>` (the last one being completed), by the
  // function the script registers, called as programmable completion calls it.
  std::vector<std::string> bash(const std::vector<std::string>& words) {
    std::vector<std::string> args = {
        "--norc", "--noprofile", "-c",
        "source \"$0\" && COMP_WORDS=(cvn-console \"$@\") && COMP_CWORD=$# && _cvn_console && "
        "printf '%s\\n' \"${COMPREPLY[@]}\"",
        kScripts + ".bash"};
    args.insert(args.end(), words.begin(), words.end());
    ScriptResult r = runScriptAs("/bin/bash", home.path(), args, withConsoleOnPath());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines;
    std::string line;
    for (char c : r.out) {
      if (c != '\n') {
        line += c;
      } else if (!line.empty()) {
        lines.push_back(std::exchange(line, ""));
      }
    }
    return lines;
  }

  Sandbox sandbox;
  TempHome home;
};

using Words = std::vector<std::string>;

TEST_F(ShellCompletion, BashOffersWhatThePromptOffers) {
  struct Case {
    Words typed;
    Words offered;
  } cases[] = {
      {{"ser"}, {"server"}},
      {{"e"}, {"env", "exit"}},
      {{"env", ""}, {"add", "delete", "list", "production", "staging"}},
      {{"env", "delete", "s"}, {"staging"}},
      // Server names come from the cache.
      {{"server", "web1"}, {"web1.acme.co.nz"}},
      {{"server", "cldcon"},
       {"cldcon1.acme.co.nz", "cldcon2.kiwicoffee.co.nz", "cldcon3.kiwicoffee.co.nz"}},
      {{"ssh", "hv0"},
       {"hv01.akl.corvane.net", "hv02.akl.corvane.net", "hv03.chc.corvane.net",
        "hv04.akl.corvane.net"}},
      {{"server", "web1.acme.co.nz", "re"}, {"reboot", "rescue"}},
      {{"server", "'web1.acme.co.nz'", "containers", "t"}, {"type"}},
      {{"server", "nosuch.example", ""}, {}},
      {{"nosuch", ""}, {}},
      // A client name with spaces comes back quoted as the word was begun.
      {{"client", "Kiwi"}, {"Kiwi\\ Coffee\\ Roasters"}},
      {{"client", "\"Kiwi"}, {"\"Kiwi Coffee Roasters\""}},
      {{"client", "'Kiwi"}, {"'Kiwi Coffee Roasters'"}},
      {{"client", "Kiwi\\ Coffee\\ Roasters", "s"}, {"show", "srs"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bash(c.typed), c.offered) << ::testing::PrintToString(c.typed);
  }
}

TEST_F(ShellCompletion, BashRegistersTheFunction) {
  ScriptResult r = runScriptAs("/bin/bash", home.path(),
                               {"--norc", "--noprofile", "-c",
                                "source \"$0\" && complete -p cvn-console", kScripts + ".bash"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "complete -F _cvn_console cvn-console\n");
}

// Bash itself on a terminal: Tab after a partly typed word completes it in place.
TEST_F(ShellCompletion, TabInInteractiveBashCompletesTheLine) {
  Pty pty(home.path(), withConsoleOnPath({{"PS1", "$ "}}), {"--norc", "--noprofile", "-i"},
          "/bin/bash");
  pty.send("source " + kScripts + ".bash\n");
  pty.send("cvn-console ser\t");
  EXPECT_TRUE(pty.waitFor("cvn-console server ")) << pty.output();
  pty.send("web1.a\t");
  EXPECT_TRUE(pty.waitFor("cvn-console server web1.acme.co.nz ")) << pty.output();
  pty.send(
      "\x15"
      "exit\n");
  EXPECT_EQ(pty.waitExit(), 0);
}

TEST_F(ShellCompletion, EachShellGetsItsOwnForm) {
  struct Case {
    std::string shell;
    Words args;
    std::string out;
  } cases[] = {
      {"bash", {"ser"}, "server\n"},
      {"zsh", {"ser"}, "server\n"},
      {"fish", {"ser"}, "server\n"},
      {"bash", {"client", "Kiwi"}, "Kiwi\\ Coffee\\ Roasters\n"},
      {"zsh", {"client", "Kiwi"}, "Kiwi Coffee Roasters\n"},
      {"fish", {"client", "\"Kiwi"}, "Kiwi Coffee Roasters\n"},
      {"zsh", {"client", "Kiwi Coffee Roasters", "s"}, "show\nsrs\n"},
      {"bash", {}, ""},
  };
  for (const auto& c : cases) {
    ScriptResult r = runScript(home.path(), c.args, {{"CVN_COMPLETE", c.shell}});
    EXPECT_EQ(r.status, 0) << c.shell << " " << ::testing::PrintToString(c.args) << r.err;
    EXPECT_EQ(r.err, "") << c.shell;
    if (c.args.empty()) {
      EXPECT_NE(r.out.find("server\n"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out, c.out) << c.shell << " " << ::testing::PrintToString(c.args);
    }
  }
}

// Completion prints its candidates and does nothing else of a start: no request, no
// warning, no history, no cache made where there was none.
TEST(ShellCompletionAlone, AsksNothingAndLeavesNothingBehind) {
  ListeningPort api;
  TempHome home;
  home.writeDefaultConfig(api.url(), "k");
  // A file others may read draws a warning at every start, but not at a Tab.
  ASSERT_EQ(::chmod((home.configDir() + "/config.yml").c_str(), 0644), 0);
  for (const char* shell : {"bash", "zsh", "fish"}) {
    for (const Words& args : {Words{"ser"}, Words{"server", "web"}, Words{"env", ""}}) {
      ScriptResult r =
          runScript(home.path(), args,
                    {{"CVN_COMPLETE", shell}, {"CVN_VERSION_URL", api.url() + "/version"}});
      EXPECT_EQ(r.status, 0) << shell;
      EXPECT_EQ(r.err, "") << shell;
    }
  }
  EXPECT_FALSE(api.connected()) << "a request was made";
  EXPECT_FALSE(std::filesystem::exists(home.configDir() + "/cache")) << "a cache was made";
  EXPECT_FALSE(std::filesystem::exists(home.configDir() + "/history.db"));
  // The same file in script mode is warned about: the quiet above is completion's. (An API
  // that refuses at once: the silent one would hold the start-up request to its time-out.)
  home.writeDefaultConfig();
  ASSERT_EQ(::chmod((home.configDir() + "/config.yml").c_str(), 0644), 0);
  ScriptResult started = runScript(home.path(), {"help"}, {{"SCRIPT", "1"}});
  EXPECT_NE(started.err.find("readable by others"), std::string::npos) << started.err;
}

TEST(ShellCompletionAlone, WithoutAConfigurationTheCommandsAreStillOffered) {
  TempHome home;
  ScriptResult r = runScript(home.path(), {"he"}, {{"CVN_COMPLETE", "bash"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "help\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(std::filesystem::exists(home.configDir() + "/config.yml"));
}

TEST(ShellCompletionAlone, AnUnknownShellRunsNothing) {
  TempHome home;
  home.writeDefaultConfig();
  // A wrong value must never run the words as a command.
  for (const char* shell : {"tcsh", "BASH", "1", " bash"}) {
    ScriptResult r =
        runScript(home.path(), {"env", "delete", "staging"}, {{"CVN_COMPLETE", shell}});
    EXPECT_EQ(r.status, 2) << shell;
    EXPECT_EQ(r.out, "") << shell;
    EXPECT_EQ(r.err, "cvn-console: CVN_COMPLETE must be bash, zsh or fish, not \"" +
                         std::string(shell) + "\"\n");
  }
  EXPECT_NE(home.readFile(".cvn-console/config.yml").find("staging"), std::string::npos);
}

TEST(ShellCompletionAlone, EmptyIsUnset) {
  TempHome home;
  home.writeDefaultConfig();
  ScriptResult r = runScript(home.path(), {"shortcuts"}, {{"CVN_COMPLETE", ""}, {"SCRIPT", "1"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Ctrl"), std::string::npos) << r.out;
}

// zsh and fish, where they are installed, through their own completion machinery's inputs.
TEST_F(ShellCompletion, ZshScriptOffersTheCandidates) {
  std::string zsh = findProgram("zsh");
  if (zsh.empty()) GTEST_SKIP() << "zsh is not installed";
  // compadd is a completion builtin: outside a completion widget it is stood in for by a
  // function that prints what it was given.
  std::string script =
      "compadd() { [[ $1 == -- ]] && shift; print -l -- \"$@\"; }; "
      "words=(cvn-console \"$@\"); CURRENT=$(( $# + 1 )); source \"$0\"";
  struct Case {
    Words typed;
    std::string out;
  } cases[] = {
      {{"ser"}, "server\n"},
      {{"server", "web1"}, "web1.acme.co.nz\n"},
      {{"client", "\"Kiwi"}, "Kiwi Coffee Roasters\n"},
  };
  for (const auto& c : cases) {
    Words args = {"-f", "-c", script, kScripts + ".zsh"};
    args.insert(args.end(), c.typed.begin(), c.typed.end());
    ScriptResult r = runScriptAs(zsh, home.path(), args, withConsoleOnPath());
    EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.typed) << r.err;
  }
}

TEST_F(ShellCompletion, FishScriptOffersTheCandidates) {
  std::string fish = findProgram("fish");
  if (fish.empty()) GTEST_SKIP() << "fish is not installed";
  struct Case {
    std::string line;
    std::string out;
  } cases[] = {
      {"cvn-console ser", "server\n"},
      {"cvn-console server web1", "web1.acme.co.nz\n"},
  };
  for (const auto& c : cases) {
    ScriptResult r = runScriptAs(
        fish, home.path(),
        {"--no-config", "-c", "source " + kScripts + ".fish; complete -C '" + c.line + "'"},
        withConsoleOnPath());
    EXPECT_EQ(r.out, c.out) << c.line << r.err;
  }
}

}  // namespace
}  // namespace cvn::e2e
