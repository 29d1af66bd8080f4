#include "models/primer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "api/test_server.h"
#include "cache/cache.h"
#include "cache/server_list_store.h"
#include "cache/server_record_store.h"
#include "models/cache_errors.h"
#include "util/temp_dir.h"

namespace cvn::models {
namespace {

using cache::Cache;
using cache::CacheOptions;
using cache::ServerListStore;
using cache::ServerRecordStore;

constexpr const char* kListPath = "/Admin/1.0/server/list_servers.json";

int queryInt(const httplib::Request& req, const std::string& name) {
  return req.has_param(name) ? std::stoi(req.get_param_value(name)) : 0;
}

// The paged server list of `count` servers (ids from `firstId`, names "srv<id>"); the pages
// in `rateLimited` answer with the API's rate-limit refusal every time; the server whose id
// is `badIdAt` gets an id that is no number.
api::testing::TestServer::Handler serversHandler(int count, int firstId = 1,
                                                 std::set<int> rateLimited = {},
                                                 std::string badIdAt = "") {
  return [=](const httplib::Request& req, httplib::Response& res) {
    int page = queryInt(req, "filters[page_number]");
    int size = queryInt(req, "filters[page_size]");
    if (rateLimited.count(page)) {
      res.status = 503;
      res.set_content(std::string(api::kRateLimitMessage), "text/plain");
      return;
    }
    int pages = size > 0 ? (count + size - 1) / size : 0;
    nlohmann::json data = nlohmann::json::array();
    for (int i = (page - 1) * size; i < std::min(count, page * size); ++i) {
      std::string id = std::to_string(firstId + i);
      if (id == badIdAt) id = "not-a-number";
      data.push_back({{"id", id},
                      {"name", "srv" + std::to_string(firstId + i)},
                      {"parentname", "hv" + std::to_string(i % 7)},
                      {"drbd", "1"}});
    }
    nlohmann::json body = {{"msg", ""},
                           {"status", true},
                           {"return",
                            {{"total_items", count},
                             {"current_items", data.size()},
                             {"current_page", page},
                             {"total_pages", pages},
                             {"data", data}}}};
    res.set_content(body.dump(), "application/json");
  };
}

void serveServers(api::testing::TestServer& server, int count, int firstId = 1,
                  std::set<int> rateLimited = {}, std::string badIdAt = "") {
  server.on(kListPath, serversHandler(count, firstId, std::move(rateLimited), std::move(badIdAt)));
}

// Holds every request of a handler until opened (at the latest when the gate goes).
class Gate {
 public:
  Gate() : future_(promise_.get_future().share()) {}
  ~Gate() { open(); }
  void open() {
    if (!opened_.exchange(true)) promise_.set_value();
  }
  api::testing::TestServer::Handler around(api::testing::TestServer::Handler inner) {
    return [future = future_, inner](const httplib::Request& req, httplib::Response& res) {
      future.wait();
      inner(req, res);
    };
  }

 private:
  std::promise<void> promise_;
  std::shared_future<void> future_;
  std::atomic<bool> opened_{false};
};

std::vector<ServerListStore::Entry> entries(int count, int firstId) {
  std::vector<ServerListStore::Entry> list;
  for (int i = 0; i < count; ++i) {
    ServerListStore::Entry e;
    e.ID = std::to_string(firstId + i);
    e.Name = "old" + e.ID;
    list.push_back(e);
  }
  return list;
}

std::set<std::string> storedIds(Cache& cache, const std::string& environment = "test") {
  std::set<std::string> ids;
  for (const auto& e : cache.servers().Find(environment, "").value) ids.insert(e.ID);
  return ids;
}

std::set<std::string> idRange(int first, int last) {
  std::set<std::string> ids;
  for (int i = first; i <= last; ++i) ids.insert(std::to_string(i));
  return ids;
}

int pageRequests(const api::testing::TestServer& server, int page) {
  int n = 0;
  std::string needle = "filters%5Bpage_number%5D=" + std::to_string(page) + "&";
  for (const std::string& target : server.requests()) {
    if (target.rfind(kListPath, 0) == 0 && target.find(needle) != std::string::npos) ++n;
  }
  return n;
}

class Priming : public ::testing::Test {
 protected:
  void SetUp() override {
    api.config.Environments["other"] = {"http://127.0.0.1:1", "OTHER"};
    cache = makeCache();
    ASSERT_TRUE(cache->Initialize({"test", "other"}).ok());
    primer = makePrimer(*cache);
  }
  // The primer goes first: its pass uses the cache.
  void TearDown() override {
    primer.reset();
    cache.reset();
  }

