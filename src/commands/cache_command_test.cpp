/*
 * Tests the cache command against a test API server and a real cache in a temporary home. The
 * CacheCommand fixture gives the cache two environments, "test" and "other", installs the handler,
 * and reads back the names stored for an environment. Each test runs a command line and checks the
 * printed text, the outcome, the log and error sinks, the stored list, and how many primes are
 * still waiting. The concurrency tests hold the server's reply behind a promise, so they decide
 * when a pass can finish.
 */
#include "commands/cache_command.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include "commands/test_fixture.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>

#include "api/test_server.h"
#include "cache/cache.h"
#include "cache/server_list_store.h"
#include "models/primer.h"
#include "output/format.h"
#include "util/filesystem.h"
#include "util/strings.h"

namespace cvn::commands {
namespace {

// The escapes say() writes before every status line; expected outputs are built from it.
constexpr const char* kPrefix = "\033[38;5;202m> \033[96mCache\033[0m: ";
// The list endpoint each priming pass fetches; tests serve or hook this path.
constexpr const char* kListPath = "/Admin/1.0/server/list_servers.json";

// A server list of `count` entries, one page.
std::string listBody(int count) {
  // For example listBody(2) holds entries "1"/srv1 and "2"/srv2 on a single page.
  nlohmann::json data = nlohmann::json::array();
  for (int i = 1; i <= count; ++i) {
    data.push_back({{"id", std::to_string(i)}, {"name", "srv" + std::to_string(i)}});
  }
  // total_pages is 1 for any nonzero count and 0 for none, so an empty list reports no pages.
  nlohmann::json body = {
      {"msg", ""},
      {"status", true},
      {"return", {{"current_page", 1}, {"total_pages", count ? 1 : 0}, {"data", data}}}};
  return body.dump();
}

void serveServers(api::testing::TestServer& server, int count) {
  server.reply(kListPath, listBody(count));
}

class CacheCommand : public testing::CommandTest {
 protected:
  void SetUp() override {
    // Two environments: the tests prime "test" and check that "other" is left as it was.
    useCache({"test", "other"});
    install<CacheHandler>();
  }

  // The names stored for `environment`, in the order Find returns them.
  std::vector<std::string> storedNames(const std::string& environment = "test") {
    std::vector<std::string> names;
    for (const auto& e : cache->servers().Find(environment, "").value) names.push_back(e.Name);
    return names;
  }
};

TEST_F(CacheCommand, RefreshReturnsWhenTheListIsStored) {
  serveServers(api.server, 3);
  EXPECT_EQ(run("cache refresh"),
            std::string(kPrefix) + "Refreshing cache\n" + kPrefix + "Complete\n");
  EXPECT_EQ(outcome, Outcome::Done());
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"srv1", "srv2", "srv3"}));
  // Zero means no pass is still outstanding once refresh has returned.
  EXPECT_EQ(context.PrimeWait.count(), 0);
  EXPECT_EQ(err.str(), "");
}

// A pass that did not fetch every page never says "Complete": it ends "Failed", the command
// fails, and with SCRIPT=1 (the console log silent) its first failure line is on standard
// error.
TEST_F(CacheCommand, AFailedPassEndsFailed) {
  // A failing reply whose message is the failure text the tests look for.
  const std::string refused = R"({"msg":"Internal failure","status":false,"return":null})";
  // Claims two pages but carries only page one, so the second request gets the next queued reply.
  const std::string firstOfTwo =
      R"({"msg":"","status":true,"return":{"current_page":1,"total_pages":2,"data":[)"
      R"({"id":"1","name":"srv1"}]}})";
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    bool script;
    std::string failure;
  } cases[] = {
      {"page 1 refused", {refused}, false, ""},
      {"page 1 refused, script", {refused}, true, "Unable to prime cache:  Internal failure\n"},
      {"a later page refused", {firstOfTwo, refused}, false, ""},
      {"a later page refused, script",
       {firstOfTwo, refused},
       true,
       "Unable to prime cache:  Internal failure\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server answers successive requests with these bodies in turn.
    api.server.replies(kListPath, c.replies);
    context.script = c.script;
    log.clear();
    err.clear();
    // Both commands end by priming, so each case is checked on both; err is cleared after each,
    // since every command in script mode writes the line again.
    for (const char* line : {"cache refresh", "cache flush"}) {
      std::string printed = run(line);
      EXPECT_EQ(outcome, Outcome::Failed()) << line;
      EXPECT_EQ(printed.find("Complete"), std::string::npos) << printed;
      EXPECT_TRUE(util::endsWith(printed, std::string(kPrefix) + "Failed\n")) << printed;
      EXPECT_EQ(err.str(), c.failure) << line;
      // The log sink records the failure line in every case, script mode included.
      EXPECT_NE(log.str().find("Unable to prime cache:  Internal failure\n"), std::string::npos)
          << log.str();
      err.clear();
    }
  }
}

