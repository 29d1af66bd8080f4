/*
 * Tests the client command against a fake API server. Each test installs ClientHandler on a
 * fixture, registers replies by request path, runs a command line, and checks the outcome,
 * standard output, error stream and console log. SetUp loads default replies in which client 7
 * answers; tests then register new replies for a path to switch to refused, failing or
 * unknown-client answers. The tests rely on a later reply for a path taking the place of the
 * earlier one. asked() reports the paths requested since its last call, so a test can check which
 * API calls a line makes, or that it makes none.
 */
#include "commands/client_command.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "commands/test_fixture.h"

namespace cvn::commands {
namespace {

using nlohmann::json;

// Client names are typed and completed with this no-break space in place of each space, so a
// multi-word name stays one argument; "client Acme<nbsp>Widgets" reaches client 7 just as "client
// 7" does.
const std::string kNbsp = "\xC2\xA0";

// Wraps a payload in the success envelope: msg, status true, and the payload under return.
// nlohmann::json orders object keys, so envelope({{"data", []}}) dumps as
// {"msg":"Success","return":{"data":[]},"status":true}.
std::string envelope(const json& ret) {
  return json{{"msg", "Success"}, {"status", true}, {"return", ret}}.dump();
}

class ClientCommand : public testing::CommandTest {
 protected:
  // The default replies are loaded last, so every test starts with client 7 answering; a test that
  // needs another answer registers its own reply after SetUp.
  void SetUp() override {
    useCache({"test"});
    install<ClientHandler>();
    answer();
  }

  // The API of a client 7 with one contact, no zones, domains or servers.
  void answer() {
    // The two names share the prefix Acme, so name completion of "ac" offers both, and the
    // sub-accounts list in script mode prints exactly these two records.
    api.server.reply("/Admin/1.0/account/client/list_clients.json",
                     envelope({{"data",
                                {{{"client_id", "7"}, {"name", "Acme Widgets"}},
                                 {{"client_id", "8"}, {"name", "Acme Retail NZ"}}}}}));
    api.server.reply("/Admin/1.0/account/client/get.json",
                     envelope({{"client_id", "7"}, {"name", "Acme Widgets"}}));
    // The contact list gives only ids; name, e-mail and the Technical role that role filters match
    // come from get_contact for id 1.
    api.server.reply("/Admin/1.0/account/contact/list_client_contacts.json",
                     envelope({{"data", {{{"contact_id", "1"}}}}}));
    api.server.reply("/Admin/1.0/account/contact/get_contact.json",
                     envelope({{"contact_id", "1"},
                               {"firstname", "Jo"},
                               {"lastname", "Smith"},
                               {"email", "jo@acme.example"},
                               {"roles", {"Technical"}}}));
    api.server.reply("/Admin/1.0/tag/find_tags.json", envelope(json::array()));
    // The DNS, registry and server lists are empty, so their text views print "No DNS Zones", "No
    // SRS Domains" and "No Servers", and their script views print [].
    api.server.reply("/1.1/dns/list_domains.json", envelope({{"data", json::array()}}));
    api.server.reply("/1.1/dns/domain_templates/list_templates.json", envelope(json::array()));
    api.server.reply("/1.1/srs/list_domains.json", envelope({{"data", json::array()}}));
    api.server.reply("/Admin/1.0/server/list_servers.json",
                     envelope({{"current_page", 1}, {"total_pages", 0}, {"data", json::array()}}));
    // Both zones belong to account 7 and are what completion offers after dns; the single registry
    // domain below is what it offers after srs.
    api.server.reply("/Admin/1.0/dns/list_zones.json",
                     envelope({{"data",
                                {{{"name", "acme.nz"}, {"account", "7"}, {"client_name", "Acme"}},
                                 {{"name", "acme.co.nz"}, {"account", "7"}}}}}));
    api.server.reply("/Admin/1.0/domain/list_domains.json",
                     envelope({{"data", {{{"domain_id", "1"}, {"domain", "acme.nz"}}}}}));
  }

  // The paths asked for since the last call.
  std::vector<std::string> asked() {
    // Only requests from index seen_ onward are new. A leading call to asked() therefore discards
    // the requests made by SetUp or earlier steps.
    std::vector<std::string> paths;
    auto requests = api.server.requests();
    for (size_t i = seen_; i < requests.size(); ++i) {
      // The query string is cut so the paths compare with the reply keys; with no '?' find gives
      // npos and substr keeps the whole request.
      paths.push_back(requests[i].substr(0, requests[i].find('?')));
    }
    seen_ = requests.size();
    return paths;
  }