  std::unique_ptr<Cache> makeCache() { return std::make_unique<Cache>(CacheOptions{dir.path()}); }
  std::unique_ptr<Primer> makePrimer(Cache& c, output::Sink* logSink = nullptr) {
    return std::make_unique<Primer>(api.context, c, logSink ? *logSink : api.log);
  }

  void primeAndWait(Primer& p, const std::string& environment = "test") {
    p.Prime(environment, primeWait);
    primeWait.wait();
  }

  // Rows 1..1001 from an earlier pass, plus one (7000) that has since left the API.
  void storeEarlierPass() {
    (void)cache->servers().Add("test", entries(1001, 1));
    (void)cache->servers().Add("test", entries(1, 7000), false);
  }
  // After a pass over 1,001 servers whose page 3 failed: the other 751 are stored and nothing
  // is removed.
  void expectPage3FailedAndNothingRemoved() {
    PassReport pass = primer->lastPass();
    EXPECT_EQ(pass.failedPages, 1);
    EXPECT_EQ(pass.stored, 751u);
    EXPECT_FALSE(pass.removedExpired);
    EXPECT_FALSE(pass.complete());
    EXPECT_EQ(pass.failure.rfind("Unable to prime cache:  ", 0), 0u) << pass.failure;
    std::set<std::string> want = idRange(1, 1001);
    want.insert("7000");
    EXPECT_EQ(storedIds(*cache), want);
  }

