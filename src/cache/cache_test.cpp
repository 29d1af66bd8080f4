/*
 * Tests the SQLite-backed cache: how environment names become table names, which tables Initialize
 * creates and DeleteEnvironment drops, what Flush clears, and how the cache behaves when its
 * directory is missing, its database file is damaged or its set-up waits for first use. Most tests
 * use CacheFixture, whose cache the tests expect to hold the production and staging tables; the
 * others build a Cache on a TempDir. Damage is made by overwriting the database with plain text.
 * Locking is checked with two threads, and file opens are counted with inotify.
 */
#include "cache/cache.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "cache/server_list_store.h"
#include "cache/test_support.h"

namespace cvn::cache {
namespace {

using testing::CacheFixture;
using testing::TempDir;

// Builds a minimal server-list entry: only ID, the decimal text of id, and Name are set, and every
// other field keeps its default.
ServerListStore::Entry entry(int id, const std::string& name) {
  ServerListStore::Entry e;
  e.ID = std::to_string(id);
  e.Name = name;
  return e;
}

// Counts an environment's server-list rows through Find with an empty filter, which these tests
// rely on to match every row.
int countRows(ServerListStore& store, const std::string& environment) {
  return static_cast<int>(store.Find(environment, "").value.size());
}

// Each dash becomes an underscore, and the store name follows one more underscore: "dev-2" plus
// "servers" gives "dev_2_servers". Quotes, spaces and semicolons pass through as they are, so "--"
// turns into "__", and an empty environment still gives "_containers".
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
  // Quoting wraps the name in double quotes and doubles each quote inside it, so the whole text
  // reads as a single identifier.
  EXPECT_EQ(quoteIdentifier("x\"; DROP TABLE y; --"), "\"x\"\"; DROP TABLE y; --\"");
}

// Only gives the fixture a suite name of its own; it adds nothing to CacheFixture.
class CacheFrame : public CacheFixture {};

// Expects four store tables per environment, in the order tables() lists them, and no store
// failure recorded while the fixture set itself up.
TEST_F(CacheFrame, InitializeCreatesEveryStoreTableForEveryEnvironment) {
  std::vector<std::string> want = {
      "production_client", "production_containers", "production_server", "production_servers",
      "staging_client",    "staging_containers",    "staging_server",    "staging_servers"};
  EXPECT_EQ(tables(), want);
  EXPECT_TRUE(initFailures.empty());
}

// Checks only the permission bits: 0700 on the cache directory and 0600 on the database. The lock
// file sits beside the cache directory, and DeleteEnvironment neither removes it nor writes to it,
// so its size stays 0.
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

// A second Initialize that adds an environment creates the new tables and leaves existing rows
// alone; "dev-2" is looked up under its underscored table name.
TEST_F(CacheFrame, InitializeAgainAddsTablesAndKeepsRows) {
  cache->servers().Add("production", {entry(1, "web1")});
  ASSERT_TRUE(cache->Initialize({"production", "staging", "dev-2"}).ok());
  EXPECT_EQ(countRows(cache->servers(), "production"), 1);
  auto all = tables();
  EXPECT_NE(std::find(all.begin(), all.end(), "dev_2_servers"), all.end());
}

// Only staging's four tables are dropped; production's tables and its row remain.
TEST_F(CacheFrame, DeleteEnvironmentDropsOnlyItsTables) {
  cache->servers().Add("production", {entry(1, "web1")});
  cache->servers().Add("staging", {entry(2, "web2")});
  EXPECT_TRUE(cache->DeleteEnvironment("staging").empty());
  std::vector<std::string> want = {"production_client", "production_containers",
                                   "production_server", "production_servers"};
  EXPECT_EQ(tables(), want);
  EXPECT_EQ(countRows(cache->servers(), "production"), 1);
}

// Flush clears all three in-memory lookups (client ids, VLANs, VLAN networks) but deletes rows
// only in the environment it is given.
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

// Both names map to a_b_* tables, so a row added under "a-b" is counted under "a_b".
TEST_F(CacheFrame, EnvironmentsDifferingByDashAndUnderscoreShareTables) {
  ASSERT_TRUE(cache->Initialize({"a-b", "a_b"}).ok());
  cache->servers().Add("a-b", {entry(1, "web1")});
  EXPECT_EQ(countRows(cache->servers(), "a_b"), 1);
}

// The name holds a quote, a semicolon and a comment marker. Create, add, flush and delete must
// touch only its own tables, so the table list ends equal to the one taken before, and
// production's row is still there.
TEST_F(CacheFrame, HostileEnvironmentNameStaysOneTableName) {
  const std::string hostile = "x\"; DROP TABLE production_servers; --";
  cache->servers().Add("production", {entry(1, "web1")});
  auto before = tables();

  // The outer ok() covers opening the database; the list inside holds per-store table failures and
  // must be empty here.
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
  // Initialize as a whole still succeeds. Each failing store comes back as one entry naming the
  // store, with non-empty error text, and all four stores must appear.
  ASSERT_TRUE(initialized.ok());
  std::set<std::string> failed;
  for (const TableFailure& f : *initialized) {
    failed.insert(f.store);
    EXPECT_FALSE(f.error.text().empty()) << f.store;
  }
  EXPECT_EQ(failed, (std::set<std::string>{"servers", "server", "client", "containers"}));
}

// The cache directory would sit under a path that does not exist, so the database never opens.
// Initialize fails, and every store call after it returns empty with no error.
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

// The deferred set-up must run when a store first needs the database and nothing earlier. It must
// run once even when two threads arrive together, and report through the callback once.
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
  // This Find races the other thread's Add and may run before or after it, so here only the
  // absence of an error is checked; the row count is checked after the join.
  auto found = cache.servers().Find("production", "web");
  other.join();
  EXPECT_FALSE(found.error.has_value());
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(cache.available());
  EXPECT_EQ(cache.servers().Find("production", "web").value.size(), 1u);
}

