#include "commands/srs_command.h"

#include <gtest/gtest.h>

#include "commands/test_fixture.h"

namespace cvn::commands {
namespace {

constexpr const char* kWhois = "/1.1/srs/whois.json";
constexpr const char* kDomains = "/Admin/1.0/domain/list_domains.json";

class SRSCommand : public testing::CommandTest {
 protected:
  void SetUp() override {
    install<SRSHandler>();
    api.server.reply(kWhois, R"({"status":true,"return":{"DomainName":"example.nz",
        "Status":"Active","BilledUntil":"2099-01-01 00:00:00"}})");
    api.server.reply(kDomains, R"({"status":true,"return":{"data":[
        {"domain_id":"3001","client_id":"42","domain":"example.nz","client_name":"Example"},
        {"domain_id":"3002","client_id":"43","domain":"example.nz.test"}]}})");
  }
};

TEST_F(SRSCommand, WhoisLinesShowTheDomain) {
  for (const char* line : {"srs example.nz", "srs example.nz whois"}) {
    log.clear();
    EXPECT_EQ(run(line), "") << line;
    EXPECT_EQ(log.str().rfind("\033[33mWhois Details\033[0m\n", 0), 0u) << line << log.str();
    EXPECT_NE(log.str().find("example.nz\033[90m domain_id: 3001\033[0m\n"), std::string::npos)
        << line;
  }
}

TEST_F(SRSCommand, ScriptModePrintsTheJsonLine) {
  context.script = true;
  std::string line = run("srs example.nz");
  EXPECT_EQ(line.rfind(R"({"DomainID":"3001","DomainName":"example.nz","Status":"Active",)", 0), 0u)
      << line;
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST_F(SRSCommand, TheAssumedClientIsAskedFor) {
  context.clientId = "77";
  run("srs example.nz");
  ASSERT_FALSE(api.server.requests().empty());
  EXPECT_EQ(
      api.server.requests()[0].rfind("/1.1/srs/whois.json?client_id=77&domain=example.nz&", 0), 0u)
      << api.server.requests()[0];
}

TEST_F(SRSCommand, FailureIsReportedAsDomainNotFound) {
  api.server.reply(kWhois, R"({"status":false,"msg":"invalid domain name: x"})");
  EXPECT_EQ(run("srs x"), "");
  EXPECT_EQ(log.str(),
            "\033[31m> \033[0mERROR[Domain not found]:\033[0m Invalid domain name: x.\n");
}

TEST_F(SRSCommand, BareWordPrintsTheHelpPage) {
  std::string page = run("srs");
  EXPECT_NE(page.find("Commands for SRS Domains"), std::string::npos) << page;
  EXPECT_NE(page.find("  srs whois " + std::string(36, ' ') +
                      "Display the public whois information for a domain\n"),
            std::string::npos)
      << page;
  EXPECT_TRUE(api.server.requests().empty());
}

TEST_F(SRSCommand, HelpRecord) {
  shell::Help help = SRSHandler().HelpAll();
  ASSERT_EQ(help.Commands.size(), 1u);
  const shell::Help& srs = help.Commands[0];
  EXPECT_EQ(srs.Command, "srs");
  EXPECT_EQ(srs.FullCommand, "srs");
  EXPECT_EQ(srs.LongDescription, "Allows us to perform a whois on any domain in our database.");
  ASSERT_EQ(srs.Commands.size(), 1u);
  EXPECT_EQ(srs.Commands[0].FullCommand, "srs whois");
  EXPECT_EQ(srs.Commands[0].CommandParams, "srs <domain> whois");
  EXPECT_EQ(srs.Commands[0].Description, "Display the public whois information for a domain");
}

TEST_F(SRSCommand, CompletionOffersDomainsThenWhois) {
  shell::CompletionItem root = handler.Completer();
  EXPECT_EQ(shell::complete(root, "srs exa"),
            (std::vector<std::string>{"example.nz", "example.nz.test"}));
  EXPECT_EQ(shell::complete(root, "srs example.nz "), (std::vector<std::string>{"whois"}));
  api.server.clearRequests();
  EXPECT_TRUE(shell::complete(root, "srs ").empty());
  EXPECT_TRUE(api.server.requests().empty());
}

}  // namespace
}  // namespace cvn::commands