  size_t seen_ = 0;
};

// Each line is checked only on the start of its log and output, so details after the heading may
// change freely. The last line, assume, must leave "7" in context.clientId.
TEST_F(ClientCommand, LinesReachTheirActions) {
  const std::string acme = "Acme" + kNbsp + "Widgets";
  struct Case {
    std::string line;
    std::string log;  // the start of the console log
    std::string out;  // the start of standard output
  } cases[] = {
      {"client 7", "\033[33mShowing client: \033[0mAcme Widgets (7)\n", ""},
      {"client " + acme, "\033[33mShowing client: \033[0mAcme Widgets (7)\n", ""},
      {"client 7 show", "\033[33mShowing client: \033[0mAcme Widgets (7)\n", ""},
      {"client 7 contacts", "\033[33mShowing contacts for client: \033[0mAcme Widgets (7)\n", ""},
      {"client 7 contacts Technical", "\033[33mShowing contacts for client: ", ""},
      {"client 7 list contacts", "\033[33mShowing contacts for client: ", ""},
      {"client 7 list contacts Technical", "\033[33mShowing contacts for client: ", ""},
      {"client 7 list emails", "\033[33mShowing email contacts for client: ",
       "\033[36mEmail Recipients:\033[0m \"Jo Smith\"<jo@acme.example>\n\n"},
      {"client 7 list emails Technical", "\033[33mShowing email contacts",
       "\033[36mEmail Recipients:\033[0m \"Jo Smith\"<jo@acme.example>\n\n"},
      {"client 7 list emails Accounts", "\033[33mShowing email contacts",
       "\033[36mEmail Recipients:\033[0m \n\n"},
      {"client 7 dns", "\033[33mListing clients DNS Zones\033[0m\n", "No DNS Zones\n"},
      {"client 7 list dns", "\033[33mListing clients DNS Zones\033[0m\n", "No DNS Zones\n"},
      {"client 7 list servers", "\033[33mListing clients Servers\033[0m\n", "No Servers\n"},
      {"client 7 list srs", "\033[33mListing clients SRS Domains\033[0m\n", "No SRS Domains\n"},
      {"client 7 list sub-accounts", "\033[33mListing clients Sub Accounts\033[0m\n", ""},
      {"client 7 assume", "\033[33mAssumed client: \033[0mAcme Widgets (7)\n", ""},
  };
  // The log is cleared per line so each prefix check sees only that line's log; err is never
  // cleared here, so it must stay empty across all lines.
  for (const Case& c : cases) {
    log.clear();
    std::string printed = run(c.line);
    EXPECT_EQ(outcome, Outcome::Done()) << c.line;
    EXPECT_EQ(log.str().substr(0, c.log.size()), c.log) << c.line << "\n" << log.str();
    EXPECT_EQ(printed.substr(0, c.out.size()), c.out) << c.line << "\n" << printed;
    EXPECT_EQ(err.str(), "") << c.line;
  }
  EXPECT_EQ(context.clientId, "7");
}

// The shorthand "contacts" must behave exactly like "list contacts": the whole console log is
// compared. The Technical filter keeps Jo Smith, whose role is Technical.
TEST_F(ClientCommand, ContactsWithAndWithoutListGiveTheSameOutput) {
  log.clear();
  run("client 7 contacts Technical");
  std::string direct = log.str();
  log.clear();
  run("client 7 list contacts Technical");
  EXPECT_EQ(log.str(), direct);
  EXPECT_NE(direct.find("Jo Smith"), std::string::npos);
}

// A bare "client", and "client acme list" with no list word, print help instead of acting. The
// list help names sub-accounts but not assume. The empty asked() shows that not even the name acme
// was looked up.
TEST_F(ClientCommand, HelpPagesAskNothing) {
  asked();
  EXPECT_NE(run("client").find("Commands for getting information about clients"),
            std::string::npos);
  std::string list = run("client acme list");
  EXPECT_NE(list.find("List clients Sub Accounts"), std::string::npos) << list;
  EXPECT_EQ(list.find("Assume the current client"), std::string::npos) << list;
  EXPECT_TRUE(asked().empty());
}

// Only the order and presence of requests are checked, not the results. Each single-item view
// resolves the client with get.json first, then asks list_zones for a zone or whois for a registry
// domain.
TEST_F(ClientCommand, ZoneAndRegistryDomainAreLookedUpForTheClient) {
  asked();
  auto has = [](const std::vector<std::string>& paths, const std::string& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
  };
  (void)run("client 7 dns acme.nz");
  std::vector<std::string> paths = asked();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths[0], "/Admin/1.0/account/client/get.json");
  EXPECT_TRUE(has(paths, "/Admin/1.0/dns/list_zones.json"));
  (void)run("client 7 srs acme.nz");
  paths = asked();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths[0], "/Admin/1.0/account/client/get.json");
  EXPECT_TRUE(has(paths, "/1.1/srs/whois.json"));
}