  // Starts a pass over 1,001 servers whose page 3 waits for `gate`, and returns once page 3
  // was asked for (page 1 has been written by then).
  void primeWithPage3Held(Gate& gate) {
    auto servers = serversHandler(1001);
    auto held = gate.around(servers);
    api.server.on(kListPath, [servers, held](const httplib::Request& req, httplib::Response& res) {
      if (queryInt(req, "filters[page_number]") == 3) return held(req, res);
      servers(req, res);
    });
    primer->Prime("test", primeWait);
    for (int i = 0; i < 1000 && pageRequests(api.server, 3) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  api::testing::ApiFixture api;
  util::TempDir dir;
  util::WaitCounter primeWait;
  std::unique_ptr<Cache> cache;
  std::unique_ptr<Primer> primer;
};

TEST_F(Priming, StoresEveryPageInOneStore) {
  (void)cache->servers().Add("test", entries(3, 5000));  // stale rows: gone after the pass
  serveServers(api.server, 1001);
  primeAndWait(*primer);

  PassReport pass = primer->lastPass();
  EXPECT_EQ(pass.totalPages, 5);
  EXPECT_EQ(pass.requests, 5);
  EXPECT_EQ(pass.stores, 1);
  EXPECT_EQ(pass.stored, 1001u);
  EXPECT_TRUE(pass.removedExpired);
  EXPECT_TRUE(pass.complete());
  EXPECT_EQ(pass.failure, "");
  EXPECT_EQ(api.server.requests().size(), 5u);
  for (int page = 1; page <= 5; ++page) EXPECT_EQ(pageRequests(api.server, page), 1) << page;
  // Page 1 goes first, alone: the fetchers start after it came back.
  EXPECT_NE(api.server.requests().front().find("filters%5Bpage_number%5D=1&"), std::string::npos);
  EXPECT_EQ(storedIds(*cache), idRange(1, 1001));
  EXPECT_EQ(api.log.str(), "");
  EXPECT_EQ(primeWait.count(), 0);
}

TEST_F(Priming, OnePageMakesOneRequest) {
  for (int count : {0, 1, 250}) {
    SCOPED_TRACE(count);
    api.server.clearRequests();
    serveServers(api.server, count);
    primeAndWait(*primer);
    EXPECT_EQ(api.server.requests().size(), 1u);
    EXPECT_EQ(primer->lastPass().stored, static_cast<size_t>(count));
    EXPECT_EQ(storedIds(*cache).size(), static_cast<size_t>(count));
  }
}

TEST_F(Priming, FailedLaterPageStoresTheRestAndRemovesNothing) {
  storeEarlierPass();
  serveServers(api.server, 1001, 1, {3});
  primeAndWait(*primer);
  expectPage3FailedAndNothingRemoved();
  // The fetched pages were stored (renamed), the failed page's rows are left as they were.
  EXPECT_TRUE(cache->servers().Get("test", "srv1").value.has_value());
  EXPECT_TRUE(cache->servers().Get("test", "old501").value.has_value());
  EXPECT_EQ(api.log.str(),
            "Unable to prime cache:  API rate limit exceeded\n"
            "Unable to fetch chunk:  API rate limit exceeded\n");
}

TEST_F(Priming, FailedFirstPageStoresNothing) {
  (void)cache->servers().Add("test", entries(2, 1));
  serveServers(api.server, 600, 1, {1});
  primeAndWait(*primer);
  PassReport pass = primer->lastPass();
  EXPECT_EQ(pass.requests, 1);
  EXPECT_EQ(pass.stores, 0);
  EXPECT_FALSE(pass.complete());
  EXPECT_EQ(pass.failure, "Unable to prime cache:  API rate limit exceeded");
  EXPECT_EQ(storedIds(*cache), idRange(1, 2));
  EXPECT_EQ(api.log.str(),
            "Unable to prime cache:  API rate limit exceeded\n"
            "Unable to prime cache:  API rate limit exceeded\n");
}

// Every page came, but the list could not be stored (the environment has no tables): the
// pass is not complete, and its failure is the store's line.
TEST_F(Priming, AListThatCannotBeStoredLeavesThePassIncomplete) {
  api.config.Environments["untabled"] = {api.server.url(), "KEY"};
  serveServers(api.server, 3);
  primeAndWait(*primer, "untabled");
  PassReport pass = primer->lastPass();
  EXPECT_EQ(pass.failedPages, 0);
  EXPECT_GT(pass.storeFailures, 0);
  EXPECT_FALSE(pass.complete());
  EXPECT_EQ(pass.failure.rfind("ERROR: ", 0), 0u) << pass.failure;
  EXPECT_NE(api.log.str().find(pass.failure + "\n"), std::string::npos) << api.log.str();
}

// The cache is there but its database cannot be opened (a directory stands where the file
// should be): the pass stores nothing and fails, saying why, rather than passing for complete.
TEST_F(Priming, ADatabaseThatCannotBeOpenedFailsThePass) {
  serveServers(api.server, 600);
  const std::string file = cache->databaseFile();
  ASSERT_TRUE(std::filesystem::remove(file));
  ASSERT_TRUE(std::filesystem::create_directory(file));
  primeAndWait(*primer);
  PassReport pass = primer->lastPass();
  EXPECT_EQ(pass.failedPages, 0);
  EXPECT_FALSE(pass.complete());
  EXPECT_FALSE(pass.removedExpired);
  EXPECT_EQ(pass.failure, "ERROR: open " + file + ": Is a directory");
  EXPECT_EQ(api.log.str(), pass.failure + "\n");
}

// A page answered with `reply` instead of its servers; every other page as serversHandler.
api::testing::TestServer::Handler oddPageHandler(int count, int oddPage, int status,
                                                 std::string reply) {
  auto servers = serversHandler(count);
  return [=](const httplib::Request& req, httplib::Response& res) {
    if (queryInt(req, "filters[page_number]") != oddPage) return servers(req, res);
    res.status = status;
    res.set_content(reply, "application/json");
  };
}

struct OddPage {
  const char* name;
  int status;
  std::string reply;
  std::string error;  // as logged
};

const std::vector<OddPage> kOddPages = {
    {"refused", 500, R"({"msg":"Internal Server Error","status":false})", "Internal Server Error"},
    {"refused with a terminal sequence", 500, R"({"msg":"bad\u001b[2J","status":false})",
     "bad^[[2J"},
    {"refused without message", 200, R"({"status":false,"return":{"data":[]}})",
     "the API refused the server list"},
    {"not JSON", 200, "<html>bad gateway</html>",
     "invalid character '<' looking for beginning of value"},
    {"list that is no list", 200, R"({"status":true,"return":{"total_pages":5,"data":"none"}})",
     "the server list is not a list"},
};

TEST_F(Priming, RefusedOrGarbledLaterPageRemovesNothing) {
  for (const OddPage& odd : kOddPages) {
    SCOPED_TRACE(odd.name);
    api.log.clear();
    storeEarlierPass();
    api.server.on(kListPath, oddPageHandler(1001, 3, odd.status, odd.reply));
    primeAndWait(*primer);
    expectPage3FailedAndNothingRemoved();
    EXPECT_EQ(api.log.str(), "Unable to prime cache:  " + odd.error + "\n" +
                                 "Unable to fetch chunk:  " + odd.error + "\n");
  }
}

TEST_F(Priming, RefusedOrGarbledFirstPageStoresNothing) {
  for (const OddPage& odd : kOddPages) {
    SCOPED_TRACE(odd.name);
    api.log.clear();
    (void)cache->servers().Add("test", entries(2, 1));
    api.server.on(kListPath, oddPageHandler(600, 1, odd.status, odd.reply));
    primeAndWait(*primer);
    PassReport pass = primer->lastPass();
    EXPECT_EQ(pass.requests, 1);
    EXPECT_EQ(pass.stores, 0);
    EXPECT_EQ(storedIds(*cache), idRange(1, 2));
    EXPECT_EQ(api.log.str(), "Unable to prime cache:  " + odd.error + "\n" +
                                 "Unable to prime cache:  " + odd.error + "\n");
  }
}

TEST_F(Priming, PagesShortOfTheTotalRemoveNothing) {
  (void)cache->servers().Add("test", entries(1, 7000));
  // Page 1 counts 1,001 servers but gives no page count: only its 250 arrive.
  api.server.on(kListPath, [](const httplib::Request&, httplib::Response& res) {
    nlohmann::json data = nlohmann::json::array();
    for (int i = 1; i <= 250; ++i) data.push_back({{"id", std::to_string(i)}, {"name", "s"}});
    nlohmann::json body = {{"status", true}, {"return", {{"total_items", 1001}, {"data", data}}}};
    res.set_content(body.dump(), "application/json");
  });
  primeAndWait(*primer);
  PassReport pass = primer->lastPass();
  EXPECT_EQ(pass.stored, 250u);
  EXPECT_FALSE(pass.removedExpired);
  std::set<std::string> want = idRange(1, 250);
  want.insert("7000");
  EXPECT_EQ(storedIds(*cache), want);
  EXPECT_EQ(api.log.str(), "");
}

TEST_F(Priming, ASlowPageDoesNotKeepTheCacheLocked) {
  (void)cache->servers().Add("test", entries(1, 7000));
  Gate gate;
  // Page 3 is asked for after page 1 was written: the store holds the database by then.
  primeWithPage3Held(gate);
  // While page 3 is held, the console's own cache writes still get through.
  auto write = std::async(std::launch::async, [&] {
    ServerRecordStore::Record r;
    r.ID = "42";
    r.Name = "fg";
    return cache->svr().Add("test", r).ok();
  });
  bool wrote = write.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  gate.open();
  primeWait.wait();
  ASSERT_TRUE(wrote);
  EXPECT_TRUE(write.get());

  PassReport pass = primer->lastPass();
  EXPECT_GE(pass.pauses, 1);
  EXPECT_TRUE(pass.removedExpired);
  EXPECT_EQ(storedIds(*cache), idRange(1, 1001));
  EXPECT_EQ(api.log.str(), "");
}

TEST_F(Priming, ShutdownWhileAPageHangsRemovesNothingAndFreesTheCache) {
  (void)cache->servers().Add("test", entries(2, 5001));
  Gate gate;
  primeWithPage3Held(gate);
  primer->Shutdown();
  EXPECT_EQ(primeWait.count(), 0);
  PassReport pass = primer->lastPass();
  EXPECT_EQ(pass.stores, 0);
  EXPECT_FALSE(pass.removedExpired);
  // Nothing held: the cache takes a write at once.
  auto write = std::async(std::launch::async, [&] {
    ServerRecordStore::Record r;
    r.ID = "42";
    r.Name = "fg";
    return cache->svr().Add("test", r).ok();
  });
  ASSERT_EQ(write.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(write.get());
  // The old rows stay; pages the store committed while waiting may stay too, nothing else.
  std::set<std::string> ids = storedIds(*cache);
  EXPECT_TRUE(ids.count("5001") && ids.count("5002"));
  for (const std::string& id : ids) {
    int n = std::stoi(id);
    EXPECT_TRUE(n == 5001 || n == 5002 || (n >= 1 && n <= 1001 && (n < 501 || n > 750))) << id;
  }
  gate.open();
}

TEST_F(Priming, PassKeepsTheEnvironmentItStartedFor) {
  Gate gate;
  api.server.on(kListPath, gate.around(serversHandler(300)));
  primer->Prime("test", primeWait);
  // The operator switches (and the configuration changes) while page 1 is on its way.
  api.env.set("ENV", "other");
  api.config.Environments["test"].URL = "http://127.0.0.1:1";
  gate.open();
  primeWait.wait();

  EXPECT_EQ(primer->lastPass().environment, "test");
  EXPECT_TRUE(storedIds(*cache, "other").empty());
  EXPECT_EQ(storedIds(*cache, "test").size(), 300u);
}

TEST_F(Priming, ANewPassWaitsForTheRunningOne) {
  Gate gate;
  api.server.on(kListPath, gate.around(serversHandler(10)));
  primer->Prime("test", primeWait);
  std::thread second([&] { primer->Prime("other", primeWait); });
  gate.open();
  second.join();
  primeWait.wait();
  primer->Wait();
  EXPECT_EQ(primer->lastPass().environment, "other");
  EXPECT_EQ(storedIds(*cache).size(), 10u);
}

TEST_F(Priming, ShutdownAbandonsARunningPass) {
  (void)cache->servers().Add("test", entries(2, 1));
  api.server.hang(kListPath);
  primer->Prime("test", primeWait);
  primer->Shutdown();
  EXPECT_EQ(primeWait.count(), 0);
  EXPECT_EQ(primer->lastPass().stores, 0);
  EXPECT_EQ(storedIds(*cache), idRange(1, 2));
  api.server.release();
}

// --- several processes -----------------------------------------------------------------

// Each child is a fresh process: this test binary run again with a filter naming the one test
// that is registered only when these variables say what it is to do. So the child starts
// its threads in a clean process, as a console does (and ThreadSanitizer can follow it).
constexpr const char* kChildRole = "CVN_PRIMING_CHILD_ROLE";  // what the child does
constexpr const char* kChildDir = "CVN_PRIMING_CHILD_DIR";    // the configuration directory
constexpr const char* kChildURL = "CVN_PRIMING_CHILD_URL";    // the parent's test server
constexpr const char* kChildSalt = "CVN_PRIMING_CHILD_SALT";  // numbers its own records
constexpr const char* kChildFd = "CVN_PRIMING_CHILD_FD";      // where it signals the parent
constexpr const char* kChildTest = "PrimingChild.Run";

// The child's roles.
constexpr const char* kPrimeThrice = "prime-thrice";
constexpr const char* kPrimeUntilKilled = "prime-until-killed";

std::string childVar(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Starts this binary again as a child with `vars` set; `keepFd`, when not -1, stays open in it.
// Its result is the exit status (see exitStatus).
pid_t spawnChild(const std::map<std::string, std::string>& vars, int keepFd = -1) {
  // Everything is made before the fork: between it and the exec only system calls run.
  std::vector<std::string> env;
  // The parent's GoogleTest settings (a report file, a filter) are not the child's.
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (!vars.count(name) && name.rfind("GTEST_", 0) != 0) env.push_back(entry);
  }
  for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filter = std::string("--gtest_filter=") + kChildTest;
  std::string brief = "--gtest_brief=1";
  std::vector<char*> argv{self.data(), filter.data(), brief.data(), nullptr};
  pid_t pid = ::fork();
  if (pid == 0) {
    if (keepFd >= 0) ::fcntl(keepFd, F_SETFD, 0);
    ::execve(self.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// How long a child may take: under the sanitizers on a busy machine, generously.
constexpr auto kChildLimit = std::chrono::seconds(120);

// The child's exit status (128 + the signal when one ended it); a child still running at the
// deadline is killed and gives -1.
int exitStatus(pid_t pid) {
  auto deadline = std::chrono::steady_clock::now() + kChildLimit;
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "child " << pid << " did not end in time";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the polling interval
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads one byte from `fd`, waiting at most kChildLimit; 0 when none came.
char readByte(int fd) {
  pollfd p{fd, POLLIN, 0};
  char byte = 0;
  int ms = static_cast<int>(std::chrono::milliseconds(kChildLimit).count());
  if (::poll(&p, 1, ms) == 1 && ::read(fd, &byte, 1) == 1) return byte;
  return 0;
}

std::string integrityCheck(const std::string& file) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    result.clear();
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      result += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return result;
}

TEST_F(Priming, TwoProcessesPrimingOneDirectoryBothFinish) {
  serveServers(api.server, 1001);
  auto spawn = [&](int salt) {
    return spawnChild({{kChildRole, kPrimeThrice},
                       {kChildDir, dir.path()},
                       {kChildURL, api.server.url()},
                       {kChildSalt, std::to_string(salt)}});
  };
  pid_t a = spawn(1);
  pid_t b = spawn(2);
  EXPECT_EQ(exitStatus(a), 0);
  EXPECT_EQ(exitStatus(b), 0);
  EXPECT_EQ(integrityCheck(cache->databaseFile()), "ok");
  EXPECT_EQ(storedIds(*cache), idRange(1, 1001));
  for (const char* name : {"svr100", "svr102", "svr200", "svr202"}) {
    EXPECT_TRUE(cache->svr().Get("test", name).value.has_value()) << name;
  }
}

// A log that tells the parent through a pipe when the store reports its first failure, then
// holds the child there until it is killed.
class SignallingSink final : public output::Sink {
 public:
  explicit SignallingSink(int fd) : fd_(fd) {}
  void write(std::string_view text) override {
    char byte = text.empty() ? '?' : text[0];
    (void)!::write(fd_, &byte, 1);
    for (;;) ::pause();
  }

 private:
  int fd_;
};

TEST_F(Priming, ProcessKilledInTheMiddleOfAStoreLeavesThePreviousRows) {
  (void)cache->servers().Add("test", entries(1001, 1));
  // The new list shares no id with the stored one; an entry of its page 3 has a bad id, whose
  // log line, written while the store's transaction is open, is where the child stops.
  serveServers(api.server, 1001, 10001, {}, "10600");
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  pid_t pid = spawnChild({{kChildRole, kPrimeUntilKilled},
                          {kChildDir, dir.path()},
                          {kChildURL, api.server.url()},
                          {kChildFd, std::to_string(fds[1])}},
                         fds[1]);
  ::close(fds[1]);
  char byte = readByte(fds[0]);
  ::kill(pid, SIGKILL);
  EXPECT_EQ(byte, 'E');  // "ERROR: id ...", from inside the store
  EXPECT_EQ(exitStatus(pid), 128 + SIGKILL);
  ::close(fds[0]);

  EXPECT_EQ(integrityCheck(cache->databaseFile()), "ok");
  // Every earlier row stays: nothing was removed as vanished. Of the new list, page 3 was in
  // the open transaction and is gone with it; other pages are there only if the store
  // committed them while it waited for a slow page.
  std::set<std::string> ids = storedIds(*cache);
  for (const std::string& id : idRange(1, 1001)) EXPECT_TRUE(ids.count(id)) << id;
  for (const std::string& id : ids) {
    int n = std::stoi(id);
    EXPECT_TRUE(n <= 1001 || (n >= 10001 && n <= 11001 && (n < 10501 || n > 10750))) << id;
  }
  EXPECT_TRUE(cache->servers().Get("test", "old1").value.has_value());
}

// The child's side of the tests above.
class PrimingChild : public ::testing::Test {
 protected:
  void TestBody() override {
    api.config.Environments["test"] = {childVar(kChildURL), "KEY"};
    std::string role = childVar(kChildRole);
    if (role == kPrimeThrice) return primeThrice(std::stoi(childVar(kChildSalt)));
    if (role == kPrimeUntilKilled) return primeUntilKilled(std::stoi(childVar(kChildFd)));
    FAIL() << "unknown role " << role;
  }

  // Primes three times, storing a record of its own after each pass; logs nothing.
  void primeThrice(int salt) {
    output::StringSink log;
    Cache own(CacheOptions{childVar(kChildDir)});
    Primer primer(api.context, own, log);
    auto initialized = own.Initialize({"test", "other"});
    ASSERT_TRUE(initialized.ok()) << initialized.error().text();
    logInitializeFailures(log, initialized);
    util::WaitCounter wait;
    for (int i = 0; i < 3; ++i) {
      primer.Prime("test", wait);
      wait.wait();
      ServerRecordStore::Record r;
      r.ID = std::to_string(salt * 100 + i);
      r.Name = "svr" + r.ID;
      logStoreError(log, own.svr().Add("test", r));
    }
    primer.Shutdown();
    EXPECT_EQ(log.str(), "");
  }

  // Primes with a log that signals on `fd` and stops there for good.
  void primeUntilKilled(int fd) {
    SignallingSink log(fd);
    Cache own(CacheOptions{childVar(kChildDir)});
    Primer primer(api.context, own, log);
    ASSERT_TRUE(own.Initialize({"test"}).ok());
    util::WaitCounter wait;
    primer.Prime("test", wait);
    wait.wait();
    ADD_FAILURE() << "the pass ended without a failure to log";
  }

  api::testing::ApiFixture api;
};

// Registered only in a child, so that no ordinary run lists it.
const bool kChildRegistered = [] {
  if (childVar(kChildRole).empty()) return false;
  ::testing::RegisterTest("PrimingChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> ::testing::Test* { return new PrimingChild; });
  return true;
}();

}  // namespace
}  // namespace cvn::models
