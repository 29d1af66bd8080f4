// The server command of the real binary against the sandbox, in script mode.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/harness.h"
#include "output/colours.h"

namespace cvn::e2e {
namespace {

// Every test gets its own sandbox and home. The constructor body runs after both members exist, so
// the configuration can name the sandbox's address.
class ServerScript : public ::testing::Test {
 protected:
  ServerScript() { home.writeDefaultConfig(sandbox.url(), Sandbox::kKey); }

  ScriptResult script(const std::vector<std::string>& args) {
    // SCRIPT=1 gives the script-mode output, which the tests compare exactly.
    return runScript(home.path(), args, {{"SCRIPT", "1"}});
  }

  Sandbox sandbox;
  TempHome home;
};

TEST_F(ServerScript, PrimaryAddressAloneForScripts) {
  ScriptResult r = script({"server", "cldcon1.acme.co.nz", "ip"});
  EXPECT_EQ(r.status, 0);
  // Only the primary address is printed, followed by a single newline.
  EXPECT_EQ(r.out, "203.0.113.20\n");
}

TEST_F(ServerScript, DetailViewIsOneJsonLine) {
  ScriptResult r = script({"server", "cldcon1.acme.co.nz"});
  EXPECT_EQ(r.status, 0);
  ASSERT_FALSE(r.out.empty());
  // The first newline must be the last character, as in {...}\n, so the view is exactly one line.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
  auto json = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << r.out;
  // value returns "" when the key is missing, so a missing name fails the comparison instead of
  // throwing.
  EXPECT_EQ(json.value("name", ""), "cldcon1.acme.co.nz") << r.out;
}

TEST_F(ServerScript, UnknownServerPrintsNothingOnStandardOutput) {
  ScriptResult r = script({"server", "nosuch.example", "ip"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
}

TEST_F(ServerScript, WhatCannotBeFoundExitsWithOne) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"server", "nosuch.example"}, ""},
      {{"server", "cldcon1.acme.co.nz", "containers", "name", "nope"}, "{"},
      {{"server", "cldcon1.acme.co.nz", "containers", "name", "nope", "dockerfile"}, "\n"},
  };
  for (const auto& c : cases) {
    ScriptResult r = script(c.args);
    EXPECT_EQ(r.status, 1) << c.args.back() << ": " << r.err;
    // Only a prefix of the output as long as c.out is compared. "" accepts any output, "{"
    // requires output starting with an object, and "\n" requires output starting with a newline.
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.args.back();
  }
}

TEST_F(ServerScript, TheApiDownAndNothingCachedExitsWithOne) {
  // Rewrites the configuration to a port where nothing listens. The home is fresh, so nothing is
  // cached. In this state ip prints a lone newline, while the other actions print nothing.
  home.writeDefaultConfig("http://127.0.0.1:9", Sandbox::kKey);
  for (const char* action : {"show", "children", "containers", "ip"}) {
    ScriptResult r = script({"server", "web1.acme.co.nz", action});
    EXPECT_EQ(r.status, 1) << action;
    EXPECT_EQ(r.out, std::string(action) == "ip" ? "\n" : "") << action;
  }
}

TEST_F(ServerScript, ChildrenOfAHypervisorAfterPriming) {
  // Script mode does not prime: a refresh fills the server list the children come from.
  ASSERT_EQ(script({"cache", "refresh"}).status, 0);
  ScriptResult r = script({"server", "hv04.akl.corvane.net", "children"});
  auto json = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(json.is_array()) << r.out;
  // 12 is the number of children the sandbox fixtures place under this hypervisor.
  EXPECT_EQ(json.size(), 12u) << r.out;
}

// The power and rescue actions at the prompt, answered and followed to the end.
class ServerPrompt : public ::testing::Test {
 protected:
  ServerPrompt() { home.writeDefaultConfig(sandbox.url(), Sandbox::kKey); }

  Sandbox sandbox;
  TempHome home;
  // The prompt is a white ">" followed by a reset and a space. Seeing it means the console is
  // waiting for a line.
  const std::string prompt = output::colours::White + ">" + output::colours::Reset + " ";
};

TEST_F(ServerPrompt, RebootAnsweredYesIsFollowedToCompleted) {
  Pty pty(home.path(), {{"CVN_JOB_POLL_MS", "20"}});
  ASSERT_TRUE(pty.waitFor(prompt, 15s)) << pty.output();
  // Marking before sending limits sinceMark to this command, so Running must appear in the output
  // after the reboot was asked for.
  pty.mark();
  pty.send("server web1.acme.co.nz reboot\r");
  ASSERT_TRUE(pty.waitFor("Are you sure you want to reboot server 'web1.acme.co.nz'"))
      << pty.sinceMark();
  pty.send("y\r");
  EXPECT_TRUE(pty.waitFor("Completed")) << pty.sinceMark();
  EXPECT_NE(pty.sinceMark().find("Running"), std::string::npos) << pty.sinceMark();
  pty.send("quit\r");
  EXPECT_EQ(pty.waitExit(), 0);
}