// An extra word after "open admin", or an unknown action, ends with Usage before any request.
// Nothing goes to standard output, and the usage text goes to the error stream.
TEST_F(ClientCommand, UnmatchedLinesAskNothingAndShowTheUsage) {
  asked();
  for (const char* line : {"client 7 open admin extra", "client 7 nonsense"}) {
    err.clear();
    EXPECT_EQ(run(line), "") << line;
    EXPECT_EQ(outcome, Outcome::Usage()) << line;
    EXPECT_NE(err.str().find("  client <name|id> list sub-accounts\n"), std::string::npos)
        << err.str();
  }
  EXPECT_TRUE(asked().empty());
}

// The context starts at 5 and must still hold 5 afterwards, so assume may replace clientId only
// after the client lookup succeeds.
TEST_F(ClientCommand, AssumeOfAnUnknownClientChangesNothing) {
  context.clientId = "5";
  api.server.reply("/Admin/1.0/account/client/get.json",
                   R"({"msg":"Client not found","status":false})");
  log.clear();
  run("client Nobody assume");
  EXPECT_EQ(outcome, Outcome::NotFound());
  EXPECT_EQ(context.clientId, "5");
  EXPECT_EQ(err.str(), "ERROR: Client not found.\n");
}

// The opener is a shell script that writes each of its arguments on its own line to a record file,
// so the test can read back the exact URL it received.
TEST_F(ClientCommand, OpenAdminRunsTheOpener) {
  std::string record = home.path() + "/opened";
  std::string script = home.path() + "/opener";
  {
    std::FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The %% is written to the file as a single %, so the script runs printf '%s\n' "$@".
    std::fprintf(f, "#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s'\n", record.c_str());
    std::fclose(f);
  }
  // Mode 0700 makes the script executable; without it the opener could not be started.
  ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
  context.settings.OpenProgram = script;
  context.settings.AdminPanelURL = "https://admin.example";
  api.server.reply("/Admin/1.0/account/client/get.json",
                   envelope({{"client_id", "1234"}, {"name", "Acme Widgets"}}));
  run("client 1234 open admin");
  std::FILE* f = std::fopen(record.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[256] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  // The URL is AdminPanelURL, then /clients/clientDetails/clientId/, then the id returned by
  // get.json, here 1234, with one newline from the script's printf.
  EXPECT_EQ(std::string(buf, n), "https://admin.example/clients/clientDetails/clientId/1234\n");
}

// In these cases a one-letter prefix offers no names, while "ac" offers both. The contact roles
// are Accounts, Domains and Technical. The shorthand "contacts" and the finished "open admin" take
// no further suggestions. Zones are offered in the order list_zones returned them.
TEST_F(ClientCommand, Completion) {
  shell::CompletionItem root = handler.Completer();
  const std::string widgets = "Acme" + kNbsp + "Widgets";
  const std::string retail = "Acme" + kNbsp + "Retail" + kNbsp + "NZ";
  struct Case {
    std::string line;
    std::vector<std::string> want;
  } cases[] = {
      {"client a", {}},
      {"client ac", {widgets, retail}},
      {"client " + widgets + " ", {"assume", "dns", "list", "open", "show", "srs"}},
      {"client " + widgets + " open ", {"admin"}},
      {"client " + widgets + " list ",
       {"contacts", "dns", "emails", "servers", "srs", "sub-accounts"}},
      {"client " + widgets + " list contacts ", {"Accounts", "Domains", "Technical"}},
      {"client " + widgets + " list emails T", {"Technical"}},
      {"client " + widgets + " list emails ", {"Accounts", "Domains", "Technical"}},
      {"client " + widgets + " contacts ", {}},
      {"client " + widgets + " open admin ", {}},
      {"client " + widgets + " dns ", {"acme.nz", "acme.co.nz"}},
      {"client " + widgets + " dns acme.c", {"acme.co.nz"}},
      {"client " + widgets + " srs ", {"acme.nz"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::complete(root, c.line), c.want) << c.line;
  }
}

// The zones and domains offered are the named client's: the API is asked with its id, and
// a client that cannot be had offers nothing and asks for no list.
TEST_F(ClientCommand, ZoneAndDomainCompletionAskForTheNamedClient) {
  shell::CompletionItem root = handler.Completer();
  const std::string widgets = "client Acme" + kNbsp + "Widgets ";
  const std::string retail = "client Acme" + kNbsp + "Retail" + kNbsp + "NZ ";
  // Clearing the requests makes seen.back() the request made by this completion.
  api.server.clearRequests();
  shell::complete(root, widgets + "dns ac");
  std::vector<std::string> seen = api.server.requests();
  ASSERT_FALSE(seen.empty());
  // rfind(prefix, 0) is 0 only when the request starts with the prefix: list_zones filtered by
  // client_id 7 and name ac, where %5B and %5D are the URL-encoded brackets.
  EXPECT_EQ(seen.back().rfind("/Admin/1.0/dns/list_zones.json?filters%5Bclient_id%5D=7&"
                              "filters%5Bname%5D=ac&",
                              0),
            0u)
      << seen.back();
  api.server.clearRequests();
  shell::complete(root, widgets + "srs ac");
  seen = api.server.requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().rfind("/Admin/1.0/domain/list_domains.json?filters%5Bclient_id%5D=7&"
                              "filters%5Bdomain%5D=ac&",
                              0),
            0u)
      << seen.back();

  // Once get.json refuses, the Retail name cannot be resolved. Completion then yields nothing and
  // requests neither list, and err must stay empty.
  api.server.reply("/Admin/1.0/account/client/get.json",
                   R"({"msg":"Client not found","status":false})");
  api.server.clearRequests();
  EXPECT_TRUE(shell::complete(root, retail + "dns ").empty());
  EXPECT_TRUE(shell::complete(root, retail + "srs ac").empty());
  for (const std::string& r : api.server.requests()) {
    EXPECT_EQ(r.find("list_zones"), std::string::npos) << r;
    EXPECT_EQ(r.find("list_domains"), std::string::npos) << r;
  }
  EXPECT_EQ(err.str(), "");
}

// How each line ends, in the worlds a script meets: the API answers, refuses the lists,
// fails them with HTTP 500, or does not know the client.
TEST_F(ClientCommand, Outcomes) {
  // Each case first restores the default replies through answer(), so overrides from one case
  // never leak into the next.
  enum class World { Answers, Refuses, Fails, NoClient };
  const std::vector<std::string> lists = {
      "/1.1/dns/list_domains.json", "/1.1/srs/list_domains.json",
      "/Admin/1.0/server/list_servers.json", "/Admin/1.0/account/client/list_clients.json"};
  auto enter = [&](World world) {
    answer();
    // Refuses answers the four lists with status false; Fails answers them with HTTP 500 and an
    // HTML body; NoClient changes only get.json.
    for (const std::string& path : lists) {
      if (world == World::Refuses)
        api.server.reply(path, R"({"msg":"Access denied","status":false})");
      if (world == World::Fails) api.server.reply(path, "<html>Internal Server Error</html>", 500);
    }
    if (world == World::NoClient) {
      api.server.reply("/Admin/1.0/account/client/get.json",
                       R"({"msg":"Client not found","status":false})");
    }
  };
  const std::string notFound = "ERROR: Client not found.\n";
  // The expected console line for a refused list: a red marker, the action title in brackets, and
  // the API's msg.
  auto refused = [](const std::string& title) {
    return "\033[31m> \033[0mERROR[" + title + "]:\033[0m Access denied\n";
  };
  struct Case {
    World world;
    bool script;
    std::string line;
    Outcome outcome;
    std::string out;  // all of standard output
    std::string err;  // all of the error stream
    std::string log;  // a piece of the console log; empty: the log must be empty
  } cases[] = {
      {World::Answers, false, "client 7", Outcome::Done(), "", "", "Showing client: "},
      {World::NoClient, false, "client 8 show", Outcome::NotFound(), "", notFound, ""},
      {World::NoClient, true, "client 8 show", Outcome::NotFound(), "", notFound, ""},
      // The cache cannot even read such an id: told on the console log, never on standard output.
      {World::NoClient, true, "client acme2", Outcome::NotFound(), "", notFound,
       "ERROR: parsing \"acme2\": invalid syntax\n"},
      {World::NoClient, false, "client Nobody", Outcome::NotFound(), "", notFound, ""},
      {World::NoClient, false, "client 8 list servers", Outcome::NotFound(), "", notFound, ""},
      {World::NoClient, false, "client 8 list emails", Outcome::NotFound(), "", notFound, ""},
      {World::NoClient, false, "client 8 dns acme.nz", Outcome::NotFound(), "", notFound, ""},
      {World::NoClient, false, "client 8 open", Outcome::NotFound(), "", notFound, ""},
      {World::NoClient, false, "client 8 assume", Outcome::NotFound(), "", notFound, ""},
      {World::Answers, false, "client 7 list servers", Outcome::Done(), "No Servers\n", "",
       "Listing clients Servers"},
      {World::Answers, true, "client 7 list servers", Outcome::Done(), "[]\n", "", ""},
      {World::Answers, true, "client 7 list srs", Outcome::Done(), "[]\n", "", ""},
      {World::Answers, true, "client 7 list dns", Outcome::Done(), "[]\n", "", ""},
      {World::Answers, true, "client 7 list sub-accounts", Outcome::Done(),
       R"([{"client_id":"7","name":"Acme Widgets"},{"client_id":"8","name":"Acme Retail NZ"}])"
       "\n",
       "", ""},
      {World::Answers, true, "client 7 list emails", Outcome::Done(),
       R"(["\"Jo Smith\"\u003cjo@acme.example\u003e"])"
       "\n",
       "", ""},
      {World::Answers, true, "client 7 list contacts Accounts", Outcome::Done(), "[]\n", "", ""},
      {World::Answers, true, "client 7 assume", Outcome::Done(), "", "", ""},
      {World::Refuses, false, "client 7 list servers", Outcome::Failed(), "", "",
       refused("Unable to list servers")},
      {World::Refuses, false, "client 7 list srs", Outcome::Failed(), "", "",
       refused("Unable to list SRS domains")},
      {World::Refuses, false, "client 7 list dns", Outcome::Failed(), "", "",
       refused("Unable to list DNS zones")},
      {World::Refuses, false, "client 7 list sub-accounts", Outcome::Failed(), "", "",
       refused("Unable to list sub accounts")},
      // The error line goes to the console log, which script mode silences.
      {World::Refuses, true, "client 7 list servers", Outcome::Failed(), "", "",
       refused("Unable to list servers")},
      {World::Fails, false, "client 7 list servers", Outcome::Failed(), "", "",
       "ERROR[Unable to list servers]:"},
      {World::Fails, false, "client 7 list srs", Outcome::Failed(), "", "",
       "ERROR[Unable to list SRS domains]:"},
      {World::Fails, false, "client 7 list dns", Outcome::Failed(), "", "",
       "ERROR[Unable to list DNS zones]:"},
      {World::Fails, false, "client 7 list sub-accounts", Outcome::Failed(), "", "",
       "ERROR[Unable to list sub accounts]:"},
      {World::Answers, false, "client 7 dns nosuch.nz", Outcome::NotFound(), "", "",
       "ERROR[DNS Zone not found]:\033[0m Domain not found.\n"},
      {World::Answers, false, "client 7 nonsense", Outcome::Usage(), "", "Usage:", ""},
  };
  // context.script is set per case. In script mode an empty list prints [] instead of a heading
  // and "No Servers", and a successful line leaves the console log empty.
  for (const Case& c : cases) {
    enter(c.world);
    context.script = c.script;
    log.clear();
    err.clear();
    std::string printed = run(c.line);
    std::string label = c.line + (c.script ? " (SCRIPT=1)" : "");
    EXPECT_EQ(outcome, c.outcome) << label;
    EXPECT_EQ(printed, c.out) << label;
    // A Usage outcome prints the whole usage text, so only its start is searched; every other
    // outcome must match the error stream exactly.
    if (c.outcome == Outcome::Usage()) {
      EXPECT_NE(err.str().find(c.err), std::string::npos) << label << "\n" << err.str();
    } else {
      EXPECT_EQ(err.str(), c.err) << label;
    }
    if (c.log.empty()) {
      EXPECT_EQ(log.str(), "") << label;
    } else {
      EXPECT_NE(log.str().find(c.log), std::string::npos) << label << "\n" << log.str();
    }
  }
}

