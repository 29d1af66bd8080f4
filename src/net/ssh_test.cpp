/*
 * Exercises Connect, ClearKnownHosts, sshArguments and getUserHost against small shell and Python
 * scripts. The scripts are written into a temporary directory and named by settings.SSHProgram and
 * settings.SSHKeygenProgram. The SSHSession fixture opens a pseudo-terminal pair: the test types
 * on the master side, the slave side serves as the console's input, and the program's output is
 * written to a file that the tests read or poll. The raw-mode hooks count their calls and save and
 * restore the terminal attributes. An alarm bounds each fixture test so that a hung session ends
 * the run.
 */
#include "net/ssh.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "output/sink.h"
#include "util/temp_dir.h"

namespace cvn::net {
namespace {

using namespace std::chrono_literals;

// Incremented inside a signal handler and read on the test thread, so it is an atomic.
std::atomic<int> lineEditorWindowChanges{0};
void countWindowChange(int) {
  ++lineEditorWindowChanges;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary ofstream is destroyed at the end of its statement, so the text is flushed and the
// file closed before chmod makes it executable. The scripts are run directly, so each one needs
// its "#!" line.
void writeScript(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  ::chmod(path.c_str(), 0755);
}

// Records its arguments one per line in $dir/args, then says hello on the terminal with
// the terminal's size.
std::string argsStandIn(const std::string& dir) {
  // printf '%s\n' writes one argument per line, so every expected argument string ends in "\n".
  // "stty size" prints the rows and then the columns of the script's standard input, which is the
  // session's pseudo-terminal.
  return "#!/bin/sh\n"
         "printf '%s\\n' \"$@\" > '" +
         dir +
         "/args'\n"
         "printf 'hello from %s\\n' \"$(stty size)\"\n";
}

// Shows its size at the start and after every window change, says "ready" once it listens
// for changes, and ends after one line of input.
const char* kResizeStandIn =
    "#!/usr/bin/python3\n"
    "import os, signal, sys\n"
    "def show(*_):\n"
    "    size = os.get_terminal_size(0)\n"
    "    os.write(1, ('size:%d %d\\n' % (size.lines, size.columns)).encode())\n"
    "signal.signal(signal.SIGWINCH, show)\n"
    "show()\n"
    "os.write(1, b'ready\\n')\n"
    "line = sys.stdin.readline()\n"
    "os.write(1, ('got:' + line).encode())\n";

// The console's terminal: a real pseudo-terminal whose terminal side stands for the
// console's standard input; the test types on the other side. Remote output goes to a file.
struct SSHSession : ::testing::Test {
  util::TempDir dir{"cvn-ssh"};
  config::Settings settings = config::Settings::Defaults();
  config::Config config;
  output::StringSink log;
  output::StringSink out;
  output::FormatSettings format;
  int keyboard = -1;  // the test types here
  int console = -1;   // the console's standard input
  int outputFd = -1;
  // Filled by the enter hook and written back by the leave hook; leave restores only what enter
  // saved.
  termios saved{};
  // These counters tell the tests whether Connect tried raw mode and whether it left raw mode
  // exactly once.
  int rawEntered = 0;
  int rawLeft = 0;

  // The 24×80 size given to openpty is the console size that Connect copies to the session, as
  // seen in "hello from 24 80". Each test writes its own scripts at the paths set here before
  // connecting.
  void SetUp() override {
    ::alarm(30);  // a hung session fails the run instead of blocking it
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = 80;
    // openpty returns the master side first, so keystrokes written to `keyboard` arrive as input
    // on `console`.
    ASSERT_EQ(::openpty(&keyboard, &console, nullptr, nullptr, &ws), 0);
    outputFd = ::open(outputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(outputFd, 0);
    settings.SSHProgram = dir.path() + "/ssh";
    settings.SSHKeygenProgram = dir.path() + "/ssh-keygen";
  }
  void TearDown() override {
    // Only descriptors that were opened are closed, since -1 is skipped. alarm(0) cancels the
    // timeout for the next test.
    for (int fd : {keyboard, console, outputFd}) {
      if (fd >= 0) ::close(fd);
    }
    ::alarm(0);
  }

  std::string outputPath() const { return dir.path() + "/output"; }
  std::string remoteOutput() const { return readFile(outputPath()); }

  // Connects the console to the fixture's string sinks, the pseudo-terminal's slave side and the
  // output file.
  SessionConsole sessionConsole() {
    SessionConsole c;
    c.streams.log = &log;
    c.streams.out = &out;
    c.streams.format = &format;
    c.input = console;
    c.output = outputFd;
    c.rawMode.enter = [this]() -> Status {
      ++rawEntered;
      // tcgetattr fails on anything that is not a terminal, so in that case enter reports an
      // error.
      if (::tcgetattr(console, &saved) != 0) return Error("not a terminal");
      termios raw = saved;
      ::cfmakeraw(&raw);
      if (::tcsetattr(console, TCSANOW, &raw) != 0) return Error("cannot switch");
      return Status::Ok();
    };
    // Putting back `saved` restores canonical input and echo;
    // InputAfterTheSessionIsLeftForThePrompt relies on this.
    c.rawMode.leave = [this] {
      ++rawLeft;
      ::tcsetattr(console, TCSANOW, &saved);
    };
    return c;
  }

  Result<int> connect(const std::string& user, const std::vector<std::string>& extra) {
    return Connect(sessionConsole(), settings, config, "web1", "192.0.2.7", user, extra);
  }

  // Waits until the remote output holds `text`.
  bool waitForOutput(const std::string& text) {
    // Polls every 10 ms, 1000 times, so the wait gives up after about 10 seconds.
    for (int i = 0; i < 1000; ++i) {
      if (remoteOutput().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

TEST_F(SSHSession, TheProgramReceivesItsArgumentsAsAVector) {
  writeScript(settings.SSHProgram, argsStandIn(dir.path()));
  struct {
    const char* name;
    std::string key;
    std::string user;
    std::vector<std::string> extra;
    std::string args;
  } cases[] = {
      {"key, user and address",
       "/keys/id_ed25519",
       "corvane",
       {},
       "-i\n/keys/id_ed25519\ncorvane@192.0.2.7\n"},
      {"without a key the user comes first", "", "root", {}, "root@192.0.2.7\n"},
      {"extra arguments after --",
       "",
       "corvane",
       {"ls", "-la"},
       "corvane@192.0.2.7\n--\nls\n-la\n"},
      {"key and extra arguments", "/k", "bob", {"uptime"}, "-i\n/k\nbob@192.0.2.7\n--\nuptime\n"},
      {"no shell reads the arguments",
       "",
       "corvane",
       {"$(touch pwned)", "a;b", "it's"},
       "corvane@192.0.2.7\n--\n$(touch pwned)\na;b\nit's\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    config.SSHKey = c.key;
    // config.SSHKey is set per case and the args file is rewritten on every run, so each row sees
    // only its own arguments. The last row shows that $(…), ";" and a quote arrive verbatim.
    EXPECT_TRUE(connect(c.user, c.extra).ok());
    EXPECT_EQ(readFile(dir.path() + "/args"), c.args);
  }
  // Nothing reached standard output, so no failure was reported in any row.
  EXPECT_EQ(out.str(), "");
}

// Connect logs an opening heading with the display name and user@host, and a closing heading. It
// also leaves LabelWidth 0 and the shown LabelColour in the format settings.
TEST_F(SSHSession, HeadingsOutputAndSizeReachTheConsole) {
  writeScript(settings.SSHProgram, argsStandIn(dir.path()));
  (void)connect("corvane", {});
  EXPECT_EQ(log.str(),
            "\033[33mOpening SSH Connection\033[97m:\033[0m web1 (corvane@192.0.2.7)\n"
            "\033[33mSSH Connection closed\033[0m\n");
  EXPECT_EQ(format.LabelWidth, 0);
  EXPECT_EQ(format.LabelColour, "\033[33m");
  // The remote side starts with the console's size.
  EXPECT_EQ(remoteOutput(), "hello from 24 80\r\n");
  EXPECT_EQ(rawEntered, 1);
  EXPECT_EQ(rawLeft, 1);
}

// A handler standing for the line editor's is installed for SIGWINCH, and whatever was there
// before is kept in `before`. The test asserts that this handler heard exactly one change and is
// the installed handler once Connect returns.
TEST_F(SSHSession, KeystrokesAndWindowChangesReachTheRemoteSide) {
  writeScript(settings.SSHProgram, kResizeStandIn);
  // The line editor's own handler hears of the change too, and is back after the session.
  struct sigaction editor {};
  editor.sa_handler = countWindowChange;
  sigemptyset(&editor.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGWINCH, &editor, &before), 0);
  lineEditorWindowChanges = 0;
  // Connect runs on another thread so the test can resize and type while it blocks. The test waits
  // for "ready" so that the Python handler exists before the window changes.
  auto session = std::async(std::launch::async, [this] { (void)connect("corvane", {}); });
  ASSERT_TRUE(waitForOutput("ready"));

  winsize ws{};
  ws.ws_row = 40;
  ws.ws_col = 132;
  // TIOCSWINSZ on the master sets the size that is read back from the slave side, which is the
  // console's input.
  ASSERT_EQ(::ioctl(keyboard, TIOCSWINSZ, &ws), 0);
  ::kill(::getpid(), SIGWINCH);  // the console is not this terminal's session leader
  ASSERT_TRUE(waitForOutput("size:40 132"));

  // The console is raw, so "\r" reaches Connect unchanged. The session's terminal is cooked and
  // turns it into a newline, which ends readline. The terminal echoes "done\r\n" and the script
  // then prints "got:done".
  ASSERT_EQ(::write(keyboard, "done\r", 5), 5);
  // The session must end within 10 seconds once the script's input line has been read.
  ASSERT_EQ(session.wait_for(10s), std::future_status::ready);
  // The remote terminal echoes the typed line.
  EXPECT_EQ(remoteOutput(), "size:24 80\r\nready\r\nsize:40 132\r\ndone\r\ngot:done\r\n");
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(lineEditorWindowChanges, 1);
  struct sigaction after {};
  ::sigaction(SIGWINCH, &before, &after);
  EXPECT_EQ(after.sa_handler, &countWindowChange);
}

// After Connect returns, a line typed at the prompt must still be readable in full from the
// console, so no input copier may have taken it.
TEST_F(SSHSession, InputAfterTheSessionIsLeftForThePrompt) {
  writeScript(settings.SSHProgram, argsStandIn(dir.path()));
  (void)connect("corvane", {});
  ASSERT_EQ(rawLeft, 1);  // the console's terminal is cooked again

  ASSERT_EQ(::write(keyboard, "help\n", 5), 5);
  pollfd fd{console, POLLIN, 0};
  // poll waits up to 2 seconds, and the read must then return all 5 bytes.
  ASSERT_EQ(::poll(&fd, 1, 2000), 1);
  char buf[16] = {};
  EXPECT_EQ(::read(console, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "help\n");
}

// When the input is a pipe, Connect never calls the enter hook, yet the session still runs: the
// script sees its own pseudo-terminal and exits with 0. Connect returns when the program ends,
// even though the pipe's write end is still open.
TEST_F(SSHSession, InputThatIsNotATerminalRunsWithoutRawMode) {
  writeScript(settings.SSHProgram, argsStandIn(dir.path()));
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  SessionConsole c = sessionConsole();
  c.input = pipeFds[0];
  EXPECT_EQ(Connect(c, settings, config, "web1", "192.0.2.7", "corvane", {}).value(), 0);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  EXPECT_EQ(rawEntered, 0);
  EXPECT_EQ(readFile(dir.path() + "/args"), "corvane@192.0.2.7\n");
  EXPECT_NE(remoteOutput().find("hello from"), std::string::npos);
  EXPECT_EQ(out.str(), "");
}

// Both a program that does not exist and a user that checkUser refuses are reported as "cmd.Run()
// failed with …". In both cases the closing heading is still logged, no args file appears and raw
// mode is never entered.
TEST_F(SSHSession, FailuresToStartAreReportedAndTheSessionEnds) {
  struct {
    const char* name;
    bool program;
    std::string user;
    std::string out;
  } cases[] = {
      {"missing program", false, "corvane",
       "cmd.Run() failed with fork/exec " + dir.path() + "/ssh: no such file or directory\n"},
      {"user taken for an option", true, "-oProxyCommand=touch x",
       "cmd.Run() failed with the user name \"-oProxyCommand=touch x\" begins with \"-\": ssh "
       "would take it for an option\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    out.clear();
    log.clear();
    ::unlink(settings.SSHProgram.c_str());
    if (c.program) writeScript(settings.SSHProgram, argsStandIn(dir.path()));
    EXPECT_FALSE(connect(c.user, {}).ok());
    EXPECT_EQ(out.str(), c.out);
    EXPECT_NE(log.str().find("SSH Connection closed"), std::string::npos);
    EXPECT_FALSE(std::ifstream(dir.path() + "/args").good());
    EXPECT_EQ(rawEntered, 0);
  }
}

// Connect returns the program's status. "kill -TERM $$" makes the shell end by a signal, which
// gives 128 + SIGTERM (143 on Linux, where SIGTERM is 15).
TEST_F(SSHSession, TheProgramsExitStatusIsReturned) {
  struct {
    const char* name;
    std::string script;
    int status;
  } cases[] = {
      {"success", "#!/bin/sh\nexit 0\n", 0},
      {"a remote command that failed", "#!/bin/sh\nexit 1\n", 1},
      {"ssh's own failure", "#!/bin/sh\nexit 255\n", 255},
      {"ended by a signal", "#!/bin/sh\nkill -TERM $$\n", 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeScript(settings.SSHProgram, c.script);
    Result<int> status = connect("corvane", {});
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(*status, c.status);
  }
}

TEST_F(SSHSession, ClearKnownHostsRunsTheKeygenProgram) {
  // The script records its arguments and prints a line. Both output and errors go to outputFd, so
  // "updated" appears in the output file.
  writeScript(settings.SSHKeygenProgram,
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir.path() + "/args'\necho updated\n");
  EXPECT_TRUE(ClearKnownHosts(SSHSession::sessionConsole().streams, settings, "192.0.2.7", outputFd,
                              outputFd)
                  .ok());
  // ClearKnownHosts logs a heading that names the host, and passes exactly "-R" and the host.
  EXPECT_EQ(log.str(), "\033[33mRemoving 192.0.2.7 from .known_hosts\033[0m\n");
  EXPECT_EQ(readFile(dir.path() + "/args"), "-R\n192.0.2.7\n");
  EXPECT_EQ(remoteOutput(), "updated\n");

  // A program that cannot start is not reported.
  settings.SSHKeygenProgram = dir.path() + "/missing";
  // With a keygen program that does not exist the call still succeeds, and nothing is written to
  // standard output.
  EXPECT_TRUE(ClearKnownHosts(SSHSession::sessionConsole().streams, settings, "192.0.2.7", outputFd,
                              outputFd)
                  .ok());
  EXPECT_EQ(out.str(), "");
}

// For each refused host, including "", ClearKnownHosts returns the refusal and logs nothing, and
// Connect also fails. Both scripts write the same args file, so its absence shows that neither
// ran. None of the hosts holds a control character, so the expected message quotes each one as it
// stands.
TEST_F(SSHSession, AHostileHostRunsNeitherProgram) {
  writeScript(settings.SSHProgram, argsStandIn(dir.path()));
  writeScript(settings.SSHKeygenProgram, argsStandIn(dir.path()));
  for (const std::string host : {"-oProxyCommand=touch x", "$(touch x)", "a b", ""}) {
    SCOPED_TRACE(host);
    log.clear();
    Status cleared =
        ClearKnownHosts(SSHSession::sessionConsole().streams, settings, host, outputFd, outputFd);
    ASSERT_FALSE(cleared.ok());
    EXPECT_EQ(cleared.error().text(),
              "refusing to connect to \"" + host + "\": not an IP address or host name");
    EXPECT_EQ(log.str(), "");
    EXPECT_FALSE(Connect(sessionConsole(), settings, config, "web1", host, "corvane", {}).ok());
    EXPECT_FALSE(std::ifstream(dir.path() + "/args").good());
  }
}

// Both user and host are checked. With no key and no extra arguments the vector holds only
// "user@host", and "bob-" passes because its hyphen is not at the front.
TEST(SSHArguments, RefusesAUserTakenForAnOption) {
  EXPECT_FALSE(sshArguments("", "-oProxyCommand=x", "h", {}).ok());
  EXPECT_FALSE(sshArguments("", "-", "h", {}).ok());
  EXPECT_FALSE(sshArguments("", "bob smith", "h", {}).ok());
  EXPECT_FALSE(sshArguments("", "corvane", "-oProxyCommand=x", {}).ok());
  EXPECT_FALSE(sshArguments("", "corvane", "h;id", {}).ok());
  auto ok = sshArguments("", "bob-", "h", {});
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, std::vector<std::string>{"bob-@h"});
}

// The server lookup records every name it is asked for and knows only "web1". "web1." goes to that
// lookup because a trailing dot does not count as a dot inside. The resolver knows only
// "web.example" and returns two addresses, of which the first is taken.
TEST(GetUserHost, AddressAndUserFromTheParameters) {
  struct {
    const char* name;
    std::map<std::string, std::string> params;
    bool ok;
    std::string address;
    std::string user;
    std::vector<std::string> serverLookups;
    std::string printed;
  } cases[] = {
      {"an address is used as it is",
       {{"host", "192.0.2.7"}},
       true,
       "192.0.2.7",
       "corvane",
       {},
       ""},
      {"a host name becomes its first address",
       {{"host", "web.example"}},
       true,
       "198.51.100.1",
       "corvane",
       {},
       ""},
      {"a name without a dot is a server",
       {{"host", "web1"}},
       true,
       "192.0.2.9",
       "corvane",
       {"web1"},
       ""},
      {"a dot at the edge does not make a host name",
       {{"host", "web1."}},
       false,
       "",
       "",
       {"web1."},
       ""},
      {"the user parameter wins",
       {{"host", "web1"}, {"username", "bob"}},
       true,
       "192.0.2.9",
       "bob",
       {"web1"},
       ""},
      {"an unknown server", {{"host", "nope"}}, false, "", "", {"nope"}, ""},
      {"a failed lookup",
       {{"host", "bad.example"}},
       false,
       "",
       "",
       {},
       "Lookup of 'bad.example' failed: lookup bad.example: no such host\n"},
      {"a user taken for an option is refused before any lookup",
       {{"host", "web1"}, {"username", "-oProxyCommand=x"}},
       false,
       "",
       "",
       {},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    output::StringSink out;
    output::StringSink log;
    output::Streams streams;
    streams.out = &out;
    streams.log = &log;
    std::vector<std::string> lookups;
    auto servers = [&](const std::string& name) -> std::string {
      lookups.push_back(name);
      return name == "web1" ? "192.0.2.9" : "";
    };
    auto resolve = [](const std::string& name) -> Result<std::vector<std::string>> {
      if (name == "web.example") return std::vector<std::string>{"198.51.100.1", "198.51.100.2"};
      return Error("lookup " + name + ": no such host");
    };
    auto r = getUserHost(c.params, streams, servers, resolve);
    ASSERT_EQ(r.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(r->address, c.address);
      EXPECT_EQ(r->user, c.user);
    } else if (c.params.count("username")) {
      EXPECT_NE(r.error().text().find("begins with \"-\""), std::string::npos);
    } else {
      EXPECT_EQ(r.error(), Error("Server Not Found"));
    }
    EXPECT_EQ(lookups, c.serverLookups);
    // The output and the log are joined, so the test does not pin which of the two streams carries
    // the lookup failure.
    EXPECT_EQ(out.str() + log.str(), c.printed);
  }
}

}  // namespace
}  // namespace cvn::net
