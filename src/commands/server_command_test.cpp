#include "commands/server_command.h"

#include <gtest/gtest.h>

#include "cache/server_list_store.h"
#include "commands/test_fixture.h"
#include "models/server.h"
#include "models/server_test_support.h"
#include "shell/line_editor.h"

namespace cvn::commands {
namespace {

using testing::AnsweringEditor;

using models::server::testing::envelope;
using models::server::testing::hypervisorRecord;
using models::server::testing::kGetServerPath;
using models::server::testing::notFound;
using models::server::testing::virtualServerRecord;

constexpr const char* kChangeState = "/1.1/server/change_state.json";
constexpr const char* kJob = "/1.1/job/get.json";

class ServerCommand : public testing::CommandTest {
 protected:
  void SetUp() override {
    useCache({"test"});
    install<ServerHandler>();
    handler.SetTerm(&editor);
  }

  // get_server.json knows web1.test and hv1.test, each with `rescue` as its rescue state.
  void serve(const std::string& rescue = "") {
    api.server.on(kGetServerPath, [rescue](const httplib::Request& req, httplib::Response& res) {
      for (nlohmann::json record : {virtualServerRecord(), hypervisorRecord()}) {
        if (record["name"] == req.get_param_value("server")) {
          record["rescue"] = rescue;
          res.set_content(envelope(record), "application/json");
          return;
        }
      }
      res.set_content(notFound(), "application/json");
    });
  }

  std::vector<std::string> paths() {
    std::vector<std::string> found;
    for (const std::string& target : api.server.requests()) {
      found.push_back(target.substr(0, target.find('?')));
    }
    return found;
  }

  std::string primaryIP(const std::string& name) {
    return models::server::Server::New(context, name)->GetPrimaryIP();
  }

