#include "cache/cache.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "cache/server_list_store.h"
#include "cache/test_support.h"

namespace cvn::cache {
namespace {

using testing::CacheFixture;
using testing::TempDir;

ServerListStore::Entry entry(int id, const std::string& name) {
  ServerListStore::Entry e;
  e.ID = std::to_string(id);
  e.Name = name;
  return e;
}

int countRows(ServerListStore& store, const std::string& environment) {
  return static_cast<int>(store.Find(environment, "").value.size());
}

TEST(TableNames, DashesBecomeUnderscoresAndNothingElseChanges) {
  struct Case {
    std::string environment, name, want;
  } cases[] = {
      {"production", "servers", "production_servers"},
      {"dev-2", "servers", "dev_2_servers"},
      {"a-b", "client", "a_b_client"},
      {"a_b", "client", "a_b_client"},
      {"x\"; DROP TABLE y; --", "server", "x\"; DROP TABLE y; ___server"},
      {"", "containers", "_containers"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dbHelper::getEnvTableName(c.environment, c.name), c.want) << c.environment;
  }
  EXPECT_EQ(quoteIdentifier("x\"; DROP TABLE y; --"), "\"x\"\"; DROP TABLE y; --\"");
}

class CacheFrame : public CacheFixture {};

TEST_F(CacheFrame, InitializeCreatesEveryStoreTableForEveryEnvironment) {
  std::vector<std::string> want = {
      "production_client", "production_containers", "production_server", "production_servers",
      "staging_client",    "staging_containers",    "staging_server",    "staging_servers"};
  EXPECT_EQ(tables(), want);
  EXPECT_TRUE(initFailures.empty());
}

TEST_F(CacheFrame, FilesArePrivateAndLockFileStays) {
  struct stat st {};
  ASSERT_EQ(::stat(cache->getCacheDbPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(cache->databaseFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(cache->getCacheDbPath(), dir.path() + "/cache");
  EXPECT_EQ(cache->lockPath(), dir.path() + "/cvn-console.db.lock");

  EXPECT_TRUE(cache->DeleteEnvironment("staging").empty());
  EXPECT_EQ(::stat(cache->lockPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

TEST_F(CacheFrame, InitializeAgainAddsTablesAndKeepsRows) {
  cache->servers().Add("production", {entry(1, "web1")});
  ASSERT_TRUE(cache->Initialize({"production", "staging", "dev-2"}).ok());
  EXPECT_EQ(countRows(cache->servers(), "production"), 1);
  auto all = tables();
  EXPECT_NE(std::find(all.begin(), all.end(), "dev_2_servers"), all.end());
}

TEST_F(CacheFrame, DeleteEnvironmentDropsOnlyItsTables) {
  cache->servers().Add("production", {entry(1, "web1")});
  cache->servers().Add("staging", {entry(2, "web2")});
  EXPECT_TRUE(cache->DeleteEnvironment("staging").empty());
  std::vector<std::string> want = {"production_client", "production_containers",
                                   "production_server", "production_servers"};
  EXPECT_EQ(tables(), want);
  EXPECT_EQ(countRows(cache->servers(), "production"), 1);
}

TEST_F(CacheFrame, FlushEmptiesLookupAndCurrentEnvironmentOnly) {
  cache->servers().Add("production", {entry(1, "web1")});
  cache->servers().Add("staging", {entry(2, "web2")});
  cache->GetCache().ClientIDs["acme"] = "7";
  cache->GetCache().VLANs = {"10"};
  cache->GetCache().VLANNetworks["10"] = {"10.0.0.0/24"};

  cache->Flush("production");
  EXPECT_TRUE(cache->GetCache().ClientIDs.empty());
  EXPECT_TRUE(cache->GetCache().VLANs.empty());
  EXPECT_TRUE(cache->GetCache().VLANNetworks.empty());
  EXPECT_EQ(countRows(cache->servers(), "production"), 0);
  EXPECT_EQ(countRows(cache->servers(), "staging"), 1);
}

TEST_F(CacheFrame, EnvironmentsDifferingByDashAndUnderscoreShareTables) {
  ASSERT_TRUE(cache->Initialize({"a-b", "a_b"}).ok());
  cache->servers().Add("a-b", {entry(1, "web1")});
  EXPECT_EQ(countRows(cache->servers(), "a_b"), 1);
}

TEST_F(CacheFrame, HostileEnvironmentNameStaysOneTableName) {
  const std::string hostile = "x\"; DROP TABLE production_servers; --";
  cache->servers().Add("production", {entry(1, "web1")});
  auto before = tables();

  auto initialized = cache->Initialize({hostile});
  ASSERT_TRUE(initialized.ok());
  EXPECT_TRUE(initialized->empty());
  EXPECT_TRUE(cache->servers().Add(hostile, {entry(5, "evil")}).empty());
  EXPECT_EQ(countRows(cache->servers(), hostile), 1);
  cache->Flush(hostile);
  EXPECT_TRUE(cache->DeleteEnvironment(hostile).empty());

  EXPECT_EQ(tables(), before);
  EXPECT_EQ(countRows(cache->servers(), "production"), 1);
}

TEST_F(CacheFrame, TableCreationFailureIsReportedPerStore) {
  // "sqlite_" names are reserved by SQLite, so every store fails for this environment.
  auto initialized = cache->Initialize({"sqlite"});
  ASSERT_TRUE(initialized.ok());
  std::set<std::string> failed;
  for (const TableFailure& f : *initialized) {
    failed.insert(f.store);
    EXPECT_FALSE(f.error.text().empty()) << f.store;
  }
  EXPECT_EQ(failed, (std::set<std::string>{"servers", "server", "client", "containers"}));
}

TEST(CacheWithoutLock, NothingIsStoredOrFound) {
  TempDir dir;
  Cache cache(CacheOptions{dir.path() + "/missing"});
  EXPECT_FALSE(cache.Initialize({"production"}).ok());
  EXPECT_FALSE(cache.available());
  EXPECT_TRUE(cache.servers().Add("production", {entry(1, "web1")}).empty());
  auto found = cache.servers().Find("production", "");
  EXPECT_TRUE(found.value.empty());
  EXPECT_FALSE(found.error.has_value());
  cache.Flush("production");
  EXPECT_TRUE(cache.DeleteEnvironment("production").empty());
}

TEST(CacheDeferred, OpensOnFirstUseOnlyAndReportsOnce) {
  TempDir dir;
  Cache cache(CacheOptions{dir.path()});
  std::atomic<int> reports{0};
  cache.InitializeOnFirstUse({"production"}, [&](const auto& outcome) {
    EXPECT_TRUE(outcome.ok());
    ++reports;
  });
  // Nothing touched yet: no lock file, no database.
  EXPECT_FALSE(std::filesystem::exists(cache.lockPath()));
  EXPECT_FALSE(std::filesystem::exists(cache.databaseFile()));
  // Two tasks arriving together: one runs the setup, the other waits for it.
  std::thread other(
      [&] { EXPECT_TRUE(cache.servers().Add("production", {entry(1, "web1")}).empty()); });
  auto found = cache.servers().Find("production", "web");
  other.join();
  EXPECT_FALSE(found.error.has_value());
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(cache.available());
  EXPECT_EQ(cache.servers().Find("production", "web").value.size(), 1u);
}

TEST(CacheDeferred, FailureIsReportedAtFirstUse) {
  TempDir dir;
  Cache cache(CacheOptions{dir.path() + "/missing"});
  int failures = 0;
  cache.InitializeOnFirstUse({"production"}, [&](const auto& outcome) {
    if (!outcome.ok()) ++failures;
  });
  EXPECT_EQ(failures, 0);
  EXPECT_FALSE(cache.available());
  EXPECT_EQ(failures, 1);
  EXPECT_TRUE(cache.servers().Find("production", "").value.empty());
  EXPECT_EQ(failures, 1);
}

TEST(CacheLock, SerialisesTasksOfOneProcess) {
  TempDir dir;
  Cache cache(CacheOptions{dir.path()});
  ASSERT_TRUE(cache.Initialize({"production"}).ok());
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  auto task = [&] {
    for (int i = 0; i < 20; ++i) {
      auto db = cache.openDb();
      ASSERT_TRUE(db.ok());
      if (inside.fetch_add(1) != 0) overlapped = true;
      std::this_thread::yield();
      inside.fetch_sub(1);
    }
  };
  std::thread a(task), b(task);
  a.join();
  b.join();
  EXPECT_FALSE(overlapped);
}

}  // namespace
}  // namespace cvn::cache
