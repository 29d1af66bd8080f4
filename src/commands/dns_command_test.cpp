/*
 * Tests the `dns` command against a fake API server that answers the zone-list and record-list
 * paths. SetUp installs the handler, then registers a two-zone list and a single A record; cases
 * override those replies to drive each outcome. The tests cover the text view and the JSON line,
 * not found against failed, visible rendering of control bytes in records, the help page and its
 * record, and completion of zone names and the show word.
 */
#include "commands/dns_command.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/test_fixture.h"

namespace cvn::commands {
namespace {

// The paths the fake server answers. The zone list decides whether a zone exists; the record list
// supplies its contents.
constexpr const char* kZones = "/Admin/1.0/dns/list_zones.json";
constexpr const char* kRecords = "/1.1/dns/list_records.json";

class DNSCommand : public testing::CommandTest {
 protected:
  void SetUp() override {
    install<DNSHandler>();
    // Two zones sharing a prefix, so completion must offer both while a lookup matches only the
    // exact name.
    api.server.reply(kZones, R"({"status":true,"return":{"data":[
        {"name":"example.nz","account":"42","client_name":"Example","is_corvane_registrar":true},
        {"name":"example.nz.test","account":"43","client_name":"Other"}]}})");
    api.server.reply(kRecords, kFixtureRecords);
  }
  // Kept as a member, so the Outcomes cases can fall back to it when their records field is empty.
  const std::string kFixtureRecords = R"({"status":true,"return":[
        {"id":"1","name":"@","type":"A","content":"203.0.113.1","prio":"0"}]})";
};

TEST_F(DNSCommand, ZoneLinesShowTheZone) {
  // Both forms route to the same view; the log is cleared per line so each one is checked on its
  // own.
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
  // Fields missing from the record reply appear as empty strings in the JSON line, and the zone's
  // client details come from the zone list.
  EXPECT_EQ(run("dns example.nz"),
            R"({"DomainName":"example.nz","ClientName":"Example","ClientID":"42",)"
            R"("IsRegistrar":true,"Records":[{"id":"1","name":"@","type":"A",)"
            R"("content":"203.0.113.1","ttl":"","prio":"0","change_date":"","state":""}]})"
            "\n");
}

TEST_F(DNSCommand, Outcomes) {
  struct Case {
    std::string line;
    bool script;
    std::string records;  // the records reply; empty: the fixture's
    Outcome outcome;
    std::string out;  // the start of standard output
    std::string err;
  } cases[] = {
      {"dns example.nz", false, "", Outcome::Done(), "\033[33mDNS Zone: ", ""},
      {"dns example.nz show", true, "", Outcome::Done(), R"({"DomainName":"example.nz",)", ""},
      // Not the zone itself: a name inside it, a trailing dot, another zone.
      {"dns www.example.nz", false, "", Outcome::NotFound(), "", "DNS Zone not found\n"},
      {"dns example.nz.", false, "", Outcome::NotFound(), "", "DNS Zone not found\n"},
      {"dns other.nz show", false, "", Outcome::NotFound(), "", "DNS Zone not found\n"},
      {"dns nosuch.co.nz show", true, "", Outcome::NotFound(), "", "DNS Zone not found\n"},
      {"dns example.nz", true, R"({"status":false,"msg":"Domain not found"})", Outcome::NotFound(),
       "", "DNS Zone not found\n"},
      {"dns example.nz", false, "<html>", Outcome::NotFound(), "", "DNS Zone not found\n"},
      {"dns example.nz extra words", false, "", Outcome::Usage(), "", "\033[38;5;202mUsage:"},
  };
  // In these cases a records reply of status false, or one that is not JSON, still ends as not
  // found, unlike a failing zone list. Extra words after show print the usage page on the error
  // stream.
  for (const Case& c : cases) {
    // Each case sets the records reply again, so an override does not carry into the next case.
    api.server.reply(kRecords, c.records.empty() ? kFixtureRecords : c.records);
    context.script = c.script;
    log.clear();
    err.clear();
    std::string printed = run(c.line);
    EXPECT_EQ(outcome, c.outcome) << c.line;
    EXPECT_EQ(printed.rfind(c.out, 0), 0u) << c.line << "\n" << printed;
    // An empty expected start would match any output, so in that case the output must be empty
    // outright.
    if (c.out.empty()) {
      EXPECT_EQ(printed, "") << c.line;
    }
    EXPECT_EQ(err.str().substr(0, c.err.size()), c.err) << c.line << "\n" << err.str();
    // The same rule for the error stream: an empty expectation means nothing may be written there.
    if (c.err.empty()) {
      EXPECT_EQ(err.str(), "") << c.line;
    }
    EXPECT_EQ(log.str(), "") << c.line;
  }
}

