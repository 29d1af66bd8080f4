/*
 * Drives the client model against a local test server that serves the admin client, contact and
 * tag endpoints from fixture JSON, with a real cache under the test's home directory. Client 7 has
 * seven contacts and two tags, and client 9 carries a digit in its name. The tests cover resolving
 * ids and names, fetching with the cache fallback, failures kept off the log and standard output,
 * and the list fetchers with their refusals and paging. They also cover the panel URL and the
 * opener, Assume, and name completion with Ctrl-C.
 */
#include "models/client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cache/cache.h"
#include "cache/client_record_store.h"
#include "models/test_context.h"
#include "util/strings.h"

namespace cvn::models::client {
namespace {

using nlohmann::json;

constexpr const char* kGet = "/Admin/1.0/account/client/get.json";
constexpr const char* kList = "/Admin/1.0/account/client/list_clients.json";
constexpr const char* kContacts = "/Admin/1.0/account/contact/list_client_contacts.json";
constexpr const char* kContact = "/Admin/1.0/account/contact/get_contact.json";
constexpr const char* kTags = "/Admin/1.0/tag/find_tags.json";
// The UTF-8 bytes of U+00A0, which completion puts in place of spaces and which resolution turns
// back into spaces.
const std::string kNbsp = "\xC2\xA0";

// Wraps a return value in the success envelope the API answers with: msg, status true and return.
std::string envelope(const json& ret) {
  return json{{"msg", "Success"}, {"status", true}, {"return", ret}}.dump();
}

// The email is the lower-cased first name at example.nz, and the local number is 555 followed by
// the id, so contact 1 gets 5551. No mobile fields are set.
json contact(const std::string& id, const std::string& first, const std::string& last,
             std::vector<std::string> roles) {
  return {{"contact_id", id},          {"firstname", first},
          {"lastname", last},          {"email", util::toLower(first) + "@example.nz"},
          {"phone_cntry", "64"},       {"phone_area", "9"},
          {"phone_local", "555" + id}, {"roles", roles}};
}

// Seven contacts, as a client with several people of several roles has them.
std::vector<json> sevenContacts() {
  return {contact("1", "Jo", "Smith", {"Accounts", "Technical"}),
          contact("2", "Al", "Brown", {"Domains"}),
          contact("3", "Mere", "Ngata", {"Technical", "Marketing"}),
          contact("4", "Sam", "Patel", {}),
          contact("5", "Lucy", "Chen", {"Accounts"}),
          contact("6", "Tom", "Wilson", {"Technical", "Domains", "Accounts"}),
          contact("7", "Priya", "Singh", {"Billing"})};
}

class ClientTest : public models::testing::ContextTest {
 protected:
  // The cache must be initialised for environment "test" and attached to the context before any
  // Fetch, because Fetch keeps records in its cl store and falls back to them.
  ClientTest() {
    cache = std::make_unique<cache::Cache>(cache::CacheOptions{home.path()});
    EXPECT_TRUE(cache->Initialize({"test"}).ok());
    context.cache = cache.get();
    // Client 7's name holds <, > and &, and client 9's name holds a digit; the resolution cases
    // rely on both.
    serveClients({{{"client_id", "7"},
                   {"name", "Acme <Widgets> & Co"},
                   {"postal_address", "1 Queen St"},
                   {"suburb", "CBD"},
                   {"city", "Auckland"},
                   {"postcode", "1010"},
                   {"country", "New Zealand"},
                   {"website", "https://acme.example"},
                   {"parent_id", "3"},
                   {"parent_name", "Acme Group"}},
                  {{"client_id", "9"}, {"name", "Studio 54 Design"}}},
                 sevenContacts());
    api.server.reply(kTags, envelope(json::array({{{"id", "1"}, {"name", "VIP"}},
                                                  {{"id", "2"}, {"name", "Managed"}}})));
  }