TEST_F(CacheCommand, RefreshFirstWaitsForARunningPass) {
  // The gate holds the server's reply until set_value; a shared_future lets the copied handler
  // wait on it.
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::string body = listBody(2);
  api.server.on(kListPath, [opened, body](const httplib::Request&, httplib::Response& res) {
    opened.wait();
    res.set_content(body, "application/json");
  });
  // Started directly on the primer, this pass blocks inside the handler on its first page.
  primer->Prime("test", context.PrimeWait);  // the start-up pass, held at page 1
  // The refresh runs on its own thread because it blocks until the running pass and then its own
  // have finished.
  std::thread operatorLine([&] { run("cache refresh"); });
  // Opening the gate releases the held reply and lets every later request be answered.
  gate.set_value();
  operatorLine.join();
  // Both passes ran, one after the other, and the refresh returned after the second.
  EXPECT_EQ(api.server.requests().size(), 2u);
  EXPECT_EQ(context.PrimeWait.count(), 0);
  EXPECT_EQ(out.str(), std::string(kPrefix) + "Refreshing cache\n" + kPrefix + "Complete\n");
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"srv1", "srv2"}));
}

TEST_F(CacheCommand, CtrlCReturnsFromAHungRefresh) {
  // With a flag on the context the wait for the pass can be interrupted.
  util::InterruptFlag interrupt;
  context.interrupt = &interrupt;
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::string body = listBody(2);
  api.server.on(kListPath, [opened, body](const httplib::Request&, httplib::Response& res) {
    opened.wait();
    res.set_content(body, "application/json");
  });
  // Raises the flag after 50 ms, while the refresh is blocked behind the held reply.
  std::thread operatorKey([&interrupt] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    interrupt.raise();
  });
  // Back at the prompt while the pass still waits for its page; no "Complete".
  EXPECT_EQ(run("cache refresh"), std::string(kPrefix) + "Refreshing cache\n");
  EXPECT_EQ(outcome, Outcome::Failed());
  operatorKey.join();
  // The gate opens only after the command has returned; PrimeWait.wait() then waits for the pass
  // that kept running, after which the list is stored.
  gate.set_value();
  context.PrimeWait.wait();
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"srv1", "srv2"}));
}

TEST_F(CacheCommand, FlushEmptiesThenPrimes) {
  serveServers(api.server, 1);
  // Stale entries in both environments and a cached client id, so the test can see what flush
  // removes and what it keeps.
  cache::ServerListStore::Entry stale;
  stale.ID = "99";
  stale.Name = "stale";
  (void)cache->servers().Add("test", {stale});
  (void)cache->servers().Add("other", {stale});
  cache->GetCache().ClientIDs["acme"] = "5";

  EXPECT_EQ(run("cache flush"), std::string(kPrefix) + "Removing all cached objects\n" + kPrefix +
                                    "Priming server cache\n" + kPrefix + "Complete\n");
  EXPECT_TRUE(cache->GetCache().ClientIDs.empty());
  EXPECT_EQ(storedNames(), std::vector<std::string>{"srv1"});
  // The list in "other" survives the flush, and only the current environment is primed again.
  EXPECT_EQ(storedNames("other"), std::vector<std::string>{"stale"});
}

// A cache database that is no database: a refresh cannot store the list and says what to do
// (never "Complete"); a flush sets the file aside, keeps it, and starts a fresh one.
TEST_F(CacheCommand, ADamagedDatabaseFailsRefreshAndIsHealedByFlush) {
  serveServers(api.server, 2);
  const std::string file = home.path() + "/cache/cache.db";
  // Overwrites the database file with plain text, so SQLite rejects it as not a database.
  std::ofstream(file, std::ios::trunc) << "garbage, not a database\n";
  const std::string line = "ERROR: The cache database " + file +
                           " is damaged: file is not a database. Run `cache flush` to set it "
                           "aside and start a fresh one.\n";
  // The same line is expected in both modes: on standard error in script mode, in the log
  // otherwise.
  for (bool script : {false, true}) {
    SCOPED_TRACE(script ? "script" : "interactive");
    context.script = script;
    log.clear();
    err.clear();
    EXPECT_EQ(run("cache refresh"),
              std::string(kPrefix) + "Refreshing cache\n" + kPrefix + "Failed\n");
    EXPECT_EQ(outcome, Outcome::Failed());
    EXPECT_EQ(script ? err.str() : log.str(), line);
  }

  context.script = false;
  log.clear();
  std::string printed = run("cache flush");
  EXPECT_EQ(outcome, Outcome::Done()) << log.str();
  // The set-aside name is the file path plus ".damaged-" and a suffix the test does not pin.
  const std::string aside =
      std::string(kPrefix) + "Damaged cache database set aside as " + file + ".damaged-";
  ASSERT_NE(printed.find(aside), std::string::npos) << printed;
  EXPECT_EQ(printed.find(std::string(kPrefix) + "Removing all cached objects\n"), 0u) << printed;
  EXPECT_TRUE(util::endsWith(
      printed, std::string(kPrefix) + "Priming server cache\n" + kPrefix + "Complete\n"))
      << printed;
  // Cuts the set-aside path out of the printed line, up to its newline, to read the kept file.
  std::string kept = printed.substr(printed.find(file + ".damaged-"));
  kept = kept.substr(0, kept.find('\n'));
  std::ifstream in(kept);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "garbage, not a database");
  // An empty log: the flush had no failures to report.
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"srv1", "srv2"}));
  // A later refresh completes over the fresh database.
  EXPECT_EQ(run("cache refresh"),
            std::string(kPrefix) + "Refreshing cache\n" + kPrefix + "Complete\n");
}

