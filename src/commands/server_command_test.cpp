/*
 * Drives the server command end to end through the shared command fixture. Each test installs
 * ServerHandler, scripts the API test server's replies, runs a command line, and then checks four
 * things: the outcome, standard output, the console log and the request paths the API saw. SetUp
 * writes a small shell script as the SSH program so the ssh cases can read back its arguments and
 * exit status. Tests that skip serve() exercise the not-found and unavailable paths. Job output in
 * the log is checked only after waitAll() lets the background followers finish.
 */
#include "commands/server_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "cache/containers_store.h"
#include "cache/server_list_store.h"
#include "cache/server_record_store.h"
#include "commands/test_fixture.h"
#include "models/server.h"
#include "models/server_test_support.h"
#include "shell/line_editor.h"

namespace cvn::commands {
namespace {

// Answers as scripted and keeps the prompts it was given.
class AnsweringEditor : public testing::AnsweringEditor {
 public:
  // Stores every prompt so asked() can search them later. It does not forward to the base class,
  // and the list grows until a test clears it.
  void setPrompt(const std::string& prompt) override { prompts.push_back(prompt); }
  // Whether a prompt held `text`.
  bool asked(const std::string& text) const {
    // Matches substrings, so a test can pass just the question text and ignore whatever surrounds
    // it.
    for (const std::string& p : prompts)
      if (p.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> prompts;
};

using models::server::testing::containerHostRecord;
using models::server::testing::envelope;
using models::server::testing::hypervisorRecord;
using models::server::testing::kGetServerPath;
using models::server::testing::notFound;
using models::server::testing::virtualServerRecord;

// Completion offers a label that contains a space with this byte pair in place of the space, so
// "Main site" stays one word; see the label cases in CompletionIsDerivedFromTheRoutes.
const std::string kNbsp = "\xC2\xA0";

// Paths as paths() reports them, without their query strings. Power actions and rescue switches
// post to change_state, and the followers poll job/get.
constexpr const char* kChangeState = "/1.1/server/change_state.json";
constexpr const char* kJob = "/1.1/job/get.json";
constexpr const char* kStacks = "/Admin/1.0/cloud/stack/list_all.json";
constexpr const char* kVolumeGroups = "/Admin/1.0/server/list_volume_groups.json";

// Exact log text for a record that cannot be fetched and is not cached; tests search for it as a
// substring.
const std::string kUnavailable =
    "\033[33mUNAVAILABLE: \033[0mThe server does not exist in cache.\n";
// Log text for a name the scripted get_server handler answers with notFound(), such as
// nosuch.test.
const std::string kServerNotFound =
    "\033[31m> \033[0mERROR[Server not found]:\033[0m Server not found.\n";

// Compose file of the "shop" stack. Its one service carries the label Storefront and the type www,
// which is why "containers type www" finds a container and the listing shows "Storefront
// (shop-app)  shop".
constexpr const char* kCompose = R"(services:
  app:
    container_name: shop-app
    image: reg.example/shop/app:3.1
    labels:
      - nz.corvane.container.label=Storefront
      - nz.corvane.container.type=www
)";

// A missing file gives "", because nothing can be copied from an unopened stream; sshArgs() relies
// on this to prove the SSH program never ran.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ServerCommand : public testing::CommandTest {
 protected:
  // SetTerm routes the command's confirmation prompts to the editor, so each run consumes the
  // answers a test puts in editor.answers.
  void SetUp() override {
    useCache({"test"});
    install<ServerHandler>();
    handler.SetTerm(&editor);
    // A stand-in SSH program: its arguments one per line, then the status <N> when the user
    // is "exit<N>", else 0.
    context.settings.SSHProgram = home.path() + "/fake-ssh";
    std::ofstream(context.settings.SSHProgram)
        << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << argsFile() << "'\n"
        << "for last; do :; done\nuser=${last%%@*}\n"
        << "case \"$user\" in exit[0-9]*) exit \"${user#exit}\";; esac\n";
    ::chmod(context.settings.SSHProgram.c_str(), 0755);
    context.settings.SSHKeygenProgram = context.settings.SSHProgram;
  }

  // Lives in the fixture's temporary home, so no test sees another fixture's file.
  std::string argsFile() const { return home.path() + "/ssh-args"; }
  // What the stand-in was given, and forgets it.
  std::string sshArgs() {
    std::string args = readFile(argsFile());
    // Deleting the file makes the next call return "" unless the program runs again. Without this,
    // a case could pass on the previous case's arguments.
    std::remove(argsFile().c_str());
    return args;
  }

