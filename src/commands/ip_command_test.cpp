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

constexpr const char* kGetInfo = "/Admin/1.0/ip/get_info.json";
constexpr const char* kInfo = "/Admin/1.0/ip/info.json";
constexpr const char* kAddNote = "/Admin/1.0/ip/add_note.json";
constexpr const char* kGetVlan = "/Admin/1.0/ip/get_vlan.json";
constexpr const char* kListVlans = "/Admin/1.0/ip/list_vlans.json";
constexpr const char* kGetNetwork = "/Admin/1.0/ip/get_network.json";

std::string errorLine(const std::string& title, const std::string& text) {
  return "\033[31m> \033[0mERROR[" + title + "]:\033[0m " + text + "\n";
}

class IPCommand : public testing::CommandTest {
 protected:
  void SetUp() override {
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
    api.server.reply(
        kListVlans,
        R"({"msg":"Success","status":true,"return":{"data":[{"vlan_id":"100","code":"AKL-PUB-1"},{"vlan_id":"2","code":"MGMT"}]}})");
    api.server.reply(
        kGetNetwork,
        envelope({{{"network_addr", "203.0.113.5"}, {"prefix", "32"}, {"date_allocated", ""}}}));
    api.server.on(kGetServerPath, [](const httplib::Request& req, httplib::Response& res) {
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
  };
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
      // The empty line after the hypervisors goes to standard output.
      {"ip vlan 100", false, "\n", "Showing VLAN:", {kGetVlan}},
      {"ip vlan AKL-PUB-1", true, R"({"id":"","vlan_id":"100",)", "", {kGetVlan}},
      {"ip vlan 100 network", false, "Show details about a Network in a VLAN", "", {}},
      {"ip vlan 100 network 203.0.113.0/24", true, "Unallocated", "", {kGetVlan, kGetNetwork}},
      // The form the help record shows matches no pattern.
      {"ip vlan 100 network 203.0.113.0/24 show", false, "", "", {}},
      {"ip lookup 192.0.2.11 server now", false, "", "", {}},
  };
  for (const Case& c : cases) {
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
  }
}

TEST_F(IPCommand, FailuresAreReportedUnderTheirTitles) {
  serve();
  api.server.reply(kAddNote, R"({"msg":"A note text is required","status":false})", 400);
  struct Case {
    std::string line;
    std::string log;
  };
  const std::vector<Case> cases = {
      {"ip lookup 8.8.8.8",
       errorLine("IP Address not found", "IP address not found in the database.")},
      {"ip lookup no-such-host.invalid",
       errorLine("IP Address not found", "Unable to resolve ip address.")},
      {"ip lookup 192.0.2.99 server", errorLine("Server not found", "IP Address is not in use.")},
      {"ip info 192.0.2.11 add-note", errorLine("No note provided", "no note provided")},
      {"ip info 192.0.2.11 add-note x",
       errorLine("Unable to add Note", "A note text is required.")},
      {"ip vlan 4095", errorLine("VLAN not found", "Not found.")},
      {"ip vlan 4095 network 203.0.113.0/24", errorLine("VLAN not found", "Not found.")},
  };
  for (const Case& c : cases) {
    log.clear();
    run(c.line);
    EXPECT_NE(log.str().find(c.log), std::string::npos) << c.line << ": " << log.str();
  }
}

TEST_F(IPCommand, InfoGoesOnWithAnEmptyAddressWhenTheNameDoesNotResolve) {
  serve();
  (void)run("ip info no-such-host.invalid");
  EXPECT_NE(log.str().find("Lookup of 'no-such-host.invalid' failed"), std::string::npos)
      << log.str();
  ASSERT_EQ(api.server.requests().size(), 1u);
  EXPECT_EQ(api.server.requests()[0], "/Admin/1.0/ip/info.json?ip_addr=&apikey=KEY");
}

TEST_F(IPCommand, CompletionEchoesAddressesAndOffersVlansAndNetworks) {
  serve();
  shell::CompletionItem root =
      shell::staticItem("", {handler.Commands.at("ip")->Completer(handler)});
  using Words = std::vector<std::string>;
  EXPECT_EQ(shell::complete(root, "ip "), (Words{"info", "lookup", "vlan"}));
  EXPECT_EQ(shell::complete(root, "ip info 192.0.2.1"), (Words{"192.0.2.1"}));
  EXPECT_EQ(shell::complete(root, "ip info 192.0.2.11 "), (Words{"add-note"}));
  EXPECT_EQ(shell::complete(root, "ip lookup 192.0.2.11 "), (Words{"server"}));
  EXPECT_EQ(shell::complete(root, "ip vlan "), (Words{"100", "AKL-PUB-1", "2", "MGMT"}));
  EXPECT_EQ(shell::complete(root, "ip vlan M"), (Words{"MGMT"}));
  EXPECT_EQ(shell::complete(root, "ip vlan 100 "), (Words{"network"}));
  EXPECT_EQ(shell::complete(root, "ip vlan 100 network "), (Words{"203.0.113.0/24"}));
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
  EXPECT_EQ(network.CommandParams, "");
  EXPECT_EQ(network.Commands[0].LongDescription,
            "Show details about a Network in a VLAN.\n\nThe vlan parameter can be an ID or Code.");
}

}  // namespace
}  // namespace cvn::commands
