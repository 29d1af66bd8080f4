#include "commands/dns_command.h"

#include <gtest/gtest.h>

#include "commands/test_fixture.h"

namespace cvn::commands {
namespace {

constexpr const char* kZones = "/Admin/1.0/dns/list_zones.json";
constexpr const char* kRecords = "/1.1/dns/list_records.json";

class DNSCommand : public testing::CommandTest {
 protected:
  void SetUp() override {
    install<DNSHandler>();
    api.server.reply(kZones, R"({"status":true,"return":{"data":[
        {"name":"example.nz","account":"42","client_name":"Example","is_corvane_registrar":true},
        {"name":"example.nz.test","account":"43","client_name":"Other"}]}})");
    api.server.reply(kRecords, R"({"status":true,"return":[
        {"id":"1","name":"@","type":"A","content":"203.0.113.1","prio":"0"}]})");
  }
};

TEST_F(DNSCommand, ZoneLinesShowTheZone) {
  for (const char* line : {"dns example.nz", "dns example.nz show"}) {
    log.clear();
    std::string shown = run(line);
    EXPECT_EQ(shown.rfind("\033[33mDNS Zone: \033[0mexample.nz\033[0m\n", 0), 0u) << line;
    EXPECT_NE(shown.find("203.0.113.1\n"), std::string::npos) << line;
    EXPECT_EQ(log.str(), "") << line;
  }
}

TEST_F(DNSCommand, ScriptModePrintsTheJsonLine) {
  context.script = true;
  EXPECT_EQ(run("dns example.nz"),
            R"({"DomainName":"example.nz","ClientName":"Example","ClientID":"42",)"
            R"("IsRegistrar":true,"Records":[{"id":"1","name":"@","type":"A",)"
            R"("content":"203.0.113.1","ttl":"","prio":"0","change_date":"","state":""}]})"
            "\n");
}

TEST_F(DNSCommand, UnknownZoneIsOneLogLine) {
  for (const char* line : {"dns www.example.nz", "dns example.nz.", "dns other.nz show"}) {
    log.clear();
    EXPECT_EQ(run(line), "") << line;
    EXPECT_EQ(log.str(), "DNS Zone not found\n") << line;
  }
  api.server.reply(kRecords, R"({"status":false,"msg":"Domain not found"})");
  log.clear();
  EXPECT_EQ(run("dns example.nz"), "");
  EXPECT_EQ(log.str(), "DNS Zone not found\n");
}

TEST_F(DNSCommand, BareWordPrintsTheHelpPage) {
  std::string page = run("dns");
  EXPECT_NE(page.find("DNS related commands"), std::string::npos) << page;
  EXPECT_NE(
      page.find("  dns show " + std::string(37, ' ') + "*Display the DNS Zone for a domain\n"),
      std::string::npos)
      << page;
  EXPECT_NE(page.find("You can assume\n the client to see zones from specific accounts.\n"),
            std::string::npos)
      << page;
  EXPECT_TRUE(api.server.requests().empty());
}

TEST_F(DNSCommand, HelpRecord) {
  shell::Help help = DNSHandler().HelpAll();
  ASSERT_EQ(help.Commands.size(), 1u);
  const shell::Help& dns = help.Commands[0];
  EXPECT_EQ(dns.Command, "dns");
  EXPECT_EQ(dns.Description, "DNS related commands");
  ASSERT_EQ(dns.Commands.size(), 1u);
  EXPECT_EQ(dns.Commands[0].Command, "show");
  EXPECT_EQ(dns.Commands[0].FullCommand, "dns show");
  EXPECT_EQ(dns.Commands[0].CommandParams, "dns <domain> show");
  EXPECT_EQ(dns.Commands[0].Description, "*Display the DNS Zone for a domain");
}

TEST_F(DNSCommand, CompletionOffersZonesThenShow) {
  shell::CompletionItem root = handler.Completer();
  EXPECT_EQ(shell::complete(root, "dns exa"),
            (std::vector<std::string>{"example.nz", "example.nz.test"}));
  EXPECT_EQ(shell::complete(root, "dns example.nz "), (std::vector<std::string>{"show"}));
  // Nothing typed yet: the API is not asked.
  api.server.clearRequests();
  EXPECT_TRUE(shell::complete(root, "dns ").empty());
  EXPECT_TRUE(api.server.requests().empty());
}

}  // namespace
}  // namespace cvn::commands
