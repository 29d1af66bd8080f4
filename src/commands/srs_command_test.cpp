/*
 * Drives the srs command through the fixture's fake API server, which answers the whois and
 * domain-list paths with canned JSON. The tests cover the text view in the console log, the JSON
 * line in script mode, the client id in the request, and failures becoming NotFound. A table
 * checks outcomes and output prefixes. Further tests cover control characters in whois data, the
 * help page and record, and completion that reads the domain list.
 */
#include "commands/srs_command.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/test_fixture.h"

namespace cvn::commands {
namespace {

// These are the request paths the fake server's replies are keyed on.
constexpr const char* kWhois = "/1.1/srs/whois.json";
constexpr const char* kDomains = "/Admin/1.0/domain/list_domains.json";

class SRSCommand : public testing::CommandTest {
 protected:
  // SetUp installs the fixture replies before each test. A test or case replaces one by replying
  // again on the same path.
  void SetUp() override {
    install<SRSHandler>();
    api.server.reply(kWhois, kFixtureWhois);
    api.server.reply(kDomains, kFixtureDomains);
  }
  // The members are initialised when the fixture is constructed, which happens before SetUp runs,
  // so SetUp can already use them.
  const std::string kFixtureWhois = R"({"status":true,"return":{"DomainName":"example.nz",
        "Status":"Active","BilledUntil":"2099-01-01 00:00:00"}})";
  // Two names start with "exa", which the completion test relies on. The view of example.nz shows
  // domain_id 3001 from this list.
  const std::string kFixtureDomains = R"({"status":true,"return":{"data":[
        {"domain_id":"3001","client_id":"42","domain":"example.nz","client_name":"Example"},
        {"domain_id":"3002","client_id":"43","domain":"example.nz.test"}]}})";
};

