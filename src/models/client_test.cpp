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
const std::string kNbsp = "\xC2\xA0";

std::string envelope(const json& ret) {
  return json{{"msg", "Success"}, {"status", true}, {"return", ret}}.dump();
}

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
  ClientTest() {
    cache = std::make_unique<cache::Cache>(cache::CacheOptions{home.path()});
    EXPECT_TRUE(cache->Initialize({"test"}).ok());
    context.cache = cache.get();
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

  Client build(const std::string& typed) {
    Client c = Client::New(context, typed);
    log.clear();
    out.clear();
    return c;
  }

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
    auto [id, found] = clientNameToID(context, c.typed);
    EXPECT_EQ(id, c.id) << c.name;
    EXPECT_EQ(found, c.found) << c.name;
  }
}

TEST_F(ClientTest, SingleWordNameWithDigitResolvesOnceRecorded) {
  cache->GetCache().ClientIDs["Studio54"] = "9";
  EXPECT_EQ(clientNameToID(context, "Studio54").first, "9");
  EXPECT_EQ(clientNameToID(context, "Studio55").first, "Studio55");
}

TEST_F(ClientTest, FetchesStoresAndFallsBackToTheCache) {
  Client c = build("7");
  EXPECT_EQ(c.Client.Name, "Acme <Widgets> & Co");
  ASSERT_TRUE(c.Client.Contacts);
  EXPECT_EQ(c.Client.Contacts->size(), 7u);

  unplug();
  Client cached = Client::New(context, "7");
  EXPECT_EQ(cached.Client.Name, "Acme <Widgets> & Co");
  EXPECT_EQ(log.str().rfind("ERROR: ", 0), 0u) << log.str();

  log.clear();
  Client missing = Client::New(context, "8");
  EXPECT_EQ(missing.Client.ClientID, "");
  EXPECT_EQ(log.str().rfind("ERROR: ", 0), 0u) << log.str();
}

TEST_F(ClientTest, UnknownNameGivesAnEmptyRecordAndNothingOnStandardOutput) {
  Client c = Client::New(context, "Nobody");
  EXPECT_EQ(c.Client.ClientID, "");
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(log.str(), "ERROR: Client not found\n");
}

TEST_F(ClientTest, TagsAreAskedUntilAnAnswerComes) {
  Client c = build("7");
  unplug();
  EXPECT_TRUE(c.getTags().empty());
  EXPECT_FALSE(c.hasTags);
  context.config.Environments["test"].URL = api.server.url();
  ASSERT_EQ(c.getTags().size(), 2u);
  EXPECT_TRUE(c.hasTags);
  size_t asked = api.server.requests().size();
  EXPECT_EQ(c.getTags()[1].Name, "Managed");
  EXPECT_EQ(api.server.requests().size(), asked);
}

TEST_F(ClientTest, DetailsView) {
  Client c = build("7");
  renderClient(c);
  std::string want =
      "\033[33mShowing client: \033[0mAcme <Widgets> & Co (7)\n"
      "\033[33mClient Details\033[0m\n"
      "\033[36m          Name\033[97m:\033[0m Acme <Widgets> & Co \033[90mid: 7\033[0m\n"
      "\033[36m        Parent\033[97m:\033[0m Acme Group \033[90mid: 3\033[0m\n"
      "\033[36m       Website\033[97m:\033[0m https://acme.example\n"
      "\n"
      "\033[36m       Address\033[97m:\033[0m 1 Queen St\n"
      "\033[36m        Suburb\033[97m:\033[0m CBD\n"
      "\033[36m          City\033[97m:\033[0m Auckland 1010\n"
      "\033[36m       Country\033[97m:\033[0m New Zealand\n"
      "\n"
      "\033[91m          Tags\033[97m:\033[0m VIP, Managed\n"
      "\n"
      "\033[32m      Contacts\033[97m:\033[0m \n"
      "\033[32m              \033[97m \033[0m Jo Smith (jo@example.nz) \033[90mid: 1 / roles: "
      "\033[94mAccounts\033[0m, \033[35mTechnical\033[0m\033[0m\n";
  EXPECT_EQ(log.str().substr(0, want.size()), want);
  // Every contact has its compact line, the one without roles included.
  EXPECT_NE(log.str().find("Sam Patel (sam@example.nz) \033[90mid: 4 / roles: \033[0m\n"),
            std::string::npos)
      << log.str();
  EXPECT_NE(log.str().find("id: 7 / roles: \033[0m\n"), std::string::npos);
}

TEST_F(ClientTest, RolesTextKeepsKnownRolesInOrder) {
  Contact c;
  c.Roles = std::vector<std::string>{"Technical", "Billing", "Domains", "Accounts"};
  EXPECT_EQ(rolesText(c),
            "\033[35mTechnical\033[0m, \033[90mDomains\033[0m, \033[94mAccounts\033[0m");
  EXPECT_EQ(rolesText(Contact{}), "");
}