// The opener is set up exactly as in OpenAdminRunsTheOpener, but get.json refuses every client.
TEST_F(ClientCommand, AClientThatCannotBeHadOpensNothing) {
  std::string record = home.path() + "/opened";
  std::string script = home.path() + "/opener";
  std::FILE* f = std::fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s'\n", record.c_str());
  std::fclose(f);
  ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
  context.settings.OpenProgram = script;
  api.server.reply("/Admin/1.0/account/client/get.json",
                   R"({"msg":"Client not found","status":false})");
  // Ids and names alike must end NotFound for "open" with and without "admin".
  for (const char* line : {"client 8 open admin", "client 8 open", "client Nobody open admin"}) {
    run(line);
    EXPECT_EQ(outcome, Outcome::NotFound()) << line;
  }
  // The record file never appears, which shows the opener was not run for any of the three lines.
  EXPECT_EQ(std::fopen(record.c_str(), "r"), nullptr);
}

// The opener path points at a file that does not exist, so starting it fails. The run ends Failed
// and prints a message whose last character is not a newline.
TEST_F(ClientCommand, AFailedOpenerIsAFailure) {
  context.settings.OpenProgram = home.path() + "/missing-opener";
  std::string printed = run("client 7 open admin");
  EXPECT_EQ(outcome, Outcome::Failed());
  EXPECT_FALSE(printed.empty());
  EXPECT_NE(printed.back(), '\n');
}