TEST_F(SRSCommand, WhoisLinesShowTheDomain) {
  for (const char* line : {"srs example.nz", "srs example.nz whois"}) {
    log.clear();
    // In console mode nothing goes to standard output; the view is written to the log.
    EXPECT_EQ(run(line), "") << line;
    // rfind(x, 0) == 0 checks that the log starts with x.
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
  // The JSON is exactly one line, with its only newline at the end.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST_F(SRSCommand, TheAssumedClientIsAskedFor) {
  // The assumed client id must appear as the first query parameter of the whois request.
  context.clientId = "77";
  run("srs example.nz");
  ASSERT_FALSE(api.server.requests().empty());
  EXPECT_EQ(
      api.server.requests()[0].rfind("/1.1/srs/whois.json?client_id=77&domain=example.nz&", 0), 0u)
      << api.server.requests()[0];
}

TEST_F(SRSCommand, FailureIsReportedAsDomainNotFound) {
  // A false status with a message turns into the "Domain not found" error in the log and nothing
  // on standard output.
  api.server.reply(kWhois, R"({"status":false,"msg":"invalid domain name: x"})");
  EXPECT_EQ(run("srs x"), "");
  EXPECT_EQ(outcome, Outcome::NotFound());
  EXPECT_EQ(log.str(),
            "\033[31m> \033[0mERROR[Domain not found]:\033[0m Invalid domain name: x.\n");
}

TEST_F(SRSCommand, Outcomes) {
  struct Case {
    std::string line;
    bool script;
    std::string whois;    // empty: the fixture's
    std::string domains;  // empty: the fixture's
    Outcome outcome;
    std::string out;  // the start of standard output
    std::string log;  // the start of the console log
  } cases[] = {
      {"srs example.nz", false, "", "", Outcome::Done(), "", "\033[33mWhois Details"},
      {"srs example.nz whois", true, "", "", Outcome::Done(), R"({"DomainID":"3001",)", ""},
      {"srs x", true, R"({"status":false,"msg":"invalid domain name: x"})", "", Outcome::NotFound(),
       "", "\033[31m> \033[0mERROR[Domain not found]:"},
      {"srs example.nz", false, "<html>", "", Outcome::NotFound(), "",
       "\033[31m> \033[0mERROR[Domain not found]:"},
      // The provider's list refused or failed: that failure, not a domain without a client.
      {"srs example.nz", true, "", R"({"status":false,"msg":"access denied"})", Outcome::NotFound(),
       "", "\033[31m> \033[0mERROR[Domain not found]:\033[0m access denied\n"},
      {"srs example.nz", true, "", "<html>", Outcome::NotFound(), "",
       "\033[31m> \033[0mERROR[Domain not found]:\033[0m invalid character"},
      // Not in the provider's list: still the whois, without a client.
      {"srs example.nz", true, "", R"({"status":true,"return":{"data":[]}})", Outcome::Done(),
       R"({"DomainID":"","DomainName":"example.nz",)", ""},
      {"srs example.nz whois now", false, "", "", Outcome::Usage(), "", ""},
  };
  for (const Case& c : cases) {
    // Both replies are set again for every case, so one case's override never carries into the
    // next.
    api.server.reply(kWhois, c.whois.empty() ? kFixtureWhois : c.whois);
    api.server.reply(kDomains, c.domains.empty() ? kFixtureDomains : c.domains);
    context.script = c.script;
    log.clear();
    err.clear();
    std::string printed = run(c.line);
    EXPECT_EQ(outcome, c.outcome) << c.line;
    EXPECT_EQ(printed.rfind(c.out, 0), 0u) << c.line << "\n" << printed;
    // An empty expected prefix matches anything, so for those cases the whole output must be
    // empty.
    if (c.out.empty()) {
      EXPECT_EQ(printed, "") << c.line;
    }
    EXPECT_EQ(log.str().rfind(c.log, 0), 0u) << c.line << "\n" << log.str();
    // A Usage outcome may write to standard error, so only the other outcomes must leave it empty.
    if (c.outcome != Outcome::Usage()) {
      EXPECT_EQ(err.str(), "") << c.line;
    }
  }
}

// Whois data with escape sequences, a carriage return, a bidi override and a NUL: shown
// visibly in the view, exactly as sent in the JSON line.
TEST_F(SRSCommand, HostileWhoisData) {
  // The NUL is appended with std::string(1, '\0') because a string literal would stop at it.
  const std::string hostile = std::string("\033]0;owned\a\033]8;;http://evil\033\\x") +
                              "\033]52;c;Zm9v\a\033[2J\rY\xE2\x80\xAE" + std::string(1, '\0') + "!";
  nlohmann::json whois = {{"DomainName", "example.nz"},
                          {"Status", "Active"},
                          {"BilledUntil", "2099-01-01 00:00:00"},
                          {"Nameservers", {{{"FQDN", "ns1" + hostile}}}},
                          {"RegistrantContact", {{"Name", "Evil" + hostile}, {"Email", "e@x"}}}};
  api.server.reply(kWhois, nlohmann::json{{"status", true}, {"return", whois}}.dump());
  run("srs example.nz");
  EXPECT_EQ(outcome, Outcome::Done());
  for (const std::string& bad :
       {std::string("\033]"), std::string("\033[2J"), std::string("\r"), std::string("\a"),
        std::string("\xE2\x80\xAE"), std::string(1, '\0')}) {
    // None of the raw bytes may reach the console log.
    EXPECT_EQ(log.str().find(bad), std::string::npos) << log.str();
  }
  // Control characters are shown in caret form: ESC as ^[ and BEL as ^G.
  EXPECT_NE(log.str().find("Evil^[]0;owned^G"), std::string::npos) << log.str();

  context.script = true;
  // Script mode keeps the exact bytes: the JSON line parses back to the same strings, including
  // the NUL.
  auto line = nlohmann::json::parse(run("srs example.nz"));
  EXPECT_EQ(line["RegistrantContact"]["Name"], "Evil" + hostile);
  EXPECT_EQ(line["Nameservers"][0]["FQDN"], "ns1" + hostile);
}

TEST_F(SRSCommand, BareWordPrintsTheHelpPage) {
  std::string page = run("srs");
  EXPECT_NE(page.find("Commands for SRS Domains"), std::string::npos) << page;
  // The command name is padded with spaces to the description column of the help page.
  EXPECT_NE(page.find("  srs whois " + std::string(36, ' ') +
                      "Display the public whois information for a domain\n"),
            std::string::npos)
      << page;
  // Printing the help page makes no API request.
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
  // Domain completion matches names containing the typed word against the fake domain list.
  EXPECT_EQ(shell::complete(root, "srs exa"),
            (std::vector<std::string>{"example.nz", "example.nz.test"}));
  EXPECT_EQ(shell::complete(root, "srs example.nz "), (std::vector<std::string>{"whois"}));
  api.server.clearRequests();
  // With no domain word typed, completion offers nothing and makes no request.
  EXPECT_TRUE(shell::complete(root, "srs ").empty());
  EXPECT_TRUE(api.server.requests().empty());
}

}  // namespace
}  // namespace cvn::commands