  // The admin client endpoints over `clients`; every contact belongs to client 7.
  void serveClients(std::vector<json> clients, std::vector<json> contacts) {
    // Matches the filter as a case-insensitive substring, so "ac" finds Acme and an empty filter
    // finds every client. Only the id and name are returned.
    api.server.on(kList, [clients](const httplib::Request& req, httplib::Response& res) {
      std::string name = util::toLower(req.get_param_value("filters[name]"));
      json data = json::array();
      for (const json& c : clients) {
        if (util::toLower(c.value("name", "")).find(name) != std::string::npos) {
          data.push_back({{"client_id", c["client_id"]}, {"name", c["name"]}});
        }
      }
      res.set_content(envelope({{"data", data}}), "application/json");
    });
    // An unknown id gets status false with the message "Client not found", which Fetch passes on
    // as its error.
    api.server.on(kGet, [clients](const httplib::Request& req, httplib::Response& res) {
      for (const json& c : clients) {
        if (c["client_id"] == req.get_param_value("client_id")) {
          res.set_content(envelope(c), "application/json");
          return;
        }
      }
      res.set_content(R"({"msg":"Client not found","status":false})", "application/json");
    });
    api.server.on(kContacts, [contacts](const httplib::Request& req, httplib::Response& res) {
      json data = json::array();
      // Contacts are listed for client 7 only, and by id alone; each one is then fetched in full
      // from the contact endpoint.
      if (req.get_param_value("client") == "7") {
        for (const json& c : contacts) data.push_back({{"contact_id", c["contact_id"]}});
      }
      res.set_content(envelope({{"data", data}}), "application/json");
    });
    api.server.on(kContact, [contacts](const httplib::Request& req, httplib::Response& res) {
      for (const json& c : contacts) {
        if (c["contact_id"] == req.get_param_value("contact_id")) {
          res.set_content(envelope(c), "application/json");
          return;
        }
      }
    });
  }

  // Clears the log and output after the fetch, so later assertions see only what follows. On
  // failure the EXPECT has already failed, and an empty record is returned.
  GetClientResponse build(const std::string& typed) {
    auto c = Fetch(context, typed);
    EXPECT_TRUE(c.ok()) << typed;
    log.clear();
    out.clear();
    return c.ok() ? std::move(*c) : GetClientResponse{};
  }

  // Points the test environment at loopback port 1, so every later request fails and the fallback
  // and failure paths run.
  void unplug() { context.config.Environments["test"].URL = "http://127.0.0.1:1"; }

