#include "commands/cache_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>

#include "api/test_server.h"
#include "cache/cache.h"
#include "cache/server_list_store.h"
#include "models/primer.h"
#include "output/format.h"
#include "util/strings.h"
#include "util/temp_dir.h"

namespace cvn::commands {
namespace {

constexpr const char* kPrefix = "\033[38;5;202m> \033[96mCache\033[0m: ";
constexpr const char* kListPath = "/Admin/1.0/server/list_servers.json";

// A server list of `count` entries, one page.
std::string listBody(int count) {
  nlohmann::json data = nlohmann::json::array();
  for (int i = 1; i <= count; ++i) {
    data.push_back({{"id", std::to_string(i)}, {"name", "srv" + std::to_string(i)}});
  }
  nlohmann::json body = {
      {"msg", ""},
      {"status", true},
      {"return", {{"current_page", 1}, {"total_pages", count ? 1 : 0}, {"data", data}}}};
  return body.dump();
}

void serveServers(api::testing::TestServer& server, int count) {
  server.reply(kListPath, listBody(count));
}

class CacheCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    process.out = &out;
    process.log.setDestination(&log);
    process.env = &api.env;
    process.config = api.config;
    process.config.ConfigDir = dir;
    cache = std::make_unique<cache::Cache>(cache::CacheOptions{dir});
    ASSERT_TRUE(cache->Initialize({"test", "other"}).ok());
    primer = std::make_unique<models::Primer>(api.context, *cache, process.log);
    process.cache = cache.get();
    process.primer = primer.get();
  }
  void TearDown() override {
    primer.reset();
    cache.reset();
  }

  void run(const std::string& line) { command.Run(util::split(line, ' '), handler); }
  std::vector<std::string> storedNames(const std::string& environment = "test") {
    std::vector<std::string> names;
    for (const auto& e : cache->servers().Find(environment, "").value) names.push_back(e.Name);
    return names;
  }

  api::testing::ApiFixture api;
  util::TempDir tempDir{"cvn-cache-cmd"};
  std::string dir = tempDir.path();
  output::StringSink out;
  output::StringSink log;
  shell::Process process;
  shell::Handler handler{process, "2.9"};
  std::unique_ptr<cache::Cache> cache;
  std::unique_ptr<models::Primer> primer;
  CacheHandler command;
};

TEST_F(CacheCommand, RefreshReturnsWhenTheListIsStored) {
  serveServers(api.server, 3);
  run("cache refresh");
  EXPECT_EQ(out.str(), std::string(kPrefix) + "Refreshing cache\n" + kPrefix + "Complete\n");
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"srv1", "srv2", "srv3"}));
  EXPECT_EQ(handler.PrimeWait().count(), 0);
}

TEST_F(CacheCommand, RefreshFirstWaitsForARunningPass) {
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::string body = listBody(2);
  api.server.on(kListPath, [opened, body](const httplib::Request&, httplib::Response& res) {
    opened.wait();
    res.set_content(body, "application/json");
  });
  primer->Prime("test", handler.PrimeWait());  // the start-up pass, held at page 1
  std::thread operatorLine([&] { run("cache refresh"); });
  gate.set_value();
  operatorLine.join();
  // Both passes ran, one after the other, and the refresh returned after the second.
  EXPECT_EQ(api.server.requests().size(), 2u);
  EXPECT_EQ(handler.PrimeWait().count(), 0);
  EXPECT_EQ(out.str(), std::string(kPrefix) + "Refreshing cache\n" + kPrefix + "Complete\n");
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"srv1", "srv2"}));
}

TEST_F(CacheCommand, FlushEmptiesThenPrimes) {
  serveServers(api.server, 1);
  cache::ServerListStore::Entry stale;
  stale.ID = "99";
  stale.Name = "stale";
  (void)cache->servers().Add("test", {stale});
  (void)cache->servers().Add("other", {stale});
  cache->GetCache().ClientIDs["acme"] = "5";

  run("cache flush");
  EXPECT_EQ(out.str(), std::string(kPrefix) + "Removing all cached objects\n" + kPrefix +
                           "Priming server cache\n" + kPrefix + "Complete\n");
  EXPECT_TRUE(cache->GetCache().ClientIDs.empty());
  EXPECT_EQ(storedNames(), std::vector<std::string>{"srv1"});
  EXPECT_EQ(storedNames("other"), std::vector<std::string>{"stale"});
}

TEST_F(CacheCommand, SizeShowsTheDirectoryAndItsBytes) {
  run("cache size");
  std::string text = log.str();
  EXPECT_EQ(text.find("\033[32m Cache Directory\033[97m:\033[0m " + dir + "/cache\n"), 0u) << text;
  int64_t bytes = directorySize(dir + "/cache");
  EXPECT_GT(bytes, 0);
  EXPECT_NE(
      text.find("\033[32m      Cache Size\033[97m:\033[0m " + output::BytesToSize(bytes, 2) + "\n"),
      std::string::npos)
      << text;

  log.clear();
  std::filesystem::remove_all(dir + "/cache");
  run("cache size");
  EXPECT_NE(log.str().find("Cache Size\033[97m:\033[0m 0.00B\n"), std::string::npos) << log.str();
}

TEST(DirectorySize, CountsFilesNotDirectories) {
  util::TempDir temp("cvn-size");
  const std::string& dir = temp.path();
  std::filesystem::create_directories(dir + "/a/b");
  std::ofstream(dir + "/one") << std::string(100, 'x');
  std::ofstream(dir + "/a/b/two") << std::string(50, 'y');
  EXPECT_EQ(directorySize(dir), 150);
  EXPECT_EQ(directorySize(dir + "/missing"), 0);
}

TEST_F(CacheCommand, HelpCompletionAndRouting) {
  run("cache");
  EXPECT_NE(out.str().find("\033[97mcache\033[0m - \033[90mCache control commands\n"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("  cache flush                                   Flush the cache\n"),
            std::string::npos);
  out.clear();
  run("cache bogus");
  run("cache size extra");
  EXPECT_EQ(out.str(), "");

  shell::CompletionItem root = shell::staticItem("", {command.Completer(handler)});
  EXPECT_EQ(shell::complete(root, "cache "),
            (std::vector<std::string>{"flush", "refresh", "size"}));

  shell::Help help = command.HelpAll();
  ASSERT_EQ(help.Commands.size(), 1u);
  const shell::Help& cache = help.Commands[0];
  EXPECT_EQ(cache.CommandParams, "");
  ASSERT_EQ(cache.Commands.size(), 3u);
  for (const shell::Help& sub : cache.Commands) {
    EXPECT_EQ(sub.FullCommand, "cache " + sub.Command);
    EXPECT_EQ(sub.CommandParams, sub.FullCommand);
  }
}

}  // namespace
}  // namespace cvn::commands
