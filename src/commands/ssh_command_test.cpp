/*
 * Drives the ssh command through the handler's command line, with SSHProgram and SSHKeygenProgram
 * both set to one shell script that writes its arguments to a file and exits with a status taken
 * from its last argument. The loopback API answers server lookups for web1 only. Each read through
 * sshArgs also deletes the argument file, so an empty read means nothing ran since the last one.
 * Cases check the outcome, the recorded arguments and a fragment of the console log or standard
 * error, across users, remote commands, known-hosts removal, refused addresses and users, an
 * unreachable API, completion and help.
 */
#include "commands/ssh_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "cache/server_list_store.h"
#include "commands/server_command.h"
#include "commands/test_fixture.h"
#include "models/server_test_support.h"

namespace cvn::commands {
namespace {

using models::server::testing::envelope;
using models::server::testing::kGetServerPath;
using models::server::testing::notFound;
using models::server::testing::virtualServerRecord;

// The separator that script mode puts inside one argument; remoteCommand turns each one back into
// a space before the word reaches ssh.
const std::string kNbsp = "\xC2\xA0";

// A file that does not exist reads as an empty string, which is how sshArgs reports that the
// program never ran.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SSHCommand : public testing::CommandTest {
 protected:
  void SetUp() override {
    // The test environment's cache is the one later tests add server list entries to.
    useCache({"test"});
    install<SSHHandler>();
    // A stand-in for ssh and ssh-keygen: its arguments one per line, then the status <N>
    // when its last argument is "exit<N>", else 0.
    context.settings.SSHProgram = home.path() + "/fake-ssh";
    std::ofstream(context.settings.SSHProgram)
        << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << argsFile() << "'\n"
        << "for last; do :; done\n"
        << "case \"$last\" in exit[0-9]*) exit \"${last#exit}\";; esac\n";
    ::chmod(context.settings.SSHProgram.c_str(), 0755);
    // ssh-keygen runs the same script, so known-hosts cases record its arguments too, such as -R
    // followed by the address.
    context.settings.SSHKeygenProgram = context.settings.SSHProgram;
    // Server names without a dot are looked up by the server model.
    api.server.on(kGetServerPath, [](const httplib::Request& req, httplib::Response& res) {
      // Only a query for web1 gets a record, whose primary address the cases expect to be
      // 198.51.100.5. Every other name gets the not-found envelope, which the command reports as
      // NotFound.
      nlohmann::json record = virtualServerRecord();
      record["name"] = "web1";
      if (req.get_param_value("server") == "web1") {
        res.set_content(envelope(record), "application/json");
      } else {
        res.set_content(notFound(), "application/json");
      }
    });
  }

