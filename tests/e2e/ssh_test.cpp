// SSH sessions of the real binary on a pseudo-terminal, through a stand-in SSH program that
// records its arguments, reports its terminal size and echoes what it reads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>

#include "e2e/harness.h"
#include "output/colours.h"

namespace colours = cvn::output::colours;

namespace cvn::e2e {
namespace {

const std::string kPrompt = colours::White + ">" + colours::Reset + " ";

// Writes the stand-in: its arguments one per line to `argsFile`, then "READY rows cols",
// "SIZE rows cols" on each window change, "GOT <line>" per line read, and it ends on "exit".
std::string writeStandIn(const std::string& dir, const std::string& argsFile) {
  std::string path = dir + "/fake-ssh";
  std::ofstream(path) << "#!/usr/bin/env python3\n"
                         "import os, signal, sys\n"
                         "open('"
                      << argsFile
                      << "', 'w').write('\\n'.join(sys.argv[1:]) + '\\n')\n"
                         "def size(*_):\n"
                         "    s = os.get_terminal_size(0)\n"
                         "    return f'{s.lines} {s.columns}'\n"
                         // One write call per line: a window change that interrupts a buffered
                         // print would find the buffer in use.
                         "def say(*words):\n"
                         "    os.write(1, (' '.join(words) + '\\n').encode())\n"
                         "signal.signal(signal.SIGWINCH, lambda *_: say('SIZE', size()))\n"
                         "say('READY', size())\n"
                         "for line in sys.stdin:\n"
                         "    if line.strip() == 'exit':\n"
                         "        break\n"
                         "    say('GOT', line.strip())\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

class SSHSession : public ::testing::Test {
 protected:
  SSHSession() {
    home.writeConfig("version: 1\nssh-key: " + home.path() +
                     "/id_test\nenvironments:\n  production:\n    url: " + sandbox.url() +
                     "\n    api-key: " + Sandbox::kKey + "\n");
    program = writeStandIn(home.path(), argsFile());
    // The configured key must exist; the stand-in never reads it.
    std::ofstream(home.path() + "/id_test") << "not a key\n";
  }
  std::string argsFile() const { return home.path() + "/ssh-args"; }

  Sandbox sandbox;
  TempHome home;
  std::string program;
};

TEST_F(SSHSession, ArgumentsResizeAndThePromptAfterwards) {
  Pty pty(home.path(), {{"CVN_SSH_PROGRAM", program}});
  ASSERT_TRUE(pty.waitFor(kPrompt, 15s)) << pty.output();
  pty.mark();
  pty.send("ssh 192.0.2.55 user bob ls -l\r");
  ASSERT_TRUE(pty.waitFor("READY 24 80")) << pty.sinceMark();
  EXPECT_EQ(home.readFile("ssh-args"),
            "-i\n" + home.path() + "/id_test\nbob@192.0.2.55\n--\nls\n-l\n");

  pty.resize(30, 100);
  EXPECT_TRUE(pty.waitFor("SIZE 30 100")) << pty.sinceMark();

  pty.send("hello\r");
  EXPECT_TRUE(pty.waitFor("GOT hello")) << pty.sinceMark();

  pty.mark();
  pty.send("exit\r");
  ASSERT_TRUE(pty.waitFor("SSH Connection closed")) << pty.sinceMark();
  ASSERT_TRUE(pty.waitFor(kPrompt)) << pty.sinceMark();
  // The keys typed now reach the prompt, not a copier left over from the session.
  pty.send("quit\r");
  EXPECT_EQ(pty.waitExit(), 0) << pty.sinceMark();
}

TEST_F(SSHSession, OptionLikeUserRunsNothing) {
  Pty pty(home.path(), {{"CVN_SSH_PROGRAM", program}});
  ASSERT_TRUE(pty.waitFor(kPrompt, 15s)) << pty.output();
  pty.mark();
  pty.send("ssh 192.0.2.55 user -oProxyCommand=x\r");
  ASSERT_TRUE(pty.waitFor(kPrompt)) << pty.sinceMark();
  EXPECT_EQ(home.readFile("ssh-args"), "");
  pty.send("quit\r");
  EXPECT_EQ(pty.waitExit(), 0);
}

// In script mode: an argument with spaces stays one word of the remote command, and the SSH
// program's exit status is the console's.
class SSHScript : public SSHSession {
 protected:
  SSHScript() {
    std::string path = home.path() + "/status-ssh";
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << argsFile() << "'\n"
                        << "for last; do :; done\n[ \"$last\" != false ]\n";
    ::chmod(path.c_str(), 0755);
    program = path;
  }
  ScriptResult script(const std::vector<std::string>& args) {
    return runScript(home.path(), args, {{"SCRIPT", "1"}, {"CVN_SSH_PROGRAM", program}});
  }
};

TEST_F(SSHScript, AnArgumentKeepsItsSpaces) {
  ScriptResult r = script({"ssh", "192.0.2.55", "ls -la /tmp"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(home.readFile("ssh-args"),
            "-i\n" + home.path() + "/id_test\ncorvane@192.0.2.55\n--\nls -la /tmp\n");
  r = script({"ssh", "192.0.2.55", "user", "bob", "echo", "a  b"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(home.readFile("ssh-args"),
            "-i\n" + home.path() + "/id_test\nbob@192.0.2.55\n--\necho\na  b\n");
}

TEST_F(SSHScript, TheProgramsExitStatusPassesThrough) {
  EXPECT_EQ(script({"ssh", "192.0.2.55", "false"}).status, 1);
  EXPECT_EQ(script({"ssh", "192.0.2.55", "true"}).status, 0);
  EXPECT_EQ(script({"server", "web1.acme.co.nz", "ssh"}).status, 0);
  EXPECT_EQ(home.readFile("ssh-args"), "-i\n" + home.path() + "/id_test\ncorvane@203.0.113.10\n");
}

}  // namespace
}  // namespace cvn::e2e