TEST_F(CacheCommand, SizeShowsTheDirectoryAndItsBytes) {
  // Nothing goes to standard output; the size text is written to the log.
  EXPECT_EQ(run("cache size"), "");
  EXPECT_EQ(outcome, Outcome::Done());
  std::string text = log.str();
  EXPECT_EQ(text.find("\033[32m Cache Directory\033[97m:\033[0m " + home.path() + "/cache\n"), 0u)
      << text;
  // The expected size is measured the same way and formatted with BytesToSize to two places.
  int64_t bytes = util::directorySize(home.path() + "/cache");
  EXPECT_GT(bytes, 0);
  EXPECT_NE(
      text.find("\033[32m      Cache Size\033[97m:\033[0m " + output::BytesToSize(bytes, 2) + "\n"),
      std::string::npos)
      << text;

  log.clear();
  // With the cache directory gone, size reports 0.00B rather than an error.
  std::filesystem::remove_all(home.path() + "/cache");
  run("cache size");
  EXPECT_NE(log.str().find("Cache Size\033[97m:\033[0m 0.00B\n"), std::string::npos) << log.str();
}

TEST_F(CacheCommand, SizeInScriptModeIsOneJsonLine) {
  // Script mode: one JSON line on standard output and nothing in the log.
  context.script = true;
  std::string dir = home.path() + "/cache";
  int64_t bytes = util::directorySize(dir);
  EXPECT_EQ(run("cache size"), R"({"bytes":)" + std::to_string(bytes) + R"(,"size":")" +
                                   output::BytesToSize(bytes, 2) + R"(","directory":")" + dir +
                                   "\"}\n");
  EXPECT_EQ(outcome, Outcome::Done());
  EXPECT_EQ(log.str(), "");
}

TEST_F(CacheCommand, HelpCompletionAndRouting) {
  run("cache");
  EXPECT_NE(out.str().find("\033[97mcache\033[0m - \033[90mCache control commands\n"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("  cache flush                                   Flush the cache\n"),
            std::string::npos);
  EXPECT_EQ(outcome, Outcome::Done());
  // An unknown word and an extra word both give Usage, listing the three forms on standard error.
  for (const char* line : {"cache bogus", "cache size extra"}) {
    err.clear();
    EXPECT_EQ(run(line), "") << line;
    EXPECT_EQ(outcome, Outcome::Usage()) << line;
    EXPECT_EQ(err.str(),
              "\033[38;5;202mUsage:\033[0m\n  cache flush\n  cache refresh\n  cache size\n")
        << line;
  }

  // Wraps the command's completer in a root item so complete can take a whole line.
  shell::CompletionItem root =
      shell::staticItem("", {handler.Commands.at("cache")->Completer(handler)});
  EXPECT_EQ(shell::complete(root, "cache "),
            (std::vector<std::string>{"flush", "refresh", "size"}));

  shell::Help help = handler.Commands.at("cache")->HelpAll();
  ASSERT_EQ(help.Commands.size(), 1u);
  const shell::Help& cache = help.Commands[0];
  // The cache entry has no CommandParams, while each child's equals its full command.
  EXPECT_EQ(cache.CommandParams, "");
  ASSERT_EQ(cache.Commands.size(), 3u);
  for (const shell::Help& sub : cache.Commands) {
    EXPECT_EQ(sub.FullCommand, "cache " + sub.Command);
    EXPECT_EQ(sub.CommandParams, sub.FullCommand);
  }
}

}  // namespace
}  // namespace cvn::commands