// The first display line of the contact table on a wide terminal: the left and the right
// column's first cells.
TEST_F(ClientTest, ContactTableSplitsByPositionWithAndWithoutRole) {
  context.terminalColumns = [] { return 300; };
  Client c = build("7");
  struct Case {
    const char* name;
    std::optional<std::string> role;
    std::vector<std::string> left, right;
  } cases[] = {
      {"no role", std::nullopt, {"Jo", "Al", "Mere", "Sam"}, {"Lucy", "Tom", "Priya"}},
      {"Technical", "Technical", {"Jo", "Mere"}, {"Tom"}},
      {"Accounts", "Accounts", {"Jo"}, {"Lucy", "Tom"}},
      {"Billing is unknown but filters", "Billing", {}, {"Priya"}},
      {"lower case matches nothing", "accounts", {}, {}},
  };
  for (const Case& k : cases) {
    log.clear();
    RenderContacts(c, k.role, true, false);
    std::vector<std::string> lines = util::split(log.str(), '\n');
    ASSERT_GE(lines.size(), 1u) << k.name;
    EXPECT_EQ(lines[0], "\033[33mShowing contacts for client: \033[0mAcme <Widgets> & Co (7)")
        << k.name;
    // Each contact takes five lines (Name, Phone, Mobile, Roles, empty) in its column.
    auto namesIn = [&](bool leftSide) {
      std::vector<std::string> names;
      for (size_t i = 1; i < lines.size(); i += 5) {
        std::string line = lines[i];
        size_t right = line.find("Name", 20);
        std::string cell = leftSide ? line.substr(0, right)
                                    : (right == std::string::npos ? "" : line.substr(right));
        size_t colon = cell.find("\033[0m ");
        if (cell.find("Name") == std::string::npos || colon == std::string::npos) continue;
        std::string rest = cell.substr(colon + 5);
        names.push_back(rest.substr(0, rest.find(' ')));
      }
      return names;
    };
    EXPECT_EQ(namesIn(true), k.left) << k.name << "\n" << log.str();
    EXPECT_EQ(namesIn(false), k.right) << k.name << "\n" << log.str();
  }
}

TEST_F(ClientTest, ContactTableCell) {
  Client c = build("7");
  RenderContacts(c, std::string("Domains"), true, false);
  // Without a terminal the columns print one after the other: Al (left), then Tom (right).
  std::string want =
      "\033[33mShowing contacts for client: \033[0mAcme <Widgets> & Co (7)\n"
      "\033[36m      Name\033[97m:\033[0m Al Brown (al@example.nz) \033[90mid: 2\033[0m\n"
      "\033[36m     Phone\033[97m:\033[0m (+64) 9 5552\n"
      "\033[36m    Mobile\033[97m:\033[0m -\n"
      "\033[36m     Roles\033[97m:\033[0m \033[90mDomains\033[0m\n"
      "\n"
      "\033[36m      Name\033[97m:\033[0m Tom Wilson (tom@example.nz) \033[90mid: 6\033[0m\n";
  EXPECT_EQ(log.str().substr(0, want.size()), want);
}

TEST_F(ClientTest, EmailRecipients) {
  Client c = build("7");
  struct Case {
    const char* name;
    std::optional<std::string> role;
    std::string recipients;
  } cases[] = {
      {"no role: every contact with a role", std::nullopt,
       "\"Jo Smith\"<jo@example.nz>, \"Al Brown\"<al@example.nz>, \"Mere Ngata\"<mere@example.nz>, "
       "\"Lucy Chen\"<lucy@example.nz>, \"Tom Wilson\"<tom@example.nz>, "
       "\"Priya Singh\"<priya@example.nz>"},
      {"Domains", "Domains", "\"Al Brown\"<al@example.nz>, \"Tom Wilson\"<tom@example.nz>"},
      {"lower case", "accounts", ""},
  };
  for (const Case& k : cases) {
    out.clear();
    log.clear();
    RenderContactEmails(c, k.role);
    EXPECT_EQ(out.str(), "\033[36mEmail Recipients:\033[0m " + k.recipients + "\n\n") << k.name;
    EXPECT_EQ(log.str(),
              "\033[33mShowing email contacts for client: \033[0mAcme <Widgets> & Co (7)\n\n"
              "This output is intended to be copy/pasted into your email client or cerb.\n\n");
  }
}