// Outside text with escape sequences, a carriage return, a bidi override and a NUL: shown
// visibly in the text views, exactly as sent in the JSON lines.
TEST_F(ClientCommand, HostileTextIsShownSafelyAndKeptExactInJson) {
  // std::string(1, '\0') keeps the NUL byte; inside a plain literal the NUL would end the string
  // at that point.
  const std::string hostile =
      std::string("\033]0;owned\a\033]8;;http://evil\033\\link\033]8;;\033\\") +
      "\033]52;c;Zm9v\a\033[2J\rX\xE2\x80\xAE" + std::string(1, '\0') + "!";
  api.server.reply("/Admin/1.0/account/client/get.json",
                   envelope({{"client_id", "7"}, {"name", "Acme" + hostile}}));
  api.server.reply("/Admin/1.0/account/contact/get_contact.json",
                   envelope({{"contact_id", "1"},
                             {"firstname", "Jo" + hostile},
                             {"lastname", "Smith"},
                             {"email", "jo@acme.example"},
                             {"roles", {"Technical"}}}));
  // None of these raw sequences (OSC starts, clear screen, carriage return, bell, the bidi
  // override, NUL) may survive in the text output.
  auto shownSafely = [&](const std::string& text, const std::string& line) {
    for (const std::string& bad :
         {std::string("\033]"), std::string("\033[2J"), std::string("\r"), std::string("\a"),
          std::string("\xE2\x80\xAE"), std::string(1, '\0')}) {
      EXPECT_EQ(text.find(bad), std::string::npos) << line << ": " << text;
    }
  };
  for (const char* line :
       {"client 7", "client 7 list contacts", "client 7 list emails", "client 7 assume"}) {
    log.clear();
    std::string printed = run(line);
    EXPECT_EQ(outcome, Outcome::Done()) << line;
    shownSafely(log.str(), line);
    shownSafely(printed, line);
    // Control bytes appear in caret notation, ESC as ^[ and BEL as ^G, so the title sequence is
    // shown as visible text rather than acted on.
    EXPECT_NE((log.str() + printed).find("^[]0;owned^G"), std::string::npos) << line;
  }

  // In script mode the same records come back as JSON with every byte of the hostile text intact,
  // so they are parsed and compared with the exact string.
  context.script = true;
  auto record = json::parse(run("client 7"));
  EXPECT_EQ(record["name"], "Acme" + hostile);
  EXPECT_EQ(record["Contacts"][0]["firstname"], "Jo" + hostile);
  auto contacts = json::parse(run("client 7 list contacts"));
  EXPECT_EQ(contacts[0]["firstname"], "Jo" + hostile);
  auto emails = json::parse(run("client 7 list emails"));
  // A recipient is "First Last"<email>, so the hostile first name sits inside the quotes before
  // the space and Smith.
  EXPECT_EQ(emails[0], "\"Jo" + hostile + " Smith\"<jo@acme.example>");
}

}  // namespace
}  // namespace cvn::commands