TEST_F(ServerPrompt, RebootAnsweredNoChangesNothing) {
  Pty pty(home.path(), {{"CVN_JOB_POLL_MS", "20"}});
  ASSERT_TRUE(pty.waitFor(prompt, 15s)) << pty.output();
  pty.send("server web1.acme.co.nz reboot\r");
  ASSERT_TRUE(pty.waitFor("reboot server 'web1.acme.co.nz'")) << pty.output();
  // The mark comes after the question, so the check for Rebooting covers only what follows the
  // answer no. That check runs after exit, once all output has been read.
  pty.mark();
  pty.send("n\r");
  ASSERT_TRUE(pty.waitFor(prompt)) << pty.sinceMark();
  pty.send("quit\r");
  EXPECT_EQ(pty.waitExit(), 0);
  EXPECT_EQ(pty.sinceMark().find("Rebooting"), std::string::npos) << pty.sinceMark();
}

// Images of the default registry show their name and tag; a label completes to a word the
// command takes, spaces and all.
TEST_F(ServerPrompt, ContainerListAndLabelCompletion) {
  Pty pty(home.path(), {});
  ASSERT_TRUE(pty.waitFor(prompt, 15s)) << pty.output();
  pty.mark();
  pty.send("server cldcon1.acme.co.nz containers\r");
  ASSERT_TRUE(pty.waitFor("mailhog:latest")) << pty.sinceMark();
  EXPECT_NE(pty.sinceMark().find("traefik:v2.10"), std::string::npos) << pty.sinceMark();
  // Fails if any entry shows an empty grey parenthesis after its colon.
  EXPECT_EQ(pty.sinceMark().find(": \033[90m()"), std::string::npos) << pty.sinceMark();
  ASSERT_TRUE(pty.waitFor(prompt)) << pty.sinceMark();

  pty.mark();
  // Each tab asks for completion: "Acme" then tab, "M" then tab completes to the label Acme Mail,
  // space included, before Enter runs the command.
  pty.send("server cldcon1.acme.co.nz containers label Acme\tM\t\r");
  ASSERT_TRUE(pty.waitFor("Container: \033[0mAcme Mail")) << pty.sinceMark();
  EXPECT_EQ(pty.sinceMark().find("Container not found"), std::string::npos) << pty.sinceMark();
  pty.send("quit\r");
  EXPECT_EQ(pty.waitExit(), 0);
}

// The API has nothing to do for a server already in the state asked for, and says so.
TEST_F(ServerPrompt, NothingToDoIsSaid) {
  Pty pty(home.path(), {{"CVN_JOB_POLL_MS", "20"}});
  ASSERT_TRUE(pty.waitFor(prompt, 15s)) << pty.output();
  pty.mark();
  pty.send("server web1.acme.co.nz boot\r");
  ASSERT_TRUE(pty.waitFor("Are you sure you want to boot server 'web1.acme.co.nz'"))
      << pty.sinceMark();
  pty.send("y\r");
  // The sandbox's web1 is already on, so the API reports nothing to do, and the console must pass
  // that message on.
  EXPECT_TRUE(pty.waitFor("Server is already powered on")) << pty.sinceMark();
  pty.send("quit\r");
  EXPECT_EQ(pty.waitExit(), 0);
}

TEST_F(ServerPrompt, RescuePasswordIsKeptForTheSession) {
  Pty pty(home.path(), {{"CVN_JOB_POLL_MS", "20"}});
  ASSERT_TRUE(pty.waitFor(prompt, 15s)) << pty.output();
  pty.send("server web1.acme.co.nz rescue enable\r");
  ASSERT_TRUE(
      pty.waitFor("Are you sure you want to enable rescue mode for server 'web1.acme.co.nz'"))
      << pty.output();
  pty.send("y\r");
  ASSERT_TRUE(pty.waitFor("Completed")) << pty.output();
  pty.mark();
  pty.send("server web1.acme.co.nz rescue password\r");
  const std::string line = "The temporary rescue password for server web1.acme.co.nz is: ";
  ASSERT_TRUE(pty.waitFor(line)) << pty.sinceMark();
  std::string after = pty.sinceMark().substr(pty.sinceMark().find(line) + line.size());
  // The password must run at least eight characters before the end of its line.
  EXPECT_GE(after.find_first_of("\r\n"), 8u) << after;

  // Not confirmed: the password stays.
  pty.mark();
  pty.send("server web1.acme.co.nz rescue disable\r");
  ASSERT_TRUE(pty.waitFor("disable rescue mode for server 'web1.acme.co.nz'")) << pty.sinceMark();
  // Declining the disable keeps rescue mode on, so the password is still shown next.
  pty.send("n\r");
  ASSERT_TRUE(pty.waitFor(prompt)) << pty.sinceMark();
  pty.mark();
  pty.send("server web1.acme.co.nz rescue password\r");
  ASSERT_TRUE(pty.waitFor(line)) << pty.sinceMark();

  pty.mark();
  pty.send("server web1.acme.co.nz rescue disable\r");
  ASSERT_TRUE(pty.waitFor("disable rescue mode for server 'web1.acme.co.nz'")) << pty.sinceMark();
  pty.send("y\r");
  ASSERT_TRUE(pty.waitFor("Completed")) << pty.sinceMark();
  pty.mark();
  pty.send("server web1.acme.co.nz rescue password\r");
  // Waiting for the prompt ensures the command has finished before checking that no password line
  // was printed once rescue mode was disabled.
  ASSERT_TRUE(pty.waitFor(prompt)) << pty.sinceMark();
  EXPECT_EQ(pty.sinceMark().find(line), std::string::npos) << pty.sinceMark();
  pty.send("quit\r");
  EXPECT_EQ(pty.waitExit(), 0);
}

}  // namespace
}  // namespace cvn::e2e
