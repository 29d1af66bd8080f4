/*
 * Tests the `ip` command against a local HTTP server with cut-down API replies. `serve` installs
 * the default handlers, and single tests override one path with `reply`. Each case sets script
 * mode and clears the log and the recorded requests. It then checks the printed standard output,
 * the console log, the request paths with their queries stripped, and the outcome. Failure tests
 * cover refusals, 500s, undecodable replies and an unreachable API. The tests also cover control
 * characters in API text, the completion of addresses, VLANs and networks, and the shape of the
 * help tree.
 */
#include "commands/ip_command.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/test_fixture.h"
#include "models/server_test_support.h"

namespace cvn::commands {
namespace {

using models::server::testing::envelope;
using models::server::testing::hypervisorRecord;
using models::server::testing::kGetServerPath;

// API paths as the recorded requests show them once `paths` strips the query.
constexpr const char* kGetInfo = "/Admin/1.0/ip/get_info.json";
constexpr const char* kInfo = "/Admin/1.0/ip/info.json";
constexpr const char* kAddNote = "/Admin/1.0/ip/add_note.json";
constexpr const char* kGetVlan = "/Admin/1.0/ip/get_vlan.json";
constexpr const char* kListVlans = "/Admin/1.0/ip/list_vlans.json";
constexpr const char* kGetNetwork = "/Admin/1.0/ip/get_network.json";

std::string errorLine(const std::string& title, const std::string& text) {
  // The exact line an error leaves in the log: marker, bracketed title, message. The message gets
  // a final period, so the API's "IP address not found in the database" is logged as "IP address
  // not found in the database.".
  return "\033[31m> \033[0mERROR[" + title + "]:\033[0m " + text + "\n";
}

class IPCommand : public testing::CommandTest {
 protected:
  void SetUp() override {
    // Enables the cache for the "test" environment before installing the handler.
    useCache({"test"});
    install<IPHandler>();
  }

  // The sandbox's answers, cut down: 192.0.2.11 is used by hv1.test, 192.0.2.99 by nobody,
  // VLAN 100 (AKL-PUB-1) has one network with one allocation; everything else is unknown.
  void serve() {
    api.server.on(kGetInfo, [](const httplib::Request& req, httplib::Response& res) {
      std::string address = req.get_param_value("ip_addr");
      if (address != "192.0.2.11" && address != "192.0.2.99") {
        res.status = 404;
        res.set_content(R"({"msg":"IP address not found in the database","status":false})",
                        "application/json");
        return;
      }
      bool used = address == "192.0.2.11";
      nlohmann::json servers = nlohmann::json::array();
      if (used) servers.push_back({{"id", "10001"}, {"name", "hv1.test"}, {"label", "HV1"}});
      res.set_content(envelope({{"ip_addr", address},
                                {"allocated", used},
                                {"used", used},
                                {"servers", servers},
                                {"vlan", {{"vlan_id", "2"}}}}),
                      "application/json");
    });
    nlohmann::json info = {{"mycvn_data", {{"status", "In Use"}}},
                           {"ipinfo_data", {{"country", "NZ"}}},
                           {"notes", nlohmann::json::array()}};
    api.server.reply(kInfo, envelope(info));
    // The lambda captures `info` by value, so each call starts from the empty note list and echoes
    // back only the note just sent.
    api.server.on(kAddNote, [info](const httplib::Request& req, httplib::Response& res) {
      nlohmann::json after = info;
      after["notes"].push_back({{"note", req.get_param_value("note")}});
      res.set_content(envelope(after), "application/json");
    });
    api.server.on(kGetVlan, [](const httplib::Request& req, httplib::Response& res) {
      std::string id = req.get_param_value("vlan_id");
      if (id != "100" && id != "AKL-PUB-1") {
        res.status = 404;
        res.set_content(R"({"msg":"VLAN not found","status":false})", "application/json");
        return;
      }
      res.set_content(
          envelope({{"vlan_id", "100"},
                    {"native_vlan", "100"},
                    {"code", "AKL-PUB-1"},
                    {"label", "Auckland Public 1"},
                    {"networks",
                     {{{"network_addr", "203.0.113.0"}, {"prefix", "24"}, {"addr_family", "4"}}}},
                    {"hypervisors", {{"10001", "hv01"}}}}),
          "application/json");
    });
    // Two VLANs. Completion offers both their IDs and codes, sorted.
    api.server.reply(
        kListVlans,
        R"({"msg":"Success","status":true,"return":{"data":[{"vlan_id":"100","code":"AKL-PUB-1"},{"vlan_id":"2","code":"MGMT"}]}})");
    // One allocation with an empty date, shown by the network view as "Unallocated".
    api.server.reply(
        kGetNetwork,
        envelope({{{"network_addr", "203.0.113.5"}, {"prefix", "32"}, {"date_allocated", ""}}}));
    api.server.on(kGetServerPath, [](const httplib::Request& req, httplib::Response& res) {
      // Only hv1.test has a record. Every other name gets the not-found reply.
      if (req.get_param_value("server") == "hv1.test") {
        res.set_content(envelope(hypervisorRecord()), "application/json");
        return;
      }
      res.status = 404;
      res.set_content(models::server::testing::notFound(), "application/json");
    });
  }