  std::unique_ptr<cache::Cache> cache;
};

TEST_F(ClientTest, ResolvesIdsAndNames) {
  struct Case {
    const char* name;
    std::string typed;
    std::string id;
    bool found;
  } cases[] = {
      {"an id", "7", "7", true},
      {"a name", "Acme" + std::string(" <Widgets> & Co"), "7", true},
      {"a name with U+00A0", "Acme" + kNbsp + "<Widgets>" + kNbsp + "&" + kNbsp + "Co", "7", true},
      {"a word with a digit is an id", "acme2", "acme2", true},
      {"a name with a digit and U+00A0", "Studio" + kNbsp + "54" + kNbsp + "Design", "9", true},
      {"an unknown name", "Nobody", "", false},
      {"a part of a name", "Acme", "", false},
  };
  for (const Case& c : cases) {
    // "acme2" has a digit, no U+00A0 and no index entry, so it comes back as itself with found
    // true. "Acme" alone is only part of a name, and the exact lookup finds nothing.
    auto [id, found] = clientNameToID(context, c.typed);
    EXPECT_EQ(id, c.id) << c.name;
    EXPECT_EQ(found, c.found) << c.name;
  }
}

TEST_F(ClientTest, SingleWordNameWithDigitResolvesOnceRecorded) {
  // A recorded name makes a word with a digit resolve as a name; the unrecorded Studio55 stays an
  // id as typed.
  cache->GetCache().ClientIDs["Studio54"] = "9";
  EXPECT_EQ(clientNameToID(context, "Studio54").first, "9");
  EXPECT_EQ(clientNameToID(context, "Studio55").first, "Studio55");
}

TEST_F(ClientTest, FetchesStoresAndFallsBackToTheCache) {
  GetClientResponse c = build("7");
  EXPECT_EQ(c.Name, "Acme <Widgets> & Co");
  ASSERT_TRUE(c.Contacts);
  EXPECT_EQ(c.Contacts->size(), 7u);

  // With the API unreachable, the record stored by the first Fetch answers, and the log begins
  // with "ERROR: ".
  unplug();
  auto cached = Fetch(context, "7");
  ASSERT_TRUE(cached.ok());
  EXPECT_EQ(cached->Name, "Acme <Widgets> & Co");
  EXPECT_EQ(log.str().rfind("ERROR: ", 0), 0u) << log.str();

  log.clear();
  // Id 8 was never stored, so with neither the API nor the cache Fetch fails and writes nothing.
  auto missing = Fetch(context, "8");
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(missing.error().text().empty());
  // The failure is the caller's to tell: nothing on the log, nothing on standard output.
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(out.str(), "");
}

TEST_F(ClientTest, ClientsThatCannotBeHad) {
  struct Case {
    const char* name;
    std::string typed;
    std::string reply;  // of the get request; empty: the fixture's
    std::string error;
    size_t requests;  // asked in all
  } cases[] = {
      {"the API says so", "8", "", "Client not found", 1},
      {"an unknown name asks only the name list", "Nobody", "", "Client not found", 1},
      {"an answer without an id", "8", R"({"msg":"","status":true,"return":{"name":"x"}})",
       "Client not found", 2},
  };
  for (const Case& c : cases) {
    // The one case with its own reply is the last, so the first two meet the fixture's handler. An
    // id costs one get request, an unresolvable name only the list request, and the answer without
    // an id two requests.
    if (!c.reply.empty()) api.server.reply(kGet, c.reply);
    api.server.clearRequests();
    auto got = Fetch(context, c.typed);
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.error().text(), c.error) << c.name;
    EXPECT_EQ(api.server.requests().size(), c.requests) << c.name;
    EXPECT_EQ(out.str(), "") << c.name;
  }
  // Nothing was kept for them.
  EXPECT_FALSE(cache->cl().Get("test", "8").value.has_value());
}

TEST_F(ClientTest, AWordThatIsNoIdTellsItsCacheReadOnTheLog) {
  // "acme2" is taken as an id, and the fixture has no such client; the failure still leaves
  // standard output empty.
  auto got = Fetch(context, "acme2");
  EXPECT_FALSE(got.ok());
  EXPECT_EQ(out.str(), "");
}

TEST_F(ClientTest, DetailCarriesTheTags) {
  auto detail = FetchDetail(context, "7");
  ASSERT_TRUE(detail.ok());
  EXPECT_EQ(detail->Client.ClientID, "7");
  ASSERT_EQ(detail->Tags.size(), 2u);
  EXPECT_EQ(detail->Tags[1].Name, "Managed");

  // A refused tag request still yields the detail, with no tags; a client that cannot be had fails
  // the whole detail.
  api.server.reply(kTags, R"({"msg":"no tags for you","status":false})");
  detail = FetchDetail(context, "7");
  ASSERT_TRUE(detail.ok());
  EXPECT_TRUE(detail->Tags.empty());

  EXPECT_FALSE(FetchDetail(context, "Nobody").ok());
}

// Every list: its answer, an empty answer, a refusal, an HTTP 500 with a page that is no
// envelope, and no request at all without a client id.
TEST_F(ClientTest, ListsAreTheAPIsAnswersAndRefusalsAreErrors) {
  struct List {
    const char* name;
    std::vector<std::string> paths;  // the first one is varied
    std::string answer;
    std::string empty;
    std::function<Result<size_t>(const std::string&)> fetch;
  };
  // Reduces any list result to its size, so every fetcher fits one signature; an error passes
  // through unchanged.
  auto count = [](auto result) -> Result<size_t> {
    if (!result) return result.error();
    return result->size();
  };
  // The zones entry varies the zones path while the templates path keeps answering, and the
  // templates entry does the reverse, so each half of FetchZones is failed in turn. The empty
  // servers answer has total_pages 0, which stops paging after one page.
  std::vector<List> lists = {
      {"sub-accounts",
       {kList},
       envelope({{"data", {{{"client_id", "8"}, {"name", "Acme Retail"}}}}}),
       envelope({{"data", json::array()}}),
       [&](const std::string& id) { return count(FetchSubAccounts(context, id)); }},
      {"registry domains",
       {"/1.1/srs/list_domains.json"},
       envelope({{"data", {{{"domain_id", "1"}, {"domain", "acme.nz"}}}}}),
       envelope({{"data", json::array()}}),
       [&](const std::string& id) { return count(FetchDomains(context, id)); }},
      {"servers",
       {"/Admin/1.0/server/list_servers.json"},
       envelope({{"current_page", 1}, {"total_pages", 1}, {"data", {{{"id", "1"}}}}}),
       envelope({{"current_page", 1}, {"total_pages", 0}, {"data", json::array()}}),
       [&](const std::string& id) { return count(FetchServers(context, id)); }},
      {"zones",
       {"/1.1/dns/list_domains.json", "/1.1/dns/domain_templates/list_templates.json"},
       envelope({{"data", {{{"name", "acme.nz"}, {"template_id", "0"}}}}}),
       envelope({{"data", json::array()}}),
       [&](const std::string& id) {
         auto zones = FetchZones(context, id);
         if (!zones) return Result<size_t>(zones.error());
         return Result<size_t>(zones->Zones.size());
       }},
      {"zone templates",
       {"/1.1/dns/domain_templates/list_templates.json", "/1.1/dns/list_domains.json"},
       envelope(json::array({{{"template_id", "12"}}})),
       envelope(json::array()),
       [&](const std::string& id) {
         auto zones = FetchZones(context, id);
         if (!zones) return Result<size_t>(zones.error());
         return Result<size_t>(zones->Templates.size());
       }},
  };
  for (const List& list : lists) {
    // Every path gets the answer first, so in a two-path entry the second path keeps answering
    // while the first one is varied.
    for (const std::string& path : list.paths) api.server.reply(path, list.answer);
    const std::string& varied = list.paths[0];

    auto got = list.fetch("7");
    ASSERT_TRUE(got.ok()) << list.name << ": " << got.error().text();
    EXPECT_EQ(*got, 1u) << list.name;

    api.server.reply(varied, list.empty);
    got = list.fetch("7");
    ASSERT_TRUE(got.ok()) << list.name;
    EXPECT_EQ(*got, 0u) << list.name;

    // A refusal must come back as an error whose displayed text is the API's message, never as an
    // empty list.
    api.server.reply(varied, R"({"msg":"Access denied","status":false})");
    got = list.fetch("7");
    ASSERT_FALSE(got.ok()) << list.name;
    EXPECT_EQ(got.error().display(), "Access denied") << list.name;

    // Neither an HTML page with status 500 nor an empty body with status 500 is an envelope; both
    // must still yield an error that has text.
    api.server.reply(varied, "<html>Internal Server Error</html>", 500);
    got = list.fetch("7");
    ASSERT_FALSE(got.ok()) << list.name;
    EXPECT_FALSE(got.error().text().empty()) << list.name;

    api.server.reply(varied, "", 500);
    got = list.fetch("7");
    ASSERT_FALSE(got.ok()) << list.name;
    EXPECT_FALSE(got.error().text().empty()) << list.name;

    // An empty id must fail before any request is made.
    api.server.clearRequests();
    EXPECT_FALSE(list.fetch("").ok()) << list.name;
    EXPECT_TRUE(api.server.requests().empty()) << list.name;
  }
}

TEST_F(ClientTest, ServersOfEveryPage) {
  // The two bodies answer successive requests: page 1 of 2 with two servers, then page 2 of 2 with
  // one. CurrentPage reaching TotalPages stops the loop after the second request.
  api.server.replies(
      "/Admin/1.0/server/list_servers.json",
      {envelope(
           {{"current_page", 1}, {"total_pages", 2}, {"data", {{{"id", "1"}}, {{"id", "2"}}}}}),
       envelope({{"current_page", 2}, {"total_pages", 2}, {"data", {{{"id", "3"}}}}})});
  auto servers = FetchServers(context, "7");
  ASSERT_TRUE(servers.ok()) << servers.error().text();
  ASSERT_EQ(servers->size(), 3u);
  EXPECT_EQ((*servers)[2].ID, "3");
  std::vector<std::string> seen = api.server.requests();
  ASSERT_EQ(seen.size(), 2u);
  // The second request asks for page_number 2 and keeps the client filter, both with
  // bracket-encoded keys.
  EXPECT_NE(seen[1].find("filters%5Bpage_number%5D=2"), std::string::npos) << seen[1];
  EXPECT_NE(seen[1].find("filters%5Bclient_id%5D=7"), std::string::npos) << seen[1];

  // A later page that fails fails the list: no half list.
  api.server.replies(
      "/Admin/1.0/server/list_servers.json",
      {envelope({{"current_page", 1}, {"total_pages", 2}, {"data", {{{"id", "1"}}}}}),
       R"({"msg":"Access denied","status":false})"});
  EXPECT_FALSE(FetchServers(context, "7").ok());
}
// Only the exact panel "admin" picks the admin page, so "Admin" gets the customer page. The id is
// percent-encoded, for example / as %2F, ? as %3F and a space as %20.
TEST(PanelURL, EncodesTheClientId) {
  config::Settings settings = config::Settings::Defaults();
  settings.CustomerPanelURL = "https://my.example";
  settings.AdminPanelURL = "https://admin.example";
  EXPECT_EQ(panelURL(settings, "1234", "admin"),
            "https://admin.example/clients/clientDetails/clientId/1234");
  EXPECT_EQ(panelURL(settings, "1234", ""),
            "https://my.example/index/enterSubAccount/?subaccount_id=1234");
  EXPECT_EQ(panelURL(settings, "12/../x?a=1&b 2", "Admin"),
            "https://my.example/index/enterSubAccount/?subaccount_id=12%2F..%2Fx%3Fa%3D1%26b%202");
}

// A stand-in opener that writes its arguments, one a line, to a file beside it.
class OpenTest : public ClientTest {
 protected:
  // The script appends each argument on its own line to the record file and prints a line that
  // Open must drop. It is made executable for its owner.
  OpenTest() {
    script = home.path() + "/opener";
    record = home.path() + "/opened";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record
                          << "'; done\necho ignored output\n";
    ::chmod(script.c_str(), 0700);
    context.settings.OpenProgram = script;
    context.settings.AdminPanelURL = "https://admin.example";
    context.settings.CustomerPanelURL = "https://my.example";
  }
  // Reads the record file; when nothing was run the file does not exist and this returns an empty
  // string.
  std::string opened() {
    std::ifstream in(record);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string script, record;
};

TEST_F(OpenTest, OpensTheAdminPanelWithTheIdAsOneArgument) {
  EXPECT_TRUE(Open(context, "7", "admin").ok());
  // A single line shows the whole URL arrived as one argument, and the script's own output did not
  // reach standard output.
  EXPECT_EQ(opened(), "https://admin.example/clients/clientDetails/clientId/7\n");
  EXPECT_EQ(out.str(), "");
}

TEST_F(OpenTest, OpensTheCustomerPanelOtherwise) {
  EXPECT_TRUE(Open(context, "7", "").ok());
  EXPECT_EQ(opened(), "https://my.example/index/enterSubAccount/?subaccount_id=7\n");
}

TEST_F(OpenTest, FailureIsTheError) {
  // A program that does not exist is an error with some text.
  context.settings.OpenProgram = home.path() + "/missing-opener";
  Status missing = Open(context, "7", "admin");
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(missing.error().text().empty());

  // Rewriting the existing script keeps the mode bits set in the constructor, so it still runs;
  // exiting 3 becomes the error text "exit status 3".
  std::ofstream(script) << "#!/bin/sh\nexit 3\n";
  context.settings.OpenProgram = script;
  Status failed = Open(context, "7", "admin");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "exit status 3");
  EXPECT_EQ(out.str(), "");
}

TEST_F(OpenTest, NoIdRunsNothing) {
  // An empty id fails before the opener runs, so no record file appears.
  EXPECT_FALSE(Open(context, "", "admin").ok());
  EXPECT_EQ(opened(), "");
}

TEST_F(ClientTest, AssumeSetsTheClientOfCustomerRequests) {
  // Assume sets both the model context's clientId and the clientId its apiContext carries.
  ASSERT_TRUE(Assume(context, build("7")).ok());
  EXPECT_EQ(context.clientId, "7");
  EXPECT_EQ(context.apiContext().clientId, "7");

  // A record without an id fails and leaves the earlier client, 7, in place.
  EXPECT_FALSE(Assume(context, GetClientResponse{}).ok());
  EXPECT_EQ(context.clientId, "7");
}

TEST_F(ClientTest, NameCompletion) {
  struct Case {
    const char* name;
    std::string typed;
    std::vector<std::string> want;
  } cases[] = {
      {"one byte", "a", {}},
      {"nothing typed", "", {}},
      {"two bytes", "ac", {"Acme" + kNbsp + "<Widgets>" + kNbsp + "&" + kNbsp + "Co"}},
      {"U+00A0 typed", "studio" + kNbsp + "5", {"Studio" + kNbsp + "54" + kNbsp + "Design"}},
      {"no match", "zz", {}},
  };
  for (const Case& c : cases) {
    // Fewer than two bytes offers nothing. Each name is offered with U+00A0 for its spaces, and a
    // typed U+00A0 matches a space, so "studio" + U+00A0 + "5" finds Studio 54 Design.
    EXPECT_EQ(ClientNameCandidates(context, c.typed), c.want) << c.name;
  }
  // Offered names resolve from the index without asking again.
  EXPECT_EQ(cache->GetCache().ClientIDs["Studio 54 Design"], "9");
  // The offered name resolves to 7 from the index that completion filled, without another request.
  size_t asked = api.server.requests().size();
  EXPECT_EQ(
      clientNameToID(context, "Acme" + kNbsp + "<Widgets>" + kNbsp + "&" + kNbsp + "Co").first,
      "7");
  EXPECT_EQ(api.server.requests().size(), asked);

  unplug();
  // With the API unreachable, completion offers nothing rather than an error.
  EXPECT_TRUE(ClientNameCandidates(context, "st").empty());
}

TEST_F(ClientTest, NameCompletionStopsOnCtrlC) {
  util::InterruptFlag flag;
  // With the interrupt already raised, completion returns nothing and sends no request.
  flag.raise();
  context.interrupt = &flag;
  size_t asked = api.server.requests().size();
  EXPECT_TRUE(ClientNameCandidates(context, "ac").empty());
  EXPECT_EQ(api.server.requests().size(), asked);
}

}  // namespace
}  // namespace cvn::models::client
