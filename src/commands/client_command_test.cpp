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

const std::string kNbsp = "\xC2\xA0";

std::string envelope(const json& ret) {
  return json{{"msg", "Success"}, {"status", true}, {"return", ret}}.dump();
}

class ClientCommand : public testing::CommandTest {
 protected:
  void SetUp() override {
    useCache({"test"});
    install<ClientHandler>();
    api.server.reply("/Admin/1.0/account/client/list_clients.json",
                     envelope({{"data",
                                {{{"client_id", "7"}, {"name", "Acme Widgets"}},
                                 {{"client_id", "8"}, {"name", "Acme Retail NZ"}}}}}));
    api.server.reply("/Admin/1.0/account/client/get.json",
                     envelope({{"client_id", "7"}, {"name", "Acme Widgets"}}));
    api.server.reply("/Admin/1.0/account/contact/list_client_contacts.json",
                     envelope({{"data", {{{"contact_id", "1"}}}}}));
    api.server.reply("/Admin/1.0/account/contact/get_contact.json",
                     envelope({{"contact_id", "1"},
                               {"firstname", "Jo"},
                               {"lastname", "Smith"},
                               {"email", "jo@acme.example"},
                               {"roles", {"Technical"}}}));
    api.server.reply("/Admin/1.0/tag/find_tags.json", envelope(json::array()));
    api.server.reply("/1.1/dns/list_domains.json", envelope({{"data", json::array()}}));
    api.server.reply("/1.1/dns/domain_templates/list_templates.json", envelope(json::array()));
    api.server.reply("/1.1/srs/list_domains.json", envelope({{"data", json::array()}}));
    api.server.reply("/Admin/1.0/server/list_servers.json",
                     envelope({{"current_page", 1}, {"total_pages", 0}, {"data", json::array()}}));
  }

  // The paths asked for since the last call.
  std::vector<std::string> asked() {
    std::vector<std::string> paths;
    auto requests = api.server.requests();
    for (size_t i = seen_; i < requests.size(); ++i) {
      paths.push_back(requests[i].substr(0, requests[i].find('?')));
    }
    seen_ = requests.size();
    return paths;
  }

  size_t seen_ = 0;
};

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
  for (const Case& c : cases) {
    log.clear();
    std::string printed = run(c.line);
    EXPECT_EQ(log.str().substr(0, c.log.size()), c.log) << c.line << "\n" << log.str();
    EXPECT_EQ(printed.substr(0, c.out.size()), c.out) << c.line << "\n" << printed;
  }
  EXPECT_EQ(context.clientId, "7");
}

TEST_F(ClientCommand, ContactsWithAndWithoutListGiveTheSameOutput) {
  log.clear();
  run("client 7 contacts Technical");
  std::string direct = log.str();
  log.clear();
  run("client 7 list contacts Technical");
  EXPECT_EQ(log.str(), direct);
  EXPECT_NE(direct.find("Jo Smith"), std::string::npos);
}

TEST_F(ClientCommand, HelpPagesAskNothing) {
  asked();
  EXPECT_NE(run("client").find("Commands for getting information about clients"),
            std::string::npos);
  std::string list = run("client acme list");
  EXPECT_NE(list.find("List clients Sub Accounts"), std::string::npos) << list;
  EXPECT_EQ(list.find("Assume the current client"), std::string::npos) << list;
  EXPECT_TRUE(asked().empty());
}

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

TEST_F(ClientCommand, UnmatchedLinesDoNothing) {
  asked();
  EXPECT_EQ(run("client 7 open admin extra"), "");
  EXPECT_EQ(run("client 7 nonsense"), "");
  EXPECT_TRUE(asked().empty());
}

TEST_F(ClientCommand, AssumeOfAnUnknownClientChangesNothing) {
  context.clientId = "5";
  api.server.reply("/Admin/1.0/account/client/get.json",
                   R"({"msg":"Client not found","status":false})");
  log.clear();
  run("client Nobody assume");
  EXPECT_EQ(context.clientId, "5");
  EXPECT_NE(log.str().find("Client not found"), std::string::npos) << log.str();
}

TEST_F(ClientCommand, OpenAdminRunsTheOpener) {
  std::string record = home.path() + "/opened";
  std::string script = home.path() + "/opener";
  {
    std::FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s'\n", record.c_str());
    std::fclose(f);
  }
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
  EXPECT_EQ(std::string(buf, n), "https://admin.example/clients/clientDetails/clientId/1234\n");
}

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
      {"client " + widgets + " ", {"dns", "srs", "show", "open", "list", "assume"}},
      {"client " + widgets + " open ", {"admin"}},
      {"client " + widgets + " list ",
       {"contacts", "emails", "dns", "servers", "srs", "sub-accounts"}},
      {"client " + widgets + " list contacts ", {"Accounts", "Domains", "Technical"}},
      {"client " + widgets + " list emails T", {"Technical"}},
      {"client " + widgets + " dns ", {}},
      {"client " + widgets + " srs ", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::complete(root, c.line), c.want) << c.line;
  }
}

}  // namespace
}  // namespace cvn::commands