  std::vector<std::string> paths() {
    std::vector<std::string> found;
    for (const std::string& target : api.server.requests()) {
      // Cuts at the first '?'. A target with no query is kept whole, since `find` returns npos.
      found.push_back(target.substr(0, target.find('?')));
    }
    return found;
  }
};

TEST_F(IPCommand, TheElevenPatternsReachTheirActions) {
  serve();
  struct Case {
    std::string line;
    bool script;
    std::string out;  // a part of standard output; "" means it stays empty
    std::string log;  // a part of the console log; "" means it stays empty, "*" unchecked
    std::vector<std::string> requests;
    Outcome outcome = Outcome::Done();
  };
  // The help pages make no request. In interactive mode the info and lookup views print to the log
  // and leave standard output empty. In script mode the JSON goes to standard output. The note "a
  // b" keeps its double space because the remainder is taken as typed.
  const std::vector<Case> cases = {
      {"ip", false, "Commands for getting information on IP addresses / VLAN's.", "", {}},
      {"ip info", false, "Get information about an IP address from ipinfo.io.", "", {}},
      {"ip info 192.0.2.11", false, "", "Showing information for address: 192.0.2.11", {kInfo}},
      {"ip info 192.0.2.11", true, R"({"mycvn_data":{"status":"In Use",)", "", {kInfo}},
      {"ip info 192.0.2.11 add-note a  b",
       true,
       R"("notes":[{"id":"","ip_addr_bin":"",)"
       R"("note":"a  b",)",
       "",
       {kInfo, kAddNote}},
      {"ip lookup", false, "Lookup an ip address in the system.", "", {}},
      {"ip lookup 192.0.2.11", false, "", "Looking up IP: \033[0m192.0.2.11\n", {kGetInfo}},
      // The test's log is not silenced in script mode, as the console's is.
      {"ip lookup 192.0.2.11", true, R"({"IPAddress":{"ip_addr":"192.0.2.11",)", "*", {kGetInfo}},
      {"ip lookup 192.0.2.11 server",
       true,
       R"("name":"hv1.test")",
       "*",
       {kGetInfo, kGetServerPath}},
      {"ip vlan", false, "\033[33mListing VLANS\033[0m\n", "MGMT", {kListVlans}},
      {"ip vlan",
       true,
       R"([{"id":"","vlan_id":"100","client_id":"","public":"","allow_provision":"","os":"",)"
       R"("label":"","code":"AKL-PUB-1","display_order":"","client_name":""},{"id":"",)",
       "",
       {kListVlans}},
      // The empty line after the hypervisors goes to standard output.
      {"ip vlan 100", false, "\n", "Showing VLAN:", {kGetVlan}},
      {"ip vlan AKL-PUB-1", true, R"({"id":"","vlan_id":"100",)", "", {kGetVlan}},
      {"ip vlan 100 network", false, "Show details about a Network in a VLAN", "", {}},
      {"ip vlan 100 network 203.0.113.0/24", false, "Unallocated", "", {kGetVlan, kGetNetwork}},
      {"ip vlan 100 network 203.0.113.0/24", true, "Unallocated", "", {kGetVlan, kGetNetwork}},
      // The form the help record shows reaches the same view.
      {"ip vlan 100 network 203.0.113.0/24 show",
       false,
       "Unallocated",
       "",
       {kGetVlan, kGetNetwork}},
      {"ip vlan 100 network 203.0.113.0/24 show now", false, "", "", {}, Outcome::Usage()},
      {"ip lookup 192.0.2.11 server now", false, "", "", {}, Outcome::Usage()},
  };
  for (const Case& c : cases) {
    // Cleared per case, so each case's checks see only its own log and requests.
    context.script = c.script;
    log.clear();
    api.server.clearRequests();
    std::string printed = run(c.line);
    if (c.out.empty()) {
      EXPECT_EQ(printed, "") << c.line;
    } else {
      EXPECT_NE(printed.find(c.out), std::string::npos) << c.line << ": " << printed;
    }
    if (c.log.empty()) {
      EXPECT_EQ(log.str(), "") << c.line << ": " << log.str();
    } else if (c.log != "*") {
      EXPECT_NE(log.str().find(c.log), std::string::npos) << c.line << ": " << log.str();
    }
    EXPECT_EQ(paths(), c.requests) << c.line;
    EXPECT_EQ(outcome, c.outcome) << c.line;
  }
}

TEST_F(IPCommand, FailuresAreReportedUnderTheirTitles) {
  serve();
  // From here on, adding a note gets a 400 refusal with a message.
  api.server.reply(kAddNote, R"({"msg":"A note text is required","status":false})", 400);
  struct Case {
    std::string line;
    Outcome outcome;
    std::string log;  // the whole console log
    std::string out = "";
  };
  // The log is compared whole unless it is "*". The missing note ends Usage before any request.
  // The empty VLAN from the double space ends NotFound, and the malformed networks end Usage with
  // their message on standard output.
  const std::vector<Case> cases = {
      {"ip lookup 8.8.8.8", Outcome::NotFound(),
       "\033[33mLooking up IP: \033[0m8.8.8.8\n" +
           errorLine("IP Address not found", "IP address not found in the database.")},
      {"ip lookup no-such-host.invalid", Outcome::NotFound(), "*"},
      {"ip lookup 192.0.2.99 server", Outcome::NotFound(),
       "\033[33mLooking up IP: \033[0m192.0.2.99\n" +
           errorLine("Server not found", "IP Address is not in use.")},
      {"ip info 192.0.2.11 add-note", Outcome::Usage(),
       errorLine("No note provided", "no note provided")},
      {"ip info 192.0.2.11 add-note x", Outcome::Refused(),
       errorLine("Unable to add Note", "A note text is required.")},
      {"ip vlan 4095", Outcome::NotFound(), errorLine("VLAN not found", "Not found.")},
      {"ip vlan 4095 network 203.0.113.0/24", Outcome::NotFound(),
       errorLine("VLAN not found", "Not found.")},
      // No request names an empty VLAN.
      {"ip vlan  network 203.0.113.0/24", Outcome::NotFound(),
       errorLine("VLAN not found", "Not found.")},
      {"ip vlan 100 network 203.0.113.0", Outcome::Usage(), "", "Network address is invalid.\n"},
      {"ip vlan 100 network /24", Outcome::Usage(), "", "Network address is invalid.\n"},
  };
  for (const Case& c : cases) {
    log.clear();
    std::string printed = run(c.line);
    EXPECT_EQ(outcome, c.outcome) << c.line;
    if (c.log != "*") {
      EXPECT_EQ(log.str(), c.log) << c.line;
    }
    EXPECT_EQ(printed, c.out) << c.line;
  }
  // Not one request for the empty VLAN or the network that is no address/prefix.
  for (const std::string& target : api.server.requests()) {
    EXPECT_EQ(target.find("vlan_id=&"), std::string::npos) << target;
    EXPECT_EQ(target.find("network_addr=203.0.113.0&prefix=&"), std::string::npos) << target;
  }
}

TEST_F(IPCommand, NetworkThatIsNotThereIsNotFound) {
  serve();
  // A 404 for the network prints the same line and outcome in both modes.
  api.server.reply(kGetNetwork, R"({"msg":"Network not found","status":false})", 404);
  for (bool script : {false, true}) {
    context.script = script;
    EXPECT_EQ(run("ip vlan 100 network 10.0.0.0/8"), "Network Not Found\n");
    EXPECT_EQ(outcome, Outcome::NotFound());
  }
}

// Each way a request can go wrong, for each fetch: the API saying no (a refusal, also
// carried by a 500), a reply that is no envelope, and no API at all.
TEST_F(IPCommand, OutcomeOfEachFetchInEachWorld) {
  enum class World { Refusal, ServerError, Malformed, Unreachable };
  // Re-serves the defaults, then breaks the five paths the same way. Unreachable instead points
  // the environment at an address where no API answers.
  auto makeWorld = [this](World world) {
    serve();
    const std::vector<std::string> paths = {kInfo, kAddNote, kListVlans, kGetVlan, kGetNetwork};
    for (const std::string& path : paths) {
      switch (world) {
        case World::Refusal:
          api.server.reply(path, R"({"msg":"No such thing","status":false})", 404);
          break;
        case World::ServerError:
          api.server.reply(path, R"({"msg":"Simulated failure","status":false})", 500);
          break;
        case World::Malformed:
          api.server.reply(path, "<html>Bad Gateway</html>", 502);
          break;
        case World::Unreachable:
          context.config.Environments["test"].URL = "http://127.0.0.1:1";
          break;
      }
    }
  };
  struct Case {
    World world;
    std::string line;
    Outcome outcome;
    std::string log;  // a part of the console log
    std::string out = "";
  };
  // A 500 envelope with a message is a refusal like a 404, so it ends NotFound or Refused and not
  // Failed. The VLAN error always reads "Not found." whatever the API's message is.
  const std::vector<Case> cases = {
      {World::Refusal, "ip info 192.0.2.11", Outcome::NotFound(),
       errorLine("IP Address not found", "No such thing.")},
      {World::ServerError, "ip info 192.0.2.11", Outcome::NotFound(),
       errorLine("IP Address not found", "Simulated failure.")},
      {World::Malformed, "ip info 192.0.2.11", Outcome::Failed(), "ERROR[IP Address not found]:"},
      {World::Unreachable, "ip info 192.0.2.11", Outcome::Failed(), "ERROR[IP Address not found]:"},
      {World::Malformed, "ip info 192.0.2.11 add-note x", Outcome::Failed(),
       "ERROR[IP Address not found]:"},
      {World::Refusal, "ip vlan", Outcome::Refused(),
       errorLine("Unable to list VLANs", "No such thing.")},
      {World::ServerError, "ip vlan", Outcome::Refused(),
       errorLine("Unable to list VLANs", "Simulated failure.")},
      {World::Unreachable, "ip vlan", Outcome::Failed(), "ERROR[Unable to list VLANs]:"},
      {World::Refusal, "ip vlan 100", Outcome::NotFound(),
       errorLine("VLAN not found", "Not found.")},
      {World::ServerError, "ip vlan 100", Outcome::NotFound(),
       errorLine("VLAN not found", "Not found.")},
      // A reply that does not decode is, for a VLAN, one that did not find it.
      {World::Malformed, "ip vlan 100", Outcome::NotFound(),
       errorLine("VLAN not found", "Not found.")},
      {World::Unreachable, "ip vlan 100", Outcome::Failed(), "ERROR[VLAN not found]:"},
      {World::Unreachable, "ip vlan 100 network 203.0.113.0/24", Outcome::Failed(),
       "ERROR[VLAN not found]:"},
  };
  for (const Case& c : cases) {
    makeWorld(c.world);
    // Each world is run in both modes, with the same outcome and nothing on standard output.
    for (bool script : {false, true}) {
      context.script = script;
      log.clear();
      std::string printed = run(c.line);
      EXPECT_EQ(outcome, c.outcome) << c.line << " script " << script;
      EXPECT_NE(log.str().find(c.log), std::string::npos)
          << c.line << " script " << script << ": " << log.str();
      // Never an empty view or an empty record in place of the failure.
      EXPECT_EQ(printed, c.out) << c.line << " script " << script;
    }
    // The next world starts with the API answering again, past any back-off.
    context.config.Environments["test"].URL = api.server.url();
    api.clock.advance(std::chrono::hours(1));
  }
}

// An HTML 502 and a 500 envelope for the network both end NotFound with the same line, rather than
// an empty allocation view.
TEST_F(IPCommand, NetworkFetchThatFailsIsNotShownAsEmpty) {
  serve();
  api.server.reply(kGetNetwork, "<html>Bad Gateway</html>", 502);
  EXPECT_EQ(run("ip vlan 100 network 203.0.113.0/24"), "Network Not Found\n");
  EXPECT_EQ(outcome, Outcome::NotFound());
  api.server.reply(kGetNetwork, R"({"msg":"Simulated failure","status":false})", 500);
  EXPECT_EQ(run("ip vlan 100 network 203.0.113.0/24"), "Network Not Found\n");
  EXPECT_EQ(outcome, Outcome::NotFound());
}

// Both forms resolve first, so neither sends a request. The log holds the lookup failure and the
// error line.
TEST_F(IPCommand, AnAddressThatDoesNotResolveIsNotAskedFor) {
  serve();
  for (const char* line :
       {"ip info no-such-host.invalid", "ip info no-such-host.invalid add-note x"}) {
    log.clear();
    EXPECT_EQ(run(line), "") << line;
    EXPECT_EQ(outcome, Outcome::NotFound()) << line;
    EXPECT_NE(log.str().find("Lookup of 'no-such-host.invalid' failed"), std::string::npos)
        << log.str();
    EXPECT_NE(log.str().find(errorLine("IP Address not found", "Unable to resolve ip address.")),
              std::string::npos)
        << log.str();
  }
  EXPECT_TRUE(api.server.requests().empty());
}

// Script mode keeps an argument one word by turning its spaces into no-break spaces; the
// note is free text and reaches the API with plain spaces.
TEST_F(IPCommand, NoteTypedAsOneScriptArgumentKeepsItsSpaces) {
  serve();
  context.script = true;
  std::string printed =
      run("ip info 192.0.2.11 add-note quoted\u00a0note\u00a0\u00a0here and more");
  EXPECT_EQ(outcome, Outcome::Done());
  EXPECT_NE(printed.find(R"("note":"quoted note  here and more")"), std::string::npos) << printed;
  ASSERT_FALSE(api.server.requests().empty());
  // Spaces become '+' in the query, so the two no-break spaces give "++". The fixture's API key
  // comes last.
  EXPECT_EQ(api.server.requests().back(),
            "/Admin/1.0/ip/add_note.json?ip_addr=192.0.2.11&note=quoted+note++here+and+more"
            "&apikey=KEY");
}

TEST_F(IPCommand, HostileNoteAndVlanLabelAreShownSafelyAndKeptInJson) {
  serve();
  // Terminal escape sequences, a carriage return, a three-byte sequence and an embedded NUL. The
  // NUL is kept by the length-8 std::string constructor.
  const std::string hostile = std::string("\033]0;owned\007\033]52;c;ZXZpbA==\007") +
                              "\033]8;;http://evil.example/\033\\link\033]8;;\033\\\033[2J" +
                              "safe\rEVIL\xe2\x80\xae" + std::string("nul\0byte", 8);
  nlohmann::json info = {{"mycvn_data", {{"status", "In Use"}, {"vlan_label", hostile}}},
                         {"ipinfo_data", {{"city", hostile}}},
                         {"notes", {{{"note", "line one\n" + hostile}, {"created_by", hostile}}}}};
  api.server.reply(kInfo, envelope(info));
  api.server.reply(kGetVlan, envelope({{"vlan_id", "100"}, {"label", hostile}}));
  api.server.reply(kListVlans, R"({"msg":"Success","status":true,"return":{"data":[)" +
                                   nlohmann::json{{"vlan_id", "100"}, {"label", hostile}}.dump() +
                                   "]}}");
  // Returns true for any ESC that is not a colour code ("\033[" then digits or ';' then 'm'), any
  // control byte except newline and tab, DEL, or the three-byte sequence in `hostile`. For
  // example, "\033[33m" passes: the search from i+2 stops at 'm', and the loop moves on past the
  // ESC alone.
  auto hasRawControl = [](const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '\033' && text.compare(i, 2, "\033[") == 0) {
        size_t end = text.find_first_not_of("0123456789;", i + 2);
        if (end != std::string::npos && text[end] == 'm') continue;
        return true;
      }
      if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) return true;
    }
    return text.find("\xe2\x80\xae") != std::string::npos;
  };
  for (const char* line : {"ip info 192.0.2.11", "ip vlan 100", "ip vlan"}) {
    context.script = false;
    log.clear();
    std::string printed = run(line);
    EXPECT_EQ(outcome, Outcome::Done()) << line;
    EXPECT_FALSE(hasRawControl(log.str() + printed)) << line << ": " << log.str();
    // In text mode the escapes are shown in caret form, such as "^[]0;owned^G", instead of being
    // written raw.
    EXPECT_NE(log.str().find("^[]0;owned^G"), std::string::npos) << line << ": " << log.str();

    context.script = true;
    printed = run(line);
    EXPECT_EQ(outcome, Outcome::Done()) << line;
    // In script mode no ESC byte is printed at all, while the JSON still holds the string as
    // `nlohmann::json::dump` escapes it.
    EXPECT_EQ(printed.find('\033'), std::string::npos) << line << ": " << printed;
    EXPECT_NE(printed.find(nlohmann::json(hostile).dump()), std::string::npos)
        << line << ": " << printed;
  }
  context.script = true;
  auto parsed = nlohmann::json::parse(run("ip info 192.0.2.11"));
  // Parsing the JSON gives back the stored note byte for byte, control characters included.
  EXPECT_EQ(parsed["notes"][0]["note"], "line one\n" + hostile);
}