// How many times the file is opened while `act` runs, as the kernel counts them.
int opensOf(const std::string& file, const std::function<void()>& act) {
  // Non-blocking, so the read loop below ends once the queued events are used up instead of
  // waiting for more.
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(fd, 0);
  // Closes are watched too: the kernel folds an event into the same one just before it.
  EXPECT_GE(inotify_add_watch(fd, file.c_str(), IN_OPEN | IN_CLOSE), 0);
  act();
  int opens = 0;
  // Aligned for inotify_event so the casts below read properly aligned structs.
  alignas(inotify_event) char buf[4096];
  ssize_t n;
  // One read can return several events of varying length; each is the fixed header plus len name
  // bytes, which the inner loop steps over.
  while ((n = read(fd, buf, sizeof buf)) > 0) {
    for (char* p = buf; p < buf + n;) {
      auto* event = reinterpret_cast<inotify_event*>(p);
      if (event->mask & IN_OPEN) ++opens;
      p += sizeof(inotify_event) + event->len;
    }
  }
  close(fd);
  return opens;
}

// The first use makes the tables and goes on with the database it opened for that: it opens
// the file no more often than any later use.
TEST(CacheDeferred, TheFirstUseOpensTheDatabaseOnce) {
  // The block creates the database with one row and closes it on leaving scope, so the second
  // cache opens an existing file.
  TempDir dir;
  {
    Cache earlier(CacheOptions{dir.path()});
    ASSERT_TRUE(earlier.Initialize({"production"}).ok());
    ASSERT_TRUE(earlier.servers().Add("production", {entry(1, "web1")}).empty());
  }
  Cache cache(CacheOptions{dir.path()});
  cache.InitializeOnFirstUse(
      {"production"}, [](const auto& outcome) { EXPECT_TRUE(outcome.ok() && outcome->empty()); });
  auto find = [&] { EXPECT_EQ(cache.servers().Find("production", "web").value.size(), 1u); };
  // The first Find triggers the deferred set-up. Equal counts show the lookup reuses the database
  // the set-up opened instead of opening the file again.
  int first = opensOf(cache.databaseFile(), find);
  int later = opensOf(cache.databaseFile(), find);
  EXPECT_GT(later, 0);
  EXPECT_EQ(first, later);
}

// Registering the callback reports nothing. The first use, here available(), runs the failing
// set-up and reports once, and later store calls do not report again.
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

// Bytes that SQLite does not take for a database.
const std::string kGarbage = "this is no database, only text that took its place\n";

// Truncates, so none of the old file's bytes remain after the new ones.
void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// 2024-03-09 17:05:00 UTC.
const auto kWhen = std::chrono::system_clock::from_time_t(1710003900);

// After set-up the database holds one production row, and then its file is overwritten with plain
// text, so the next open finds it damaged.
class DamagedCache : public CacheFixture {
 protected:
  void SetUp() override {
    CacheFixture::SetUp();
    cache->servers().Add("production", {entry(1, "web1")});
    writeBytes(cache->databaseFile(), kGarbage);
  }
};

// Opening fails, and the cache records the file's path and SQLite's error text. Initialize fails
// too, while stores return empty results with no error.
TEST_F(DamagedCache, IsFoundOnOpeningAndNamed) {
  EXPECT_FALSE(cache->openDb().ok());
  auto damage = cache->damage();
  ASSERT_TRUE(damage.has_value());
  EXPECT_EQ(damage->file, dir.path() + "/cache/cache.db");
  EXPECT_EQ(damage->error.text(), "file is not a database");
  // Initialize says so too, and the stores find nothing, quietly.
  EXPECT_FALSE(cache->Initialize(environments).ok());
  auto found = cache->servers().Find("production", "");
  EXPECT_TRUE(found.value.empty());
  EXPECT_FALSE(found.error.has_value());
}