// The zone list answers whether the zone exists: when the list itself fails, the answer is
// that failure, never "not found"; an empty list is.
TEST_F(DNSCommand, AZoneListThatFailsIsAFailure) {
  struct Case {
    std::string zones;
    int status;
    Outcome outcome;
    std::string err;
    std::string log;
  } cases[] = {
      {R"({"status":true,"return":{"data":[]}})", 200, Outcome::NotFound(), "DNS Zone not found\n",
       ""},
      {R"({"status":false,"msg":"access denied"})", 200, Outcome::Failed(), "",
       "\033[31m> \033[0mERROR[Unable to list DNS zones]:\033[0m access denied\n"},
      {R"({"status":false,"msg":"Internal error"})", 500, Outcome::Failed(), "",
       "\033[31m> \033[0mERROR[Unable to list DNS zones]:\033[0m Internal error\n"},
      {"<html>Internal Server Error</html>", 500, Outcome::Failed(), "",
       "\033[31m> \033[0mERROR[Unable to list DNS zones]:\033[0m invalid character '<' looking "
       "for beginning of value\n"},
      {R"({"status":false})", 500, Outcome::Failed(), "",
       "\033[31m> \033[0mERROR[Unable to list DNS zones]:\033[0m The API gave no usable "
       "answer.\n"},
  };
  for (const Case& c : cases) {
    api.server.reply(kZones, c.zones, c.status);
    log.clear();
    err.clear();
    // Standard output stays empty in every one of these cases.
    EXPECT_EQ(run("dns example.nz"), "") << c.zones;
    EXPECT_EQ(outcome, c.outcome) << c.zones;
    EXPECT_EQ(err.str(), c.err) << c.zones;
    EXPECT_EQ(log.str(), c.log) << c.zones;
  }
}

// A record whose content and owner carry escape sequences, a carriage return, a bidi override
// and a NUL: shown visibly in the zone view, exactly as sent in the JSON line.
TEST_F(DNSCommand, HostileRecordContent) {
  // Mixes escape sequences, bells, a carriage return, a multi-byte sequence and a NUL. The NUL is
  // appended as a separate one-character string because constructing a std::string from a literal
  // stops at the first NUL.
  const std::string hostile = std::string("\033]0;owned\a\033]8;;http://evil\033\\x") +
                              "\033]52;c;Zm9v\a\033[2J\rY\xE2\x80\xAE" + std::string(1, '\0') + "!";
  nlohmann::json records = {{{"id", "1"}, {"name", "@"}, {"type", "TXT"}, {"content", hostile}}};
  api.server.reply(kRecords, nlohmann::json{{"status", true}, {"return", records}}.dump());
  std::string shown = run("dns example.nz");
  EXPECT_EQ(outcome, Outcome::Done());
  // None of the raw control bytes or sequences may survive into the text view.
  for (const std::string& bad :
       {std::string("\033]"), std::string("\033[2J"), std::string("\r"), std::string("\a"),
        std::string("\xE2\x80\xAE"), std::string(1, '\0')}) {
    EXPECT_EQ(shown.find(bad), std::string::npos) << shown;
  }
  // Controls are shown in caret form, and the multi-byte sequence as a backslash-u escape, keeping
  // every character of the record visible.
  EXPECT_NE(shown.find("^[]0;owned^G^[]8;;http://evil^[\\x^[]52;c;Zm9v^G^[[2J^MY\\u202e^@!"),
            std::string::npos)
      << shown;

  context.script = true;
  // The JSON line carries the content unchanged, so parsing it gives back the exact bytes sent,
  // NUL included.
  auto line = nlohmann::json::parse(run("dns example.nz"));
  EXPECT_EQ(line["Records"][0]["content"], hostile);
}

TEST_F(DNSCommand, BareWordPrintsTheHelpPage) {
  std::string page = run("dns");
  EXPECT_NE(page.find("DNS related commands"), std::string::npos) << page;
  // The show entry's FullCommand is padded into a column before its description, as the help page
  // lays out subcommands.
  EXPECT_NE(
      page.find("  dns show " + std::string(37, ' ') + "*Display the DNS Zone for a domain\n"),
      std::string::npos)
      << page;
  // The page indents the second line of the long description by one space after the embedded
  // newline.
  EXPECT_NE(page.find("You can assume\n the client to see zones from specific accounts.\n"),
            std::string::npos)
      << page;
  // The bare word is answered from the help alone, without any API request.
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
  // Once a full zone and a space are typed, only the show keyword is offered.
  EXPECT_EQ(shell::complete(root, "dns example.nz "), (std::vector<std::string>{"show"}));
  // Nothing typed yet: the API is not asked.
  api.server.clearRequests();
  EXPECT_TRUE(shell::complete(root, "dns ").empty());
  EXPECT_TRUE(api.server.requests().empty());
}

}  // namespace
}  // namespace cvn::commands
