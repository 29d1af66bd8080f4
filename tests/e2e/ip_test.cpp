// The ip command of the real binary against the sandbox, in script mode.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "e2e/harness.h"

namespace cvn::e2e {
namespace {

// Each test gets its own sandbox and private home. The constructor body runs after both members
// are built, so the sandbox's URL and key are already known when the default configuration is
// written.
class IPScript : public ::testing::Test {
 protected:
  IPScript() { home.writeDefaultConfig(sandbox.url(), Sandbox::kKey); }

  // SCRIPT=1 puts the console in script mode, where each result is printed as JSON on standard
  // output.
  ScriptResult script(const std::vector<std::string>& args) {
    return runScript(home.path(), args, {{"SCRIPT", "1"}});
  }
  // Without SCRIPT=1 the coloured views go to standard error.
  ScriptResult coloured(const std::vector<std::string>& args) {
    return runScript(home.path(), args);
  }

  Sandbox sandbox;
  TempHome home;
};

// Requires exactly one line: the output is not empty and its only newline is the last byte. On
// empty output, find gives npos, which equals size() - 1 after wrapping, so only the first check
// catches that case. Parsing with exceptions off turns bad JSON into a discarded value, which the
// callers' is_object or is_array assertions then reject.
nlohmann::json parseLine(const std::string& out) {
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
  return nlohmann::json::parse(out, nullptr, false);
}

TEST_F(IPScript, LookupIsOneJsonLineWithTheSingleKeyIPAddress) {
  ScriptResult r = script({"ip", "lookup", "203.0.113.10"});
  EXPECT_EQ(r.status, 0);
  auto json = parseLine(r.out);
  ASSERT_TRUE(json.is_object()) << r.out;
  ASSERT_EQ(json.size(), 1u) << r.out;
  const auto& address = json["IPAddress"];
  EXPECT_EQ(address.value("ip_addr", ""), "203.0.113.10");
  EXPECT_EQ(address.value("rdns", ""), "web1.acme.co.nz");
  EXPECT_EQ(address["servers"][0].value("name", ""), "web1.acme.co.nz");
  EXPECT_EQ(address["vlan"].value("code", ""), "AKL-PUB-1");
  EXPECT_EQ(r.err, "");
}

TEST_F(IPScript, LookupViewOnTheConsoleLog) {
  ScriptResult r = coloured({"ip", "lookup", "203.0.113.0/24"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("\033[33mLooking up IP: \033[0m203.0.113.0\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\033[32mNetwork Details:\033[0m"), std::string::npos) << r.err;
}

TEST_F(IPScript, ServerOfAnAddress) {
  ScriptResult r = script({"ip", "lookup", "203.0.113.10", "server"});
  auto json = parseLine(r.out);
  ASSERT_TRUE(json.is_object()) << r.out;
  EXPECT_EQ(json.value("name", ""), "web1.acme.co.nz");
}

TEST_F(IPScript, AddressMarkedUsedWithoutServerIsReported) {
  // Run without SCRIPT=1 so the error text is coloured. An address in use with no server must put
  // no JSON object on standard output.
  ScriptResult r = coloured({"ip", "lookup", "203.0.113.74", "server"});
  EXPECT_EQ(r.out.find('{'), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("ERROR[Server not found]:\033[0m IP Address is in use but lists no server."),
            std::string::npos)
      << r.err;
}

TEST_F(IPScript, UnknownAddressPrintsNothingOnStandardOutput) {
  ScriptResult r = script({"ip", "lookup", "8.8.8.8"});
  EXPECT_EQ(r.status, 1);  // the lookup failed
  EXPECT_EQ(r.out, "");
}

TEST_F(IPScript, InfoWithNotesAndAnAddedNote) {
  // The words after add-note, the empty one included, are joined with single spaces. So "moved",
  // "", "to" becomes "moved  to", with two spaces.
  ScriptResult r =
      script({"ip", "info", "203.0.113.71", "add-note", "moved", "", "to", "rack", "4"});
  auto json = parseLine(r.out);
  ASSERT_TRUE(json.is_object()) << r.out;
  ASSERT_EQ(json["notes"].size(), 2u) << r.out;
  EXPECT_EQ(json["notes"][1].value("note", ""), "moved  to rack 4");
  EXPECT_EQ(json["mycvn_data"].value("vlan_id", ""), "100");
}

// An argument with spaces stays one word on the way in; the note is free text and is stored
// with the spaces typed.
TEST_F(IPScript, NoteQuotedAsOneArgumentKeepsItsSpaces) {
  ScriptResult r = script({"ip", "info", "203.0.113.71", "add-note", "quoted note"});
  EXPECT_EQ(r.status, 0);
  auto json = parseLine(r.out);
  ASSERT_TRUE(json.is_object()) << r.out;
  ASSERT_FALSE(json["notes"].empty()) << r.out;
  EXPECT_EQ(json["notes"].back().value("note", ""), "quoted note");
}

// Both the VLAN list and a single VLAN come back as one JSON line, an array for the list and an
// object for one VLAN.
TEST_F(IPScript, VlanListAndVlanAreJson) {
  ScriptResult list = script({"ip", "vlan"});
  EXPECT_EQ(list.status, 0);
  auto entries = parseLine(list.out);
  ASSERT_TRUE(entries.is_array()) << list.out;
  std::vector<std::string> codes;
  for (const auto& entry : entries) codes.push_back(entry.value("code", ""));
  EXPECT_NE(std::find(codes.begin(), codes.end(), "AKL-PUB-1"), codes.end()) << list.out;
  ScriptResult vlan = script({"ip", "vlan", "WLG-PUB-1"});
  auto json = parseLine(vlan.out);
  ASSERT_TRUE(json.is_object()) << vlan.out;
  std::vector<std::string> ids;
  // The hypervisor keys are strings, so they are sorted by string order, and "9001" must come last
  // in that order.
  for (auto it = json["hypervisors"].begin(); it != json["hypervisors"].end(); ++it)
    ids.push_back(it.key());
  ASSERT_FALSE(ids.empty());
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << vlan.out;
  EXPECT_EQ(ids.back(), "9001");
}

TEST_F(IPScript, NetworkViewPrintsInScriptModeToo) {
  // The network view prints coloured text on standard output even in script mode, so its escape
  // codes are part of the expected text.
  ScriptResult r = script({"ip", "vlan", "100", "network", "203.0.113.0/24"});
  EXPECT_NE(r.out.find("Showing Network: \033[0m203.0.113.0/24\033[90m vlan: 100"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Unallocated"), std::string::npos);
  EXPECT_NE(r.out.find("Allocated\033[0m - \033[90m2025-10-01 10:00:00"), std::string::npos);
  EXPECT_NE(r.out.find("In-use"), std::string::npos);
  EXPECT_EQ(r.status, 0);
  // An address without a prefix length is invalid input and exits with 2. A well-formed network
  // the VLAN lacks is not found and exits with 1.
  ScriptResult bad = script({"ip", "vlan", "100", "network", "203.0.113.0"});
  EXPECT_EQ(bad.out, "Network address is invalid.\n");
  EXPECT_EQ(bad.status, 2);
  ScriptResult unknown = script({"ip", "vlan", "100", "network", "10.9.9.0/24"});
  EXPECT_EQ(unknown.out, "Network Not Found\n");
  EXPECT_EQ(unknown.status, 1);
  // An unknown VLAN prints nothing to standard output and exits with 1.
  ScriptResult noVlan = script({"ip", "vlan", "4095"});
  EXPECT_EQ(noVlan.out, "");
  EXPECT_EQ(noVlan.status, 1);
}

}  // namespace
}  // namespace cvn::e2e