  // get_server.json knows web1.test, hv1.test and cldcon1.test, each with `rescue` as its
  // rescue state; the stacks of cldcon1.test hold one container, and one stack has none.
  void serve(const std::string& rescue = "") {
    // Looks the record up by the "server" query parameter. Each name's record gets the given
    // rescue value; any other name, e.g. nosuch.test, gets notFound().
    api.server.on(kGetServerPath, [rescue](const httplib::Request& req, httplib::Response& res) {
      for (nlohmann::json record :
           {virtualServerRecord(), hypervisorRecord(), containerHostRecord()}) {
        if (record["name"] == req.get_param_value("server")) {
          record["rescue"] = rescue;
          res.set_content(envelope(record), "application/json");
          return;
        }
      }
      res.set_content(notFound(), "application/json");
    });
    // Both stacks belong to cldcon1.test. The blog stack's compose file has no services, so it
    // adds no container, but its name and label are still offered by completion.
    api.server.reply(kStacks, envelope({{"data",
                                         {{{"name", "shop"},
                                           {"label", "Shop"},
                                           {"server_name", "cldcon1.test"},
                                           {"docker_file", kCompose}},
                                          {{"name", "blog"},
                                           {"label", "Main site"},
                                           {"server_name", "cldcon1.test"},
                                           {"docker_file", "services: {}\n"}}}}}));
    // The hypervisor's detail and parent views request volume groups; an empty array is enough for
    // the "Volume Groups" heading to appear.
    api.server.reply(kVolumeGroups, envelope(nlohmann::json::array()));
  }

  // Keeps order and duplicates, so a case can require get_server exactly twice.
  std::vector<std::string> paths() {
    std::vector<std::string> found;
    for (const std::string& target : api.server.requests()) {
      found.push_back(target.substr(0, target.find('?')));
    }
    return found;
  }