// Flush with a fixed time moves the damaged file aside unchanged, under a name built from that
// time. It then creates a fresh database with tables for all the fixture's environments, not only
// the flushed one.
TEST_F(DamagedCache, FlushSetsItAsideAndStartsAFreshOne) {
  ASSERT_FALSE(cache->openDb().ok());
  FlushReport report = cache->Flush("production", kWhen);

  // The suffix is kWhen written as a compact UTC time stamp.
  const std::string aside = dir.path() + "/cache/cache.db.damaged-20240309T170500Z";
  ASSERT_EQ(report.setAside, std::optional<std::string>(aside));
  EXPECT_FALSE(report.error.has_value());
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(readBytes(aside), kGarbage);  // kept as it was
  EXPECT_FALSE(cache->damage().has_value());
  // The fresh database has every environment's tables, private like the old one.
  std::vector<std::string> want = {
      "production_client", "production_containers", "production_server", "production_servers",
      "staging_client",    "staging_containers",    "staging_server",    "staging_servers"};
  EXPECT_EQ(tables(), want);
  struct stat st {};
  ASSERT_EQ(::stat(cache->databaseFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(cache->servers().Add("staging", {entry(2, "web2")}).empty());
  EXPECT_EQ(countRows(cache->servers(), "staging"), 1);
}

// A leftover journal must be removed along with the damaged file. A second set-aside with the same
// time stamp gets ".2" appended instead of overwriting the first.
TEST_F(DamagedCache, NoJournalStaysAndNoKeptFileIsReplaced) {
  writeBytes(cache->databaseFile() + "-journal", "journal bytes");
  const std::string aside = dir.path() + "/cache/cache.db.damaged-20240309T170500Z";
  ASSERT_EQ(cache->Flush("production", kWhen).setAside, std::optional<std::string>(aside));
  // No journal of the old file is left to be played back into the fresh one.
  EXPECT_FALSE(std::filesystem::exists(cache->databaseFile() + "-journal"));
  EXPECT_TRUE(cache->servers().Add("production", {entry(1, "web1")}).empty());

  // Damaged again within the same second: the first kept file stays.
  writeBytes(cache->databaseFile(), kGarbage + "again");
  EXPECT_EQ(cache->Flush("production", kWhen).setAside, std::optional<std::string>(aside + ".2"));
  EXPECT_EQ(readBytes(aside), kGarbage);
  EXPECT_EQ(readBytes(aside + ".2"), kGarbage + "again");
}

// On a sound database Flush only deletes the environment's rows, and no file in the cache
// directory has "damaged" in its name.
TEST_F(CacheFrame, FlushOfASoundDatabaseSetsNothingAside) {
  cache->servers().Add("production", {entry(1, "web1")});
  FlushReport report = cache->Flush("production", kWhen);
  EXPECT_FALSE(report.setAside.has_value());
  EXPECT_FALSE(report.error.has_value());
  EXPECT_EQ(countRows(cache->servers(), "production"), 0);
  for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/cache")) {
    EXPECT_EQ(e.path().filename().string().find("damaged"), std::string::npos) << e.path();
  }
}

// First part: the deferred set-up meets the damaged file, its failing outcome arrives once, and
// damage() already names the error. Second part: a Flush before first use sets the file aside, so
// the later set-up finds a sound database.
TEST(CacheDeferred, DamageIsReportedAtFirstUseAndAFlushBeforeHealsQuietly) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + "/cache");
  writeBytes(dir.path() + "/cache/cache.db", kGarbage);
  {
    Cache cache(CacheOptions{dir.path()});
    std::vector<std::optional<Damage>> reports;
    cache.InitializeOnFirstUse({"production"}, [&](const auto& outcome) {
      EXPECT_FALSE(outcome.ok());
      reports.push_back(cache.damage());
    });
    EXPECT_TRUE(cache.servers().Find("production", "").value.empty());
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports[0].has_value());
    EXPECT_EQ(reports[0]->error.text(), "file is not a database");
  }
  // A flush that comes first heals the file before the set-up runs, which then finds it sound.
  Cache cache(CacheOptions{dir.path()});
  int failures = 0;
  cache.InitializeOnFirstUse({"production"}, [&](const auto& outcome) {
    if (!outcome.ok() || !outcome->empty()) ++failures;
  });
  // No store has been used yet, so this Flush works on the damaged file before the deferred set-up
  // runs.
  EXPECT_TRUE(cache.Flush("production", kWhen).setAside.has_value());
  EXPECT_TRUE(cache.servers().Add("production", {entry(1, "web1")}).empty());
  EXPECT_EQ(countRows(cache.servers(), "production"), 1);
  EXPECT_EQ(failures, 0);
}

// Two threads each open the database 20 times. `inside` counts how many hold a Db, and a nonzero
// count on entry means the lock let both in at once.
TEST(CacheLock, SerialisesTasksOfOneProcess) {
  TempDir dir;
  Cache cache(CacheOptions{dir.path()});
  ASSERT_TRUE(cache.Initialize({"production"}).ok());
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  auto task = [&] {
    for (int i = 0; i < 20; ++i) {
      // The Db holds the lock until it is destroyed at the end of each iteration, so the counter
      // section runs under the lock.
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