TEST_F(ClientTest, JsonLineKeepsKeyOrderAndEscapes) {
  serveClients({{{"client_id", "7"}, {"name", "A<b>&c"}, {"website", "x"}}},
               {contact("1", "Jo", "Smith", {"Accounts"})});
  Client c = build("7");
  Render(c, true);
  EXPECT_EQ(out.str(),
            R"({"client_id":"7","name":"A\u003cb\u003e\u0026c","postal_address":"","suburb":"",)"
            R"("city":"","postcode":"","country":"","website":"x","parent_id":"","parent_name":"",)"
            R"("Contacts":[{"contact_id":"1","title":"","firstname":"Jo","lastname":"Smith",)"
            R"("username":"","email":"jo@example.nz","default_contact":"","role_accounts":false,)"
            R"("role_domains":false,"role_technical":false,"phone_cntry":"64","phone_area":"9",)"
            R"("phone_local":"5551","mobile_cntry":"","mobile_area":"","mobile_local":"",)"
            R"("roles":["Accounts"]}]})"
            "\n");
  EXPECT_EQ(log.str(), "");

  out.clear();
  Client none = Client::New(context, "Nobody");
  out.clear();
  Render(none, true);
  EXPECT_NE(out.str().find(R"("Contacts":null})"), std::string::npos) << out.str();
}

TEST_F(ClientTest, ListsOfAClientWithoutIdStopAfterTheirHeading) {
  Client none = Client::New(context, "Nobody");
  log.clear();
  size_t asked = api.server.requests().size();
  renderDNS(none);
  renderServers(none);
  renderSRS(none);
  renderSubAccounts(none);
  EXPECT_EQ(api.server.requests().size(), asked);
  EXPECT_EQ(log.str(),
            "\033[33mListing clients DNS Zones\033[0m\n\033[33mListing clients Servers\033[0m\n"
            "\033[33mListing clients SRS Domains\033[0m\n\033[33mListing clients Sub "
            "Accounts\033[0m\n");
  EXPECT_EQ(out.str(), "");
}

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
  std::string opened() {
    std::ifstream in(record);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string script, record;
};

TEST_F(OpenTest, OpensTheAdminPanelWithTheIdAsOneArgument) {
  Open(build("7"), "admin");
  EXPECT_EQ(opened(), "https://admin.example/clients/clientDetails/clientId/7\n");
  EXPECT_EQ(out.str(), "");
}

TEST_F(OpenTest, OpensTheCustomerPanelOtherwise) {
  Open(build("7"), "");
  EXPECT_EQ(opened(), "https://my.example/index/enterSubAccount/?subaccount_id=7\n");
}

TEST_F(OpenTest, FailureTextOnStandardOutputWithoutNewline) {
  context.settings.OpenProgram = home.path() + "/missing-opener";
  Open(build("7"), "admin");
  EXPECT_FALSE(out.str().empty());
  EXPECT_NE(out.str().back(), '\n');

  out.clear();
  std::ofstream(script) << "#!/bin/sh\nexit 3\n";
  context.settings.OpenProgram = script;
  Open(build("7"), "admin");
  EXPECT_EQ(out.str(), "exit status 3");
}

TEST_F(ClientTest, AssumeSetsTheClientOfCustomerRequests) {
  Client c = build("7");
  ASSERT_TRUE(Assume(context, c).ok());
  EXPECT_EQ(context.clientId, "7");
  EXPECT_EQ(context.apiContext().clientId, "7");
  EXPECT_EQ(log.str(), "\033[33mAssumed client: \033[0mAcme <Widgets> & Co (7)\n");

  Client none = Client::New(context, "Nobody");
  EXPECT_FALSE(Assume(context, none).ok());
  EXPECT_EQ(context.clientId, "7");
}

TEST_F(ClientTest, NameCompletion) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> want;
  } cases[] = {
      {"one byte", "client a", {}},
      {"nothing typed", "client ", {}},
      {"two bytes", "client ac", {"Acme" + kNbsp + "<Widgets>" + kNbsp + "&" + kNbsp + "Co"}},
      {"U+00A0 typed", "client studio" + kNbsp + "5", {"Studio" + kNbsp + "54" + kNbsp + "Design"}},
      {"no match", "client zz", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClientNameCandidates(context, c.line), c.want) << c.name;
  }
  // Offered names resolve from the index without asking again.
  EXPECT_EQ(cache->GetCache().ClientIDs["Studio 54 Design"], "9");
  size_t asked = api.server.requests().size();
  EXPECT_EQ(
      clientNameToID(context, "Acme" + kNbsp + "<Widgets>" + kNbsp + "&" + kNbsp + "Co").first,
      "7");
  EXPECT_EQ(api.server.requests().size(), asked);

  unplug();
  EXPECT_TRUE(ClientNameCandidates(context, "client st").empty());
}

TEST_F(ClientTest, NameCompletionStopsOnCtrlC) {
  util::InterruptFlag flag;
  flag.raise();
  context.interrupt = &flag;
  size_t asked = api.server.requests().size();
  EXPECT_TRUE(ClientNameCandidates(context, "client ac").empty());
  EXPECT_EQ(api.server.requests().size(), asked);
}

}  // namespace
}  // namespace cvn::models::client