  // Asks the model for the address, so the expected ip output follows the record instead of a
  // hard-coded copy. The fetch happens before the cases clear their requests.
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
    Outcome outcome;
    std::string out;  // standard output, exactly
    std::string log;  // a part of the console log; "" means it stays empty
    std::vector<std::string> requests;
  };
  // Cases cover both modes. In script mode ip prints the bare address to stdout, while interactive
  // mode puts a coloured line in the log. Only the hypervisor's views request volume groups. An
  // unknown container prints "\n" to stdout in script mode for dockerfile. hv1.test has no parent.
  // "rescue password" with nothing stored, "ssh user" without a name, and "reboot now" each end
  // without any request.
  const std::vector<Case> cases = {
      {"server web1.test ip", true, Outcome::Done(), address + "\n", "", {kGetServerPath}},
      {"server web1.test ip",
       false,
       Outcome::Done(),
       "",
       "\033[38;5;202mIP: \033[0m" + address + "\n",
       {kGetServerPath}},
      {"server web1.test",
       false,
       Outcome::Done(),
       "",
       "Server: \033[0mWeb One (web1.test)",
       {kGetServerPath, kGetServerPath}},
      {"server web1.test", true, Outcome::Done(), "*", "", {kGetServerPath}},
      {"server hv1.test show",
       false,
       Outcome::Done(),
       "",
       "Volume Groups",
       {kGetServerPath, kVolumeGroups}},
      {"server web1.test parent",
       false,
       Outcome::Done(),
       "",
       "Server: \033[0mHV1 (hv1.test)",
       {kGetServerPath, kGetServerPath, kVolumeGroups}},
      {"server web1.test parent children",
       false,
       Outcome::Done(),
       "",
       "Showing children for server\033[97m:\033[0m hv1.test",
       {kGetServerPath, kGetServerPath}},
      {"server hv1.test children", true, Outcome::Done(), "null\n", "", {kGetServerPath}},
      {"server cldcon1.test containers",
       false,
       Outcome::Done(),
       "",
       "Storefront (shop-app)  shop",
       {kGetServerPath, kStacks}},
      {"server cldcon1.test containers type www",
       true,
       Outcome::Done(),
       "*",
       "",
       {kGetServerPath, kStacks}},
      {"server cldcon1.test containers name shop",
       false,
       Outcome::Done(),
       "",
       "\033[33mContainer shop-app\033[0m",
       {kGetServerPath, kStacks}},
      {"server cldcon1.test containers label Shop dockerfile",
       true,
       Outcome::Done(),
       std::string(kCompose) + "\n",
       "",
       {kGetServerPath, kStacks}},
      {"server cldcon1.test containers name nope",
       false,
       Outcome::NotFound(),
       "",
       "Container not found\n",
       {kGetServerPath, kStacks}},
      {"server cldcon1.test containers name nope dockerfile",
       true,
       Outcome::NotFound(),
       "\n",
       "",
       {kGetServerPath, kStacks}},
      {"server web1.test rescue password", false, Outcome::NotFound(), "", "", {}},
      {"server web1.test ssh user", false, Outcome::Usage(), "", "", {}},
      {"server web1.test reboot now", false, Outcome::Usage(), "", "", {}},
      {"server nosuch.test", false, Outcome::NotFound(), "", kServerNotFound, {kGetServerPath}},
      {"server nosuch.test", true, Outcome::NotFound(), "", kServerNotFound, {kGetServerPath}},
      {"server nosuch.test children",
       false,
       Outcome::NotFound(),
       "",
       kServerNotFound,
       {kGetServerPath}},
      {"server hv1.test parent",
       false,
       Outcome::NotFound(),
       "",
       "\033[31m> \033[0mERROR[Server not found]:\033[0m Server has no parent.\n",
       {kGetServerPath}},
  };
  // Mode, log and request list are reset for each case so it is judged alone.
  for (const Case& c : cases) {
    context.script = c.script;
    log.clear();
    api.server.clearRequests();
    std::string printed = run(c.line);
    EXPECT_EQ(outcome, c.outcome) << c.line;
    // "*" accepts any non-empty output; it is used where the exact text, such as the detail view
    // or the container list, is not pinned.
    if (c.out == "*") {
      EXPECT_FALSE(printed.empty()) << c.line;
    } else {
      EXPECT_EQ(printed, c.out) << c.line;
    }
    // An empty expectation means the log must stay empty, not that it goes unchecked.
    if (c.log.empty()) {
      EXPECT_EQ(log.str(), "") << c.line;
    } else {
      EXPECT_NE(log.str().find(c.log), std::string::npos) << c.line << ": " << log.str();
    }
    EXPECT_EQ(paths(), c.requests) << c.line;
  }
}

// A bare "server" and "rescue" without a subcommand print help pages. No request is made even
// though web1.test is named and serve() was never called.
TEST_F(ServerCommand, HelpPagesNeedNoServer) {
  EXPECT_NE(run("server").find("Commands for working with Servers"), std::string::npos);
  EXPECT_EQ(outcome, Outcome::Done());
  std::string rescue = run("server web1.test rescue");
  EXPECT_NE(rescue.find("server rescue\033[0m - \033[90mEnable / Disable rescue mode on a VPS"),
            std::string::npos)
      << rescue;
  EXPECT_EQ(outcome, Outcome::Done());
  EXPECT_TRUE(api.server.requests().empty());
}

// The answers "", "n" and "yes" all decline, so each of those runs requests only the record. " Y "
// is accepted, which shows the answer is trimmed and compared without regard to case; only "y"
// itself passes, not "yes".
TEST_F(ServerCommand, PowerActionsAskFirst) {
  serve();
  api.server.reply(kChangeState, R"({"status":true,"return":{"job_id":"j1"}})");
  api.server.reply(kJob, R"({"status":true,"return":{"state":"Completed","logs":[]}})");
  for (const char* answer : {"", "n", "yes"}) {
    editor.answers = {answer};
    api.server.clearRequests();
    run("server web1.test reboot");
    EXPECT_EQ(outcome, Outcome::Done()) << answer;
    EXPECT_EQ(paths(), std::vector<std::string>{kGetServerPath}) << answer;
  }
  editor.answers = {" Y "};
  run("server web1.test reboot");
  EXPECT_EQ(outcome, Outcome::Done());
  // The job is followed in the background, so the Completed line may be missing until waitAll
  // returns.
  api.state->followers().waitAll();
  EXPECT_NE(log.str().find("\033[38;5;202m> \033[33mRebooting server: \033[0mweb1.test\n"),
            std::string::npos)
      << log.str();
  EXPECT_NE(log.str().find("j1\033[0m: \033[0mCompleted\033[0m\n"), std::string::npos) << log.str();
}

// Maps change_state replies to outcomes. Status false is Refused and shows the API's message. A
// 429, a 500 or an undecodable body is Failed, with the titled error. An empty job id is still
// Done. Status true with a message and no job id is Done and shows the message.
TEST_F(ServerCommand, ARefusedOrFailedPowerActionFailsTheCommand) {
  serve();
  struct Case {
    const char* name;
    std::string reply;
    int status;
    Outcome outcome;
    std::string log;  // a part of the console log after the question
  } cases[] = {
      {"accepted", R"({"status":true,"return":{"job_id":""}})", 200, Outcome::Done(), ""},
      {"refused", R"({"status":false,"msg":"Server is locked"})", 200, Outcome::Refused(),
       "\033[31m> \033[0mServer is locked\n"},
      {"rate limited", std::string(R"({"msg":")") + std::string(api::kRateLimitMessage) + "\"}",
       429, Outcome::Failed(), "ERROR[Unable to reboot server]:"},
      {"server error", "<html>oops</html>", 500, Outcome::Failed(),
       "ERROR[Unable to reboot server]:"},
      {"undecodable", "{not json", 200, Outcome::Failed(), "ERROR[Unable to reboot server]:"},
      {"nothing to do", R"({"status":true,"msg":"Server is already running","return":{}})", 200,
       Outcome::Done(), "\033[38;5;202m> \033[0mServer is already running\n"},
  };
  for (const auto& c : cases) {
    // The reply is replaced for each case, and the answer list is refilled because each run
    // consumes one answer.
    api.server.reply(kChangeState, c.reply, c.status);
    editor.answers = {"y"};
    log.clear();
    run("server web1.test reboot");
    EXPECT_EQ(outcome, c.outcome) << c.name;
    // For "accepted" the expected text is "", which find() locates at position 0, so that case
    // checks only the outcome.
    EXPECT_NE(log.str().find(c.log), std::string::npos) << c.name << ": " << log.str();
  }
}

TEST_F(ServerCommand, AConfirmedActionWithTheApiUnreachableSaysSoAndFails) {
  serve();
  // The record is cached by a first look; then the API goes away.
  ASSERT_TRUE(models::server::Server::New(context, "web1.test").ok());
  // A loopback address on port 1, where the test expects nothing to answer, so every request the
  // command sends fails to connect.
  context.config.Environments["test"].URL = "http://127.0.0.1:1";
  struct Case {
    const char* line;
    const char* title;
  } cases[] = {
      {"server web1.test reboot", "Unable to reboot server"},
      {"server web1.test boot", "Unable to boot server"},
      {"server web1.test shutdown", "Unable to shutdown server"},
  };
  for (const auto& c : cases) {
    editor.answers = {"y"};
    log.clear();
    run(c.line);
    EXPECT_EQ(outcome, Outcome::Failed()) << c.line;
    std::string text = log.str();
    EXPECT_NE(text.find("\033[31m> \033[0mERROR[" + std::string(c.title) + "]:"), std::string::npos)
        << c.line << ": " << text;
  }
  // Declining sends nothing, so the outcome stays Done even with the API unreachable.
  editor.answers = {"n"};
  run("server web1.test reboot");
  EXPECT_EQ(outcome, Outcome::Done());
  log.clear();
  editor.answers = {"y"};
  // Rescue enable gets past the cached record's rescue check and fails only when it sends the
  // change, with its own title.
  run("server web1.test rescue enable");
  EXPECT_EQ(outcome, Outcome::Failed());
  EXPECT_NE(log.str().find("ERROR[Unable to enable rescue mode]:"), std::string::npos) << log.str();
}

// The record cannot be had (the API fails) and nothing is cached: nothing is asked for a
// server whose name and client are unknown, and nothing is started.
TEST_F(ServerCommand, WithoutTheRecordNothingIsSent) {
  // The server list knows the name, ID and address, but no record is cached. The test requires Add
  // to report nothing back.
  cache::ServerListStore::Entry listed;
  listed.ID = "20001";
  listed.Name = "web1.test";
  listed.PrimaryIP = "198.51.100.5";
  ASSERT_TRUE(cache->servers().Add("test", {listed}).empty());
  struct Reply {
    const char* name;
    std::string body;
    int status;
  } replies[] = {
      {"server error", "<html>oops</html>", 500},
      {"rate limited", std::string(R"({"msg":")") + std::string(api::kRateLimitMessage) + "\"}",
       429},
      {"undecodable", "{not json", 200},
  };
  const char* lines[] = {
      "server web1.test containers",
      "server web1.test containers name shop",
      "server web1.test containers label Shop dockerfile",
      "server web1.test reboot",
      "server web1.test boot",
      "server web1.test shutdown",
      "server web1.test rescue enable",
      "server web1.test rescue disable",
      "server web1.test ssh",
      "server web1.test ssh root",
      "server web1.test ssh user bob",
      "server web1.test ssh known-hosts",
      "server web1.test ssh parent",
      "server web1.test parent",
      "server web1.test parent children",
      "server web1.test children",
      "server web1.test",
  };
  // Each failing reply is checked against every line, from listings and power actions to ssh and
  // the views.
  for (const Reply& r : replies) {
    api.server.reply(kGetServerPath, r.body, r.status);
    for (const char* line : lines) {
      SCOPED_TRACE(std::string(r.name) + ": " + line);
      // "y" is ready and the read count is zeroed so that reads==0 proves no question was put. An
      // empty sshArgs() proves the SSH program never started.
      editor.answers = {"y"};
      editor.reads = 0;
      log.clear();
      api.server.clearRequests();
      // Nothing reaches standard output; the only sign is kUnavailable in the log.
      EXPECT_EQ(run(line), "");
      EXPECT_EQ(outcome, Outcome::NotFound());
      EXPECT_NE(log.str().find(kUnavailable), std::string::npos) << log.str();
      // The record alone is asked for (again while the API says to slow down).
      std::vector<std::string> asked = paths();
      EXPECT_FALSE(asked.empty());
      for (const std::string& path : asked) EXPECT_EQ(path, kGetServerPath);
      EXPECT_EQ(editor.reads, 0);
      EXPECT_EQ(sshArgs(), "");
    }
  }
}

// With no listener and an empty cache, script mode still ends NotFound but leaves the log empty.
// For ip, script mode prints a blank line and interactive mode prints nothing.
TEST_F(ServerCommand, TheApiDownAndNothingCached) {
  context.config.Environments["test"].URL = "http://127.0.0.1:1";
  for (bool script : {false, true}) {
    context.script = script;
    log.clear();
    EXPECT_EQ(run("server web1.test"), "");
    EXPECT_EQ(outcome, Outcome::NotFound());
    // (Script mode's console log is silent: the exit status says it.)
    if (!script) {
      EXPECT_NE(log.str().find(kUnavailable), std::string::npos) << log.str();
    }
    // No address in the server list either.
    EXPECT_EQ(run("server web1.test ip"), script ? "\n" : "");
    EXPECT_EQ(outcome, Outcome::NotFound());
  }
}

// A stacks reply with status false fails every containers form in both modes, with the API's
// message and nothing on stdout.
TEST_F(ServerCommand, AFailedContainerListingIsNoEmptyList) {
  serve();
  api.server.reply(kStacks, R"({"msg":"Access denied","status":false,"return":null})");
  for (bool script : {false, true}) {
    context.script = script;
    for (const char* line :
         {"server cldcon1.test containers", "server cldcon1.test containers type www",
          "server cldcon1.test containers name shop",
          "server cldcon1.test containers label Shop dockerfile"}) {
      log.clear();
      EXPECT_EQ(run(line), "") << line;
      EXPECT_EQ(outcome, Outcome::Failed()) << line;
      EXPECT_EQ(log.str(),
                "\033[31m> \033[0mERROR[Unable to list containers]:\033[0m Access denied.\n")
          << line;
    }
  }
  // The detail view leaves out counts it could not make.
  context.script = false;
  // The detail view still prints its header but drops the Infrastructure count, and the command
  // ends Failed.
  log.clear();
  run("server cldcon1.test");
  EXPECT_EQ(outcome, Outcome::Failed());
  EXPECT_NE(log.str().find("Server: \033[0mContainers (cldcon1.test)"), std::string::npos);
  EXPECT_EQ(log.str().find("Infrastructure"), std::string::npos) << log.str();
}

// Without a user the command's default user is used, and parent connects to the hypervisor's
// address 192.0.2.11. known-hosts calls the key tool with -R and the address and ends Done,
// whereas a login ends Exited with the program's status.
TEST_F(ServerCommand, SSHPassesTheProgramsStatusThrough) {
  serve();
  struct Case {
    const char* line;
    Outcome outcome;
    std::string args;
  } cases[] = {
      {"server web1.test ssh", Outcome::Exited(0), "corvane@198.51.100.5\n"},
      {"server web1.test ssh root", Outcome::Exited(0), "root@198.51.100.5\n"},
      {"server web1.test ssh user exit3", Outcome::Exited(3), "exit3@198.51.100.5\n"},
      {"server web1.test ssh parent", Outcome::Exited(0), "corvane@192.0.2.11\n"},
      {"server web1.test ssh known-hosts", Outcome::Done(), "-R\n198.51.100.5\n"},
      {"server web1.test ssh parent known-hosts", Outcome::Done(), "-R\n192.0.2.11\n"},
  };
  for (const auto& c : cases) {
    run(c.line);
    EXPECT_EQ(outcome, c.outcome) << c.line;
    EXPECT_EQ(sshArgs(), c.args) << c.line;
  }
  // The last table case ended Done, which reports exit status 0.
  EXPECT_EQ(outcome.exitStatus(), 0);
  run("server web1.test ssh user exit3");
  EXPECT_EQ(outcome.exitStatus(), 3);

  // No program exists at this path, so the command fails instead of exiting with a status.
  context.settings.SSHProgram = home.path() + "/missing";
  run("server web1.test ssh");
  EXPECT_EQ(outcome, Outcome::Failed());
}

// Enable's change_state reply carries the password. Once its job is followed, the password can be
// read back until a disable succeeds.
TEST_F(ServerCommand, RescuePasswordLivesUntilRescueIsDisabled) {
  serve();
  api.server.reply(kChangeState, R"({"status":true,"return":{"job_id":"j2","password":"s3cret"}})");
  api.server.reply(kJob, R"({"status":true,"return":{"state":"Completed","logs":[]}})");
  editor.answers = {"y"};
  run("server web1.test rescue enable");
  EXPECT_EQ(outcome, Outcome::Done());
  api.state->followers().waitAll();
  EXPECT_EQ(run("server web1.test rescue password"),
            "The temporary rescue password for server web1.test is: s3cret\n");
  EXPECT_EQ(outcome, Outcome::Done());
  // The name is matched exactly, so the upper-case spelling finds no password.
  EXPECT_EQ(run("server WEB1.test rescue password"), "");
  EXPECT_EQ(outcome, Outcome::NotFound());
  // A disable that is refused, fails or is not confirmed leaves rescue mode on, and the
  // password with it.
  struct Kept {
    const char* name;
    std::string reply;
    int status;
    const char* answer;
    Outcome outcome;
  } kept[] = {
      {"refused", R"({"status":false,"msg":"Job already running"})", 200, "y", Outcome::Refused()},
      {"refused with a conflict", R"({"status":false,"msg":"Server web1.test is locked"})", 409,
       "y", Outcome::Refused()},
      {"error page", "<html>Bad gateway</html>", 502, "y", Outcome::Failed()},
      {"garbled", "{not json", 200, "y", Outcome::Failed()},
      {"answered no", R"({"status":true,"return":{"job_id":"j9"}})", 200, "n", Outcome::Done()},
      {"no answer", R"({"status":true,"return":{"job_id":"j9"}})", 200, "", Outcome::Done()},
  };
  // Each refused, failed or declined disable must leave the same password readable.
  for (const Kept& k : kept) {
    api.server.reply(kChangeState, k.reply, k.status);
    editor.answers = {k.answer};
    run("server web1.test rescue disable");
    EXPECT_EQ(outcome, k.outcome) << k.name;
    EXPECT_EQ(run("server web1.test rescue password"),
              "The temporary rescue password for server web1.test is: s3cret\n")
        << k.name;
  }
  // job/get still answers Completed from the earlier reply, so this job finishes on its first
  // poll.
  api.server.reply(kChangeState, R"({"status":true,"return":{"job_id":"j3"}})");
  editor.answers = {"y"};
  run("server web1.test rescue disable");
  EXPECT_EQ(outcome, Outcome::Done());
  api.state->followers().waitAll();
  // Checked after the followers finish: once a disable goes through, no password is left to print.
  EXPECT_EQ(run("server web1.test rescue password"), "");
}

// Switching rescue mode reboots the server: it is asked for as the power actions are, and
// an answer other than "y" sends nothing.
TEST_F(ServerCommand, RescueModeIsAskedFor) {
  serve();
  api.server.reply(kChangeState, R"({"status":true,"return":{"job_id":"j2","password":"s3cret"}})");
  api.server.reply(kJob, R"({"status":true,"return":{"state":"Completed","logs":[]}})");
  struct Case {
    const char* line;
    const char* question;
  } cases[] = {
      {"server web1.test rescue enable",
       "\033[33mAre you sure you want to enable rescue mode for server 'web1.test'\033[0m [N/y]: "},
      {"server web1.test rescue disable",
       "\033[33mAre you sure you want to disable rescue mode for server 'web1.test'\033[0m "
       "[N/y]: "},
  };
  // Each question gets three declining answers. The prompt must contain the exact question with
  // its [N/y] suffix, only the record is requested, and the log stays empty.
  for (const Case& c : cases) {
    for (const char* answer : {"", "n", "yes"}) {
      editor.answers = {answer};
      editor.prompts.clear();
      api.server.clearRequests();
      log.clear();
      EXPECT_EQ(run(c.line), "") << c.line << " / " << answer;
      EXPECT_EQ(outcome, Outcome::Done()) << c.line << " / " << answer;
      EXPECT_TRUE(editor.asked(c.question)) << c.line;
      EXPECT_EQ(paths(), std::vector<std::string>{kGetServerPath}) << c.line << " / " << answer;
      EXPECT_EQ(log.str(), "") << c.line << " / " << answer;
    }
  }
  // None of the declines stored a password.
  EXPECT_EQ(run("server web1.test rescue password"), "");
  // A lone upper-case Y is accepted.
  editor.answers = {"Y"};
  run("server web1.test rescue enable");
  EXPECT_EQ(outcome, Outcome::Done());
  api.state->followers().waitAll();
  EXPECT_NE(log.str().find("Enabling rescue mode for server: \033[0mweb1.test"), std::string::npos)
      << log.str();
  EXPECT_NE(run("server web1.test rescue password"), "");
}

TEST_F(ServerCommand, RescueStateOfTheRecordIsChecked) {
  // The record says the server is already in rescue mode, so enable is refused from the record
  // alone.
  serve("1");
  run("server web1.test rescue enable");
  EXPECT_EQ(outcome, Outcome::Refused());
  EXPECT_NE(log.str().find("ERROR[Unable to enable rescue mode]:\033[0m Server is already in "
                           "rescue mode.\n"),
            std::string::npos)
      << log.str();
  // Registers the record anew with rescue "0", so disable is refused the same way.
  serve("0");
  log.clear();
  run("server web1.test rescue disable");
  EXPECT_EQ(outcome, Outcome::Refused());
  EXPECT_NE(log.str().find("ERROR[Unable to disable rescue mode]:\033[0m Server is not in rescue "
                           "mode, try enable.\n"),
            std::string::npos)
      << log.str();
  // Requests were never cleared in this test, so this covers both runs: neither sent a change.
  for (const std::string& path : paths()) EXPECT_NE(path, kChangeState);
  // Nothing is asked of what the record already refuses.
  EXPECT_EQ(editor.reads, 0);
}

// What a job says comes from the API: the console log shows its control characters.
TEST_F(ServerCommand, JobMessagesReachTheLogSafely) {
  // The job id and the log message hold ESC, BEL, CR and the character U+202E.
  serve();
  api.server.reply(kChangeState, R"({"status":true,"return":{"job_id":"j\u001b[2J4"}})");
  // Two polls are scripted in order, first Running with one log entry, then Completed.
  api.server.replies(kJob, {R"({"status":true,"return":{"state":"Running","logs":[{"message":)"
                            R"("a\u001b]0;owned\u0007\u001b]52;c;ZXZpbA==\u0007\r\u202eb"}]}})",
                            R"({"status":true,"return":{"state":"Completed","logs":[]}})"});
  editor.answers = {"y"};
  run("server web1.test reboot");
  api.state->followers().waitAll();
  std::string text = log.str();
  EXPECT_NE(text.find("j^[[2J4\033[0m: \033[38;5;34mRunning\033[0m: "
                      "a^[]0;owned^G^[]52;c;ZXZpbA==^G^M\\u202eb\n"),
            std::string::npos)
      << text;
  // No raw ESC ] or ESC [2J sequence survives into the log.
  EXPECT_EQ(text.find("\033]"), std::string::npos) << text;
  EXPECT_EQ(text.find("\033[2J"), std::string::npos) << text;
}

