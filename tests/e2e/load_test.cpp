// Several consoles sharing one home, each refreshing the one cache at the same time, and one
// of them killed in the middle of its store: every console ends as it should, the database
// stays sound, and nothing stored before is lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "util/strings.h"

namespace cvn::e2e {
namespace {

const std::string kPrefix = "\033[38;5;202m> \033[96mCache\033[0m: ";
const std::string kRefreshed = kPrefix + "Refreshing cache\n" + kPrefix + "Complete\n";
// Twelve pages of the sandbox's generated servers: a store that takes a while.
constexpr int kServers = 3000;
// How long all the consoles of a run may take together. They take turns with the cache, and
// under the sanitizers on a busy machine each turn is slow: generous, yet a hung console
// still fails the test.
constexpr auto kRunLimit = 240s;

std::set<std::string> lines(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.insert(line);
  return out;
}

// The first few of `want` that `have` lacks, for a readable failure.
std::string missing(const std::set<std::string>& want, const std::set<std::string>& have) {
  std::string out;
  size_t n = 0;
  for (const std::string& w : want) {
    if (have.count(w)) continue;
    if (++n <= 5) out += w + " ";
  }
  return n == 0 ? "" : std::to_string(n) + " missing: " + out;
}

// The process holding the exclusive flock on the file with inode `inode`, from /proc/locks
// (waiters, marked "->", are not holders); 0 when none holds it.
pid_t flockHolder(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string suffix = ":" + std::to_string(inode);
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string id, type, mode, access, pid, device;
    words >> id >> type;
    if (type == "->") continue;
    words >> mode >> access >> pid >> device;
    if (type != "FLOCK" || access != "WRITE") continue;
    if (device.size() > suffix.size() && util::endsWith(device, suffix)) {
      return static_cast<pid_t>(std::stol(pid));
    }
  }
  return 0;
}

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

class SharedCache : public ::testing::Test {
 protected:
  // `sandboxOptions` come after the generated server list.
  void start(std::vector<std::string> sandboxOptions = {}) {
    std::vector<std::string> options = {"--servers", std::to_string(kServers)};
    options.insert(options.end(), sandboxOptions.begin(), sandboxOptions.end());
    sandbox = std::make_unique<Sandbox>(options);
    home.writeDefaultConfig(sandbox->url(), Sandbox::kKey);
  }

  std::string lockFile() const { return home.configDir() + "/cvn-console.db.lock"; }
  std::string journal() const { return home.configDir() + "/cache/cache.db-journal"; }

  // One console fills the cache; rows that no pass of the production server list may touch
  // are added beside it (another environment's list, full server records). What is there
  // then is what every later check expects to find.
  void seed() {
    ScriptResult first = runScript(home.path(), {"cache", "refresh"}, {{"SCRIPT", "1"}}, kRunLimit);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(first.out, kRefreshed);
    ASSERT_EQ(sql(home, "SELECT count(*) FROM production_servers"),
              std::to_string(kServers) + "\n");
    sql(home,
        "INSERT INTO staging_servers (id, name) VALUES (1, 'stay1.example'), (2, "
        "'stay2.example');"
        "INSERT INTO production_server (id, name, doc) VALUES (42, 'kept.example', "
        "'{\\\"id\\\":\\\"42\\\",\\\"name\\\":\\\"kept.example\\\"}');");
    before = snapshot();
    ASSERT_EQ(before.production.size(), static_cast<size_t>(kServers));
    ASSERT_EQ(before.staging.size(), 2u);
    ASSERT_EQ(before.records.size(), 1u);
  }

  struct Rows {
    std::set<std::string> production, staging, records;
  };
  Rows snapshot() const {
    return {lines(sql(home, "SELECT id || ' ' || name FROM production_servers")),
            lines(sql(home, "SELECT id || ' ' || name FROM staging_servers")),
            lines(sql(home, "SELECT id || ' ' || doc FROM production_server"))};
  }

  // The database is sound, every row stored before is there, and nobody holds the lock.
  void expectSound() {
    EXPECT_EQ(sql(home, "PRAGMA integrity_check"), "ok\n");
    Rows after = snapshot();
    EXPECT_EQ(missing(before.production, after.production), "");
    EXPECT_EQ(after.production.size(), before.production.size());
    EXPECT_EQ(after.staging, before.staging);
    EXPECT_EQ(after.records, before.records);
    EXPECT_FALSE(exists(journal())) << "a journal is left beside the database";
    struct stat st {};
    ASSERT_EQ(::stat(lockFile().c_str(), &st), 0);
    EXPECT_EQ(flockHolder(st.st_ino), 0) << "the cache lock is still held";
  }