  AnsweringEditor editor;
};

TEST_F(ServerCommand, LinesReachTheirActions) {
  serve();
  const std::string address = primaryIP("web1.test");
  struct Case {
    std::string line;
    bool script;
    std::string out;  // standard output, exactly; "*" leaves it unchecked
    std::string log;  // a part of the console log; "" means it stays empty
    std::vector<std::string> requests;
  };
  const std::vector<Case> cases = {
      {"server web1.test ip", true, address + "\n", "", {kGetServerPath}},
      {"server web1.test ip",
       false,
       "",
       "\033[38;5;202mIP: \033[0m" + address + "\n",
       {kGetServerPath}},
      {"server web1.test rescue password", false, "", "", {}},
      {"server web1.test ssh user", false, "", "", {}},
      {"server web1.test reboot now", false, "", "", {}},
      {"server nosuch.test",
       false,
       "",
       "\033[31m> \033[0mERROR[Server not found]:\033[0m Server not found.\n",
       {kGetServerPath}},
      {"server hv1.test parent",
       false,
       "",
       "\033[31m> \033[0mERROR[Server not found]:\033[0m Server has no parent.\n",
       {kGetServerPath}},
  };
  for (const Case& c : cases) {
    context.script = c.script;
    log.clear();
    api.server.clearRequests();
    std::string printed = run(c.line);
    EXPECT_EQ(printed, c.out) << c.line;
    if (c.log.empty()) {
      EXPECT_EQ(log.str(), "") << c.line;
    } else {
      EXPECT_NE(log.str().find(c.log), std::string::npos) << c.line << ": " << log.str();
    }
    EXPECT_EQ(paths(), c.requests) << c.line;
  }
}

TEST_F(ServerCommand, HelpPagesNeedNoServer) {
  EXPECT_NE(run("server").find("Commands for working with Servers"), std::string::npos);
  std::string rescue = run("server web1.test rescue");
  EXPECT_NE(rescue.find("server rescue\033[0m - \033[90mEnable / Disable rescue mode on a VPS"),
            std::string::npos)
      << rescue;
  EXPECT_TRUE(api.server.requests().empty());
}

TEST_F(ServerCommand, PowerActionsAskFirst) {
  serve();
  api.server.reply(kChangeState, R"({"status":true,"return":{"job_id":"j1"}})");
  api.server.reply(kJob, R"({"status":true,"return":{"state":"Completed","logs":[]}})");
  for (const char* answer : {"", "n", "yes"}) {
    editor.answers = {answer};
    api.server.clearRequests();
    run("server web1.test reboot");
    EXPECT_EQ(paths(), std::vector<std::string>{kGetServerPath}) << answer;
  }
  editor.answers = {" Y "};
  run("server web1.test reboot");
  api.state->followers().waitAll();
  EXPECT_NE(log.str().find("\033[38;5;202m> \033[33mRebooting server: \033[0mweb1.test\n"),
            std::string::npos)
      << log.str();
  EXPECT_NE(log.str().find("j1\033[0m: \033[0mCompleted\033[0m\n"), std::string::npos) << log.str();
}

TEST_F(ServerCommand, ARefusedOrFailedPowerActionFailsTheCommand) {
  serve();
  struct Case {
    const char* name;
    std::string reply;
    int status;
    bool failed;
  } cases[] = {
      {"accepted", R"({"status":true,"return":{"job_id":""}})", 200, false},
      {"refused", R"({"status":false,"msg":"Server is locked"})", 200, true},
      {"rate limited", std::string(R"({"msg":")") + std::string(api::kRateLimitMessage) + "\"}",
       429, true},
  };
  for (const auto& c : cases) {
    api.server.reply(kChangeState, c.reply, c.status);
    editor.answers = {"y"};
    run("server web1.test reboot");
    EXPECT_EQ(context.commandFailed, c.failed) << c.name;
  }
}

TEST_F(ServerCommand, RescuePasswordLivesUntilRescueIsDisabled) {
  serve();
  api.server.reply(kChangeState, R"({"status":true,"return":{"job_id":"j2","password":"s3cret"}})");
  api.server.reply(kJob, R"({"status":true,"return":{"state":"Completed","logs":[]}})");
  run("server web1.test rescue enable");
  api.state->followers().waitAll();
  EXPECT_EQ(run("server web1.test rescue password"),
            "The temporary rescue password for server web1.test is: s3cret\n");
  EXPECT_EQ(run("server WEB1.test rescue password"), "");
  run("server web1.test rescue disable");
  api.state->followers().waitAll();
  EXPECT_EQ(run("server web1.test rescue password"), "");
}

TEST_F(ServerCommand, RescueStateOfTheRecordIsChecked) {
  serve("1");
  run("server web1.test rescue enable");
  EXPECT_NE(log.str().find("ERROR[Unable to enable rescue mode]:\033[0m Server is already in "
                           "rescue mode.\n"),
            std::string::npos)
      << log.str();
  serve("0");
  log.clear();
  run("server web1.test rescue disable");
  EXPECT_NE(log.str().find("ERROR[Unable to disable rescue mode]:\033[0m Server is not in rescue "
                           "mode, try enable.\n"),
            std::string::npos)
      << log.str();
  for (const std::string& path : paths()) EXPECT_NE(path, kChangeState);
}

TEST_F(ServerCommand, CompletionOffersActionsAfterAName) {
  cache::ServerListStore::Entry web1;
  web1.ID = "20001";
  web1.Name = "web1.test";
  (void)cache->servers().Add("test", {web1});
  shell::CompletionItem root = handler.Completer();
  EXPECT_EQ(shell::complete(root, "server web1.test "),
            (std::vector<std::string>{"boot", "ip", "reboot", "children", "containers", "parent",
                                      "rescue", "show", "shutdown", "ssh"}));
  EXPECT_EQ(shell::complete(root, "server web1.test ssh "),
            (std::vector<std::string>{"known-hosts", "parent", "user", "root"}));
  EXPECT_EQ(shell::complete(root, "server web1.test containers type "),
            (std::vector<std::string>{"infrastructure", "integrated", "service", "www"}));
}

}  // namespace
}  // namespace cvn::commands

namespace cvn::commands {
namespace {

TEST_F(ServerCommand, ServerNamesAreOfferedUpToAHundred) {
  std::vector<cache::ServerListStore::Entry> list;
  for (int i = 0; i < 101; ++i) {
    cache::ServerListStore::Entry e;
    e.ID = std::to_string(1000 + i);
    e.Name = (i < 100 ? "app" : "apx") + std::to_string(i) + ".test";
    list.push_back(e);
  }
  ASSERT_TRUE(cache->servers().Add("test", list).empty());
  shell::CompletionItem root = handler.Completer();
  EXPECT_EQ(shell::complete(root, "server app").size(), 100u);
  EXPECT_EQ(shell::complete(root, "server app99").size(), 1u);
  // 101 names begin with "ap": too many to offer.
  EXPECT_TRUE(shell::complete(root, "server ap").empty());
  EXPECT_EQ(shell::complete(root, "server apx"), std::vector<std::string>{"apx100.test"});
}

}  // namespace
}  // namespace cvn::commands