TEST_F(IPCommand, CompletionEchoesAddressesAndOffersVlansAndNetworks) {
  serve();
  // Wraps only the ip command's completer under an unnamed root, so lines are completed from "ip".
  shell::CompletionItem root =
      shell::staticItem("", {handler.Commands.at("ip")->Completer(handler)});
  using Words = std::vector<std::string>;
  EXPECT_EQ(shell::complete(root, "ip "), (Words{"info", "lookup", "vlan"}));
  // Nothing typed yet: no empty word, which would only add a second space.
  EXPECT_EQ(shell::complete(root, "ip info "), Words{});
  EXPECT_EQ(shell::complete(root, "ip lookup "), Words{});
  EXPECT_EQ(shell::complete(root, "ip info 192.0.2.1"), (Words{"192.0.2.1"}));
  EXPECT_EQ(shell::complete(root, "ip info 192.0.2.11 "), (Words{"add-note"}));
  EXPECT_EQ(shell::complete(root, "ip lookup 192.0.2.11 "), (Words{"server"}));
  // IDs and codes are merged and sorted: "100", "AKL-PUB-1", "2", "MGMT".
  EXPECT_EQ(shell::complete(root, "ip vlan "), (Words{"100", "AKL-PUB-1", "2", "MGMT"}));
  EXPECT_EQ(shell::complete(root, "ip vlan M"), (Words{"MGMT"}));
  EXPECT_EQ(shell::complete(root, "ip vlan 100 "), (Words{"network"}));
  EXPECT_EQ(shell::complete(root, "ip vlan 100 network "), (Words{"203.0.113.0/24"}));
  EXPECT_EQ(shell::complete(root, "ip vlan 100 network 203.0.113.0/24 "), (Words{"show"}));
  // Each list was fetched once.
  size_t vlanLists = 0;
  size_t vlanRecords = 0;
  for (const std::string& p : paths()) {
    vlanLists += p == kListVlans;
    vlanRecords += p == kGetVlan;
  }
  EXPECT_EQ(vlanLists, 1u);
  EXPECT_EQ(vlanRecords, 1u);
}

TEST_F(IPCommand, HelpRecordTree) {
  shell::Help help = IPHandler().HelpAll();
  ASSERT_EQ(help.Commands.size(), 1u);
  const shell::Help& ip = help.Commands[0];
  EXPECT_EQ(ip.Command, "ip");
  ASSERT_EQ(ip.Commands.size(), 3u);
  EXPECT_EQ(ip.Commands[0].CommandParams, "ip info <ip|hostname>");
  EXPECT_EQ(ip.Commands[0].Commands[0].CommandParams,
            "ip info <ip|hostname> add-note <the note text>");
  EXPECT_EQ(ip.Commands[1].Commands[0].FullCommand, "ip lookup server");
  const shell::Help& network = ip.Commands[2].Commands[0];
  EXPECT_EQ(network.FullCommand, "ip vlan network");
  // The network entry has no usage of its own, which is why its help page lists only "show".
  EXPECT_EQ(network.CommandParams, "");
  EXPECT_EQ(network.Commands[0].LongDescription,
            "Show details about a Network in a VLAN.\n\nThe vlan parameter can be an ID or Code.");
}

}  // namespace
}  // namespace cvn::commands