  // Starts `count` consoles at once, each refreshing the cache.
  void startConsoles(int count) {
    for (int i = 0; i < count; ++i) {
      consoles.push_back(
          std::make_unique<ScriptProcess>(home.path(), std::vector<std::string>{"cache", "refresh"},
                                          std::map<std::string, std::string>{{"SCRIPT", "1"}}));
    }
  }

  // Waits for every console; each that is not `killed` must have refreshed the cache.
  void expectRefreshed(std::chrono::steady_clock::time_point deadline, pid_t killed = 0) {
    for (size_t i = 0; i < consoles.size(); ++i) {
      ScriptProcess& console = *consoles[i];
      SCOPED_TRACE("console " + std::to_string(i + 1) + " of " + std::to_string(consoles.size()));
      pid_t pid = console.pid();
      ScriptResult r = console.finish(deadline);
      EXPECT_FALSE(console.timedOut()) << "did not end in time";
      if (pid == killed) {
        EXPECT_EQ(r.status, 128 + SIGKILL);
        continue;
      }
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, kRefreshed);
      EXPECT_EQ(r.err, "");
    }
  }

  TempHome home;
  std::unique_ptr<Sandbox> sandbox;
  Rows before;
  std::vector<std::unique_ptr<ScriptProcess>> consoles;
};

// Consoles that refresh at once take turns with the cache: each waits for the lock, stores the
// whole list and says so; none fails, none is left waiting.
TEST_F(SharedCache, ConsolesRefreshingAtOnceAllComplete) {
  start();
  seed();
  for (int count : {2, 8}) {
    SCOPED_TRACE(std::to_string(count) + " consoles");
    consoles.clear();
    auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    startConsoles(count);
    expectRefreshed(deadline);
    expectSound();
    EXPECT_EQ(sql(home, "SELECT count(*) FROM production_servers"),
              std::to_string(kServers) + "\n");
  }
}

// A console killed while its store's transaction is open (its journal beside the database,
// the lock in its hands) loses its own pass and nothing else: the others complete, and the
// next console takes the lock at once and finds every row that was stored before.
TEST_F(SharedCache, ConsoleKilledInTheMiddleOfItsStoreLosesNothing) {
  // Slow pages keep each store's transaction open a while.
  start({"--latency-ms", "40"});
  seed();
  // Every row differs from the list now, so the next store writes them all.
  sql(home, "UPDATE production_servers SET label = 'stale'");
  struct stat lock {};
  ASSERT_EQ(::stat(lockFile().c_str(), &lock), 0);

  auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  startConsoles(4);
  std::set<pid_t> ours;
  for (const auto& c : consoles) ours.insert(c->pid());

  // Watch for a store under way: the rollback journal beside the database while one of the
  // consoles holds the cache lock. It is stopped, and if both still hold it is inside its
  // transaction: only then is it killed.
  pid_t killed = 0;
  while (!killed && std::chrono::steady_clock::now() < deadline) {
    pid_t holder = exists(journal()) ? flockHolder(lock.st_ino) : 0;
    if (holder && ours.count(holder)) {
      ::kill(holder, SIGSTOP);
      if (exists(journal()) && flockHolder(lock.st_ino) == holder) {
        ::kill(holder, SIGKILL);
        killed = holder;
        break;
      }
      ::kill(holder, SIGCONT);
    }
    std::this_thread::sleep_for(1ms);  // the polling interval
  }
  ASSERT_NE(killed, 0) << "no console was seen inside its store";

  expectRefreshed(deadline, killed);
  // A fresh console after them all.
  ScriptResult last = runScript(home.path(), {"cache", "refresh"}, {{"SCRIPT", "1"}}, kRunLimit);
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(last.out, kRefreshed);
  expectSound();
  // The survivors stored the list again over the stale rows.
  EXPECT_EQ(sql(home, "SELECT count(*) FROM production_servers WHERE label = 'stale'"), "0\n");
}

// A console whose cache cannot be opened (a directory stands where the database file should
// be) does not pass its refresh off as complete: it fails and a script hears why.
TEST_F(SharedCache, RefreshThatCannotOpenTheCacheSaysSo) {
  start();
  seed();
  const std::string file = home.configDir() + "/cache/cache.db";
  ASSERT_EQ(::rename(file.c_str(), (file + ".away").c_str()), 0);
  ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
  ScriptResult r = runScript(home.path(), {"cache", "refresh"}, {{"SCRIPT", "1"}}, kRunLimit);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kPrefix + "Refreshing cache\n" + kPrefix + "Failed\n");
  EXPECT_EQ(r.err, "ERROR: open " + file + ": Is a directory\n");
  // Put back, the file has every row it had.
  ASSERT_EQ(::rmdir(file.c_str()), 0);
  ASSERT_EQ(::rename((file + ".away").c_str(), file.c_str()), 0);
  expectSound();
}

}  // namespace
}  // namespace cvn::e2e