  std::string argsFile() const { return home.path() + "/ssh-args"; }
  // What the stand-in was given, and forgets it.
  std::string sshArgs() {
    std::string args = readFile(argsFile());
    // Deleting the file means each read sees only what ran after the previous read.
    std::remove(argsFile().c_str());
    return args;
  }
};

TEST_F(SSHCommand, LinesAndTheirOutcomes) {
  struct Case {
    std::string line;
    Outcome outcome;
    std::string args;  // what the SSH program was given; "" when it did not run
    std::string log;   // a part of the console log
  };
  const std::vector<Case> cases = {
      {"ssh 192.0.2.55", Outcome::Exited(0), "corvane@192.0.2.55\n",
       "Opening SSH Connection\033[97m:\033[0m 192.0.2.55 (corvane@192.0.2.55)"},
      {"ssh 192.0.2.55 exit1", Outcome::Exited(1), "corvane@192.0.2.55\n--\nexit1\n", ""},
      {"ssh 192.0.2.55 uptime exit7", Outcome::Exited(7), "corvane@192.0.2.55\n--\nuptime\nexit7\n",
       ""},
      {"ssh 192.0.2.55 user bob", Outcome::Exited(0), "bob@192.0.2.55\n", ""},
      // "root" logs in as the superuser; what follows it is the remote command.
      {"ssh 192.0.2.55 root", Outcome::Exited(0), "root@192.0.2.55\n", ""},
      {"ssh web1 root uptime exit4", Outcome::Exited(4), "root@198.51.100.5\n--\nuptime\nexit4\n",
       "Opening SSH Connection\033[97m:\033[0m web1 (root@198.51.100.5)"},
      {"ssh 192.0.2.55 user root", Outcome::Exited(0), "root@192.0.2.55\n", ""},
      {"ssh 192.0.2.55 uptime root", Outcome::Exited(0), "corvane@192.0.2.55\n--\nuptime\nroot\n",
       ""},
      // Script mode keeps an argument one word with U+00A0; ssh gets its spaces back.
      {"ssh 192.0.2.55 ls" + kNbsp + "-la" + kNbsp + "/tmp", Outcome::Exited(0),
       "corvane@192.0.2.55\n--\nls -la /tmp\n", ""},
      {"ssh 192.0.2.55 user bob ls" + kNbsp + "-la /tmp", Outcome::Exited(0),
       "bob@192.0.2.55\n--\nls -la\n/tmp\n", ""},
      {"ssh web1", Outcome::Exited(0), "corvane@198.51.100.5\n",
       "Opening SSH Connection\033[97m:\033[0m web1 (corvane@198.51.100.5)"},
      {"ssh web1 known-hosts", Outcome::Done(), "-R\n198.51.100.5\n",
       "Removing 198.51.100.5 from .known_hosts"},
      {"ssh nosuch", Outcome::NotFound(), "",
       "\033[31m> \033[0mERROR[Server not found]:\033[0m Server not found.\n"},
      {"ssh nosuch known-hosts", Outcome::NotFound(), "", "ERROR[Server not found]"},
      {"ssh 192.0.2.55 user -oProxyCommand=x", Outcome::Failed(), "", "ERROR[Invalid user]"},
  };
  for (const Case& c : cases) {
    // Clearing before each run keeps one case's console lines from satisfying the next case's
    // fragment.
    log.clear();
    run(c.line);
    EXPECT_EQ(outcome, c.outcome) << c.line;
    EXPECT_EQ(sshArgs(), c.args) << c.line;
    // An empty fragment is found at position 0 in any log, so cases with "" check only the outcome
    // and the arguments.
    EXPECT_NE(log.str().find(c.log), std::string::npos) << c.line << ": " << log.str();
  }
}

// The address a server's record gives is handed to ssh and ssh-keygen only when it is an IP
// address or a host name; anything else is refused with one line where a script hears it.
TEST_F(SSHCommand, AnAddressFromTheAPIReachesSSHOnlyWhenItIsOne) {
  // With ServerHandler installed, the same addresses also go through `server web1 ssh`, not only
  // through the ssh command.
  install<ServerHandler>();
  struct Case {
    const char* name;
    std::string address;
    std::string shown;  // in the refusal; "" when the address is used
  };
  // Addresses with spaces, shell metacharacters or a leading dash, or with control characters,
  // must be refused. The newline and escape cases show control characters printed in caret form in
  // the refusal.
  const Case cases[] = {
      {"space", "198.51.100.5 -oProxyCommand=x", "198.51.100.5 -oProxyCommand=x"},
      {"command substitution", "$(touch x)", "$(touch x)"},
      {"backtick", "`touch x`", "`touch x`"},
      {"semicolon", "198.51.100.5;touch x", "198.51.100.5;touch x"},
      {"pipe", "198.51.100.5|touch x", "198.51.100.5|touch x"},
      {"option", "-oProxyCommand=touch x", "-oProxyCommand=touch x"},
      {"newline", "198.51.100.5\ntouch x", "198.51.100.5^Jtouch x"},
      {"escape", "web1\033]0;owned\a", "web1^[]0;owned^G"},
      {"IPv4", "198.51.100.5", ""},
      {"IPv6", "2001:db8::5", ""},
      {"host name", "web1.acme.co.nz", ""},
      {"trailing dot", "web1.acme.co.nz.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lambda is replaced on each pass and captures c by reference; cases outlives the loop, so
    // the reference stays valid.
    api.server.on(kGetServerPath, [&c](const httplib::Request&, httplib::Response& res) {
      nlohmann::json record = virtualServerRecord();
      record["name"] = "web1";
      record["primary_ip"] = c.address;
      res.set_content(envelope(record), "application/json");
    });
    const std::string refusal =
        "ERROR: refusing to connect to \"" + c.shown + "\": not an IP address or host name\n";
    // Three lines go through the ssh command and three through the server command, covering a
    // plain session, one with a command or user, and known-hosts.
    for (const std::string line :
         {"ssh web1", "ssh web1 uptime", "ssh web1 known-hosts", "server web1 ssh",
          "server web1 ssh user bob", "server web1 ssh known-hosts"}) {
      SCOPED_TRACE(line);
      err.clear();
      log.clear();
      run(line);
      if (c.shown.empty()) {
        EXPECT_TRUE(outcome.ok());
        // The address followed by a newline ends one recorded argument, whether that is
        // user@address for ssh or the bare address after -R for ssh-keygen.
        EXPECT_NE(sshArgs().find(c.address + "\n"), std::string::npos);
        EXPECT_EQ(err.str(), "");
      } else {
        EXPECT_EQ(outcome, Outcome::Failed());
        EXPECT_EQ(sshArgs(), "");
        EXPECT_EQ(err.str(), refusal);
        // Nothing of the address reaches the console log either.
        EXPECT_EQ(log.str().find(c.address), std::string::npos) << log.str();
      }
    }
  }
}

TEST_F(SSHCommand, AUserSSHCouldMisreadIsRefused) {
  install<ServerHandler>();
  for (const std::string line :
       {"ssh 192.0.2.55 user a;b", "ssh web1 user $(id)", "server web1 ssh user -oProxyCommand=x",
        "server web1 ssh user a|b"}) {
    SCOPED_TRACE(line);
    err.clear();
    log.clear();
    run(line);
    EXPECT_EQ(outcome, Outcome::Failed());
    EXPECT_EQ(sshArgs(), "");
    // Standard error and the log are searched together for the refusal. The fragment leaves off
    // the first letter, so it matches whether or not the message capitalises it.
    EXPECT_NE((err.str() + log.str()).find("he user name \""), std::string::npos)
        << err.str() << log.str();
  }
}

// The script's exit status comes back as the outcome's exit status, 3 here and 0 when no exitN
// word is given.
TEST_F(SSHCommand, TheProgramsStatusIsTheScriptsExitStatus) {
  run("ssh 192.0.2.55 exit3");
  EXPECT_EQ(outcome.exitStatus(), 3);
  run("ssh 192.0.2.55");
  EXPECT_EQ(outcome.exitStatus(), 0);
  // A program path with no file behind it leaves no status, and ssh() turns that into Failed.
  context.settings.SSHProgram = home.path() + "/missing";
  run("ssh 192.0.2.55");
  EXPECT_EQ(outcome, Outcome::Failed());
}

TEST_F(SSHCommand, AServerThatCannotBeHadRunsNothing) {
  // Points the environment at a loopback port the test API does not serve, so the server record
  // cannot be fetched.
  context.config.Environments["test"].URL = "http://127.0.0.1:1";
  run("ssh web1");
  EXPECT_EQ(outcome, Outcome::NotFound());
  EXPECT_NE(log.str().find("\033[33mUNAVAILABLE: \033[0mThe server does not exist in cache.\n"),
            std::string::npos)
      << log.str();
  // The unavailable-server message is logged, and the program is never run.
  EXPECT_EQ(sshArgs(), "");

  // The server list still knows its address.
  cache::ServerListStore::Entry listed;
  listed.ID = "20001";
  listed.Name = "web1";
  listed.PrimaryIP = "198.51.100.5";
  ASSERT_TRUE(cache->servers().Add("test", {listed}).empty());
  // Once the cached server list has web1's address, the same line connects as corvane without the
  // API.
  run("ssh web1");
  EXPECT_EQ(outcome, Outcome::Exited(0));
  EXPECT_EQ(sshArgs(), "corvane@198.51.100.5\n");
}

TEST_F(SSHCommand, CompletionOffersTheWordsAfterTheHost) {
  cache::ServerListStore::Entry listed;
  listed.ID = "20001";
  listed.Name = "web1";
  ASSERT_TRUE(cache->servers().Add("test", {listed}).empty());
  shell::CompletionItem root = handler.Completer();
  // After a host, the literal words of the ssh routes are offered. After user, the fixed list from
  // users() comes back in its own order.
  EXPECT_EQ(shell::complete(root, "ssh web1 "),
            (std::vector<std::string>{"known-hosts", "root", "user"}));
  EXPECT_EQ(shell::complete(root, "ssh web1 user "),
            (std::vector<std::string>{"root", "corvane", "admin"}));
}

TEST_F(SSHCommand, HelpPage) {
  // `ssh` alone takes the help route, which prints the Description and ends as Done.
  EXPECT_NE(run("ssh").find("SSH To Hostname / Server Name / IP Address"), std::string::npos);
  EXPECT_EQ(outcome, Outcome::Done());
}

}  // namespace
}  // namespace cvn::commands