TEST_F(ServerCommand, CompletionIsDerivedFromTheRoutes) {
  // The list entry lets completion offer the server name; serve() supplies the stacks the
  // container words come from.
  cache::ServerListStore::Entry cldcon;
  cldcon.ID = "20003";
  cldcon.Name = "cldcon1.test";
  (void)cache->servers().Add("test", {cldcon});
  serve();
  shell::CompletionItem root = handler.Completer();
  struct Case {
    std::string line;
    std::vector<std::string> offered;
  } cases[] = {
      {"server cld", {"cldcon1.test"}},
      {"server cldcon1.test ",
       {"boot", "children", "containers", "ip", "parent", "reboot", "rescue", "show", "shutdown",
        "ssh"}},
      {"server cldcon1.test s", {"show", "shutdown", "ssh"}},
      {"server cldcon1.test show ", {"children", "parent"}},
      {"server cldcon1.test show parent ", {"children"}},
      {"server cldcon1.test parent ", {"children"}},
      {"server cldcon1.test rescue ", {"disable", "enable", "password"}},
      {"server cldcon1.test ssh ", {"known-hosts", "parent", "root", "user"}},
      {"server cldcon1.test ssh parent ", {"known-hosts"}},
      {"server cldcon1.test ssh user ", {}},
      {"server cldcon1.test containers ", {"label", "name", "type"}},
      {"server cldcon1.test containers type ", {"infrastructure", "integrated", "service", "www"}},
      // What the command takes: the stacks' names and labels, not their containers'.
      {"server cldcon1.test containers name ", {"shop", "blog"}},
      {"server cldcon1.test containers name sh", {"shop"}},
      {"server cldcon1.test containers name shop ", {"dockerfile"}},
      {"server cldcon1.test containers label ", {"Shop", "Main" + kNbsp + "site"}},
      {"server cldcon1.test containers label Ma", {"Main" + kNbsp + "site"}},
      {"server cldcon1.test containers label Main" + kNbsp + "site ", {"dockerfile"}},
      {"server cldcon1.test containers label x", {}},
  };
  // Words come back in a fixed order: subcommands alphabetically, stack names and labels in the
  // order the stacks were listed.
  for (const auto& c : cases) EXPECT_EQ(shell::complete(root, c.line), c.offered) << c.line;

  // Each word completion offers is one the command takes.
  for (const std::string& line : std::vector<std::string>{
           "server cldcon1.test containers name shop", "server cldcon1.test containers name blog",
           "server cldcon1.test containers label Shop",
           "server cldcon1.test containers label Main" + kNbsp + "site"}) {
    // Each offered word must run Done without "Container not found", including the label that uses
    // kNbsp for its space.
    log.clear();
    run(line);
    EXPECT_EQ(outcome, Outcome::Done()) << line;
    EXPECT_EQ(log.str().find("Container not found"), std::string::npos) << line << log.str();
  }
}

TEST_F(ServerCommand, ServerNamesAreOfferedUpToAHundred) {
  std::vector<cache::ServerListStore::Entry> list;
  for (int i = 0; i < 101; ++i) {
    cache::ServerListStore::Entry e;
    e.ID = std::to_string(1000 + i);
    // Gives app0.test to app99.test, then apx100.test as the 101st name.
    e.Name = (i < 100 ? "app" : "apx") + std::to_string(i) + ".test";
    list.push_back(e);
  }
  ASSERT_TRUE(cache->servers().Add("test", list).empty());
  shell::CompletionItem root = handler.Completer();
  // Exactly 100 names match "app", so all of them are offered; the next assertion shows 101 yield
  // none.
  EXPECT_EQ(shell::complete(root, "server app").size(), 100u);
  EXPECT_EQ(shell::complete(root, "server app99").size(), 1u);
  // 101 names begin with "ap": too many to offer.
  EXPECT_TRUE(shell::complete(root, "server ap").empty());
  EXPECT_EQ(shell::complete(root, "server apx"), std::vector<std::string>{"apx100.test"});
}

}  // namespace
}  // namespace cvn::commands
