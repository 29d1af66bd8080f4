/*
 * Exercises the cache's stores against a real SQLite file set up by CacheFixture: the server list
 * (bulk Add, the paged ServerListWriter, Find, Get and FindByParent), svr server records, cl
 * client records and containers stacks. Most tests run a table of cases under SCOPED_TRACE, and
 * each case flushes the environment first so that no rows carry over between cases. Records are
 * compared through their JSON dump. rawSql opens the file over a second connection, so a test can
 * damage or drop a table behind the cache's back and then watch how the store reports it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "cache/cache.h"
#include "cache/client_record_store.h"
#include "cache/containers_store.h"
#include "cache/server_list_store.h"
#include "cache/server_record_store.h"
#include "cache/test_support.h"

namespace cvn::cache {
namespace {

using Entry = ServerListStore::Entry;
using ServerRecord = ServerRecordStore::Record;
using ClientRecord = ClientRecordStore::Record;
using testing::errorTexts;
using Stack = ContainersStore::Stack;

// Records compare through their JSON form: every field, in order.
template <typename R>
std::string json(const R& record) {
  // Equal dumps mean equal records, so a field lost or changed on the way through the database
  // shows up as a mismatch.
  return api::toJson(record).dump();
}

Entry entry(const std::string& id, const std::string& name, const std::string& parent = "") {
  // Every other field keeps its default, so rows differ only in id, name and parent.
  Entry e;
  e.ID = id;
  e.Name = name;
  e.Parent = parent;
  return e;
}

std::vector<std::string> serverNames(const std::vector<Entry>& list) {
  std::vector<std::string> out;
  for (const Entry& e : list) out.push_back(e.Name);
  return out;
}

std::vector<std::string> ids(const std::vector<Entry>& list) {
  std::vector<std::string> out;
  for (const Entry& e : list) out.push_back(e.ID);
  return out;
}

// The failures of a bulk store as text, one per line; the removal of vanished rows is
// marked, as it is reported differently.
std::string failureTexts(const std::vector<ListStoreFailure>& failures) {
  std::string text;
  for (const ListStoreFailure& f : failures) {
    // Without the prefix, a failed insert and a failed removal would read the same in one expected
    // string.
    if (f.step == ListStoreFailure::Step::RemoveExpired) text += "remove expired: ";
    text += f.error.text() + "\n";
  }
  return text;
}

class Stores : public testing::CacheFixture {
 protected:
  // Runs SQL on the database file directly, as damage from outside would.
  void rawSql(const std::string& sql) {
    sqlite3* db = nullptr;
    // A separate connection on the same file, closed again before returning, so the cache's own
    // connection sees the change.
    ASSERT_EQ(sqlite3_open((dir.path() + "/cache/cache.db").c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << err;
    sqlite3_free(err);
    sqlite3_close(db);
  }
  ServerListStore& servers() { return cache->servers(); }
  // The production table's rows, as the completion reads them.
  std::vector<Entry> find(const std::string& prefix) {
    auto found = servers().Find("production", prefix);
    // EXPECT rather than ASSERT, so a failing lookup still returns its rows and the caller's
    // checks run.
    EXPECT_FALSE(found.error.has_value()) << found.error->text();
    return found.value;
  }
};

// --- servers -----------------------------------------------------------------------------

TEST_F(Stores, ServersKeepTheirColumnsAndDropTheRest) {
  // Every field gets a value that is not the default, so any column that fails to round-trip shows
  // up in the JSON comparison below.
  Entry e = entry("17", "web1", "hv1");
  e.Label = "Web one";
  e.PrimaryIP = "192.0.2.7";
  e.ParentLabel = "Hypervisor";
  e.State = "running";
  e.Type = "vm";
  e.DRBD = "yes";
  e.Arch = "x86_64";
  e.Core = "4";
  e.Cores = "8";
  e.Distribution = "debian";
  e.RAM = "4096";
  e.Attributes = std::vector<std::string>{"ssd", "backup"};
  e.ProductName = "VPS";
  e.ProductCode = "vps-4";
  e.ProductType = "vm";
  EXPECT_EQ(failureTexts(servers().Add("production", {e})), "");

  // Get looks the row up by name, not by id.
  auto got = servers().Get("production", "web1").value;
  ASSERT_TRUE(got.has_value());
  Entry want = e;
  want.DRBD = "";  // not a column
  want.Core = "";
  EXPECT_EQ(json(*got), json(want));
}

TEST_F(Stores, ServersAddReplacesByIdAndRemovesVanished) {
  struct Case {
    std::string name;
    std::vector<std::vector<Entry>> adds;
    bool removeExpired;
    std::vector<std::string> wantIds;
    std::string wantFailures;
  } cases[] = {
      {"three of five stay",
       {{entry("1", "a"), entry("2", "b"), entry("3", "c"), entry("4", "d"), entry("5", "e")},
        {entry("2", "b"), entry("4", "d"), entry("5", "e")}},
       true,
       {"2", "4", "5"},
       ""},
      {"an empty list removes nothing",
       {{entry("1", "a"), entry("2", "b")}, {}},
       true,
       {"1", "2"},
       ""},
      {"same id replaces the row",
       {{entry("1", "a"), entry("2", "b")}, {entry("1", "z"), entry("2", "b")}},
       true,
       {"2", "1"},
       ""},
      {"an id that is no number protects nothing and is logged",
       {{entry("1", "a"), entry("2", "b")}, {entry("x1", "bad"), entry("2", "b")}},
       true,
       {"2"},
       "id parsing \"x1\": invalid syntax\n"},
      {"no decimal id at all removes nothing",
       {{entry("1", "a")}, {entry("", "bad")}},
       true,
       {"1"},
       "id parsing \"\": invalid syntax\n"},
      {"a pass with a failed page keeps every row",
       {{entry("1", "a"), entry("2", "b")}, {entry("3", "c")}},
       false,
       {"1", "2", "3"},
       ""},
      {"a decimal id reads back as its number", {{entry("007", "bond")}}, true, {"7"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(servers().Flush("production").ok());
    std::string failures;
    for (size_t i = 0; i < c.adds.size(); ++i) {
      // Every Add before the last removes expired rows; only the last uses the case's flag. In
      // "three of five stay", the second Add carries ids 2, 4 and 5, so rows 1 and 3 go. In "a
      // pass with a failed page", the last Add passes false, so rows 1 and 2 stay beside the new
      // 3.
      failures += failureTexts(
          servers().Add("production", c.adds[i], i + 1 < c.adds.size() || c.removeExpired));
    }
    auto all = find("");
    std::vector<std::string> got = ids(all);
    std::vector<std::string> want = c.wantIds;
    // Both sides are sorted so the check ignores the order Find returns.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(failures, c.wantFailures);
  }
  // The replaced row carries its new name.
  ASSERT_TRUE(servers().Flush("production").ok());
  (void)servers().Add("production", {entry("1", "a")});
  (void)servers().Add("production", {entry("1", "z")});
  // Once the id is replaced, its old name no longer finds the row.
  EXPECT_FALSE(servers().Get("production", "a").value.has_value());
  EXPECT_TRUE(servers().Get("production", "z").value.has_value());
}

TEST_F(Stores, ServersAddTakesTheListAsPages) {
  (void)servers().Add("production", {entry("1", "a"), entry("9", "gone")});
  std::vector<std::vector<Entry>> pages = {
      {entry("1", "a"), entry("2", "b")}, {}, {entry("x", "bad"), entry("3", "c")}};
  std::vector<std::string> heard;
  // The failure reaches both the callback and the returned list. The empty middle page does not
  // stop the pass, and the bad id "x" costs only its own row, so ids 1, 2 and 3 remain while 9
  // goes.
  auto failures = servers().Add("production", pages, true, [&](const ListStoreFailure& f) {
    heard.push_back(f.error.text());
  });
  EXPECT_EQ(failureTexts(failures), "id parsing \"x\": invalid syntax\n");
  EXPECT_EQ(heard, std::vector<std::string>{"id parsing \"x\": invalid syntax"});
  std::vector<std::string> got = ids(find(""));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(Stores, ServersBulkStoreKeepsItsIndexes) {
  std::vector<Entry> list;
  // 12,000 rows, half with parent hv1 and half with hv2, so the bulk path that rebuilds indexes is
  // taken.
  for (int i = 1; i <= 12000; ++i) {
    list.push_back(entry(std::to_string(i), "vm" + std::to_string(i), i % 2 ? "hv1" : "hv2"));
  }
  (void)servers().Add("production", {entry("99999", "gone")});
  auto indexes = names("index");
  EXPECT_EQ(failureTexts(servers().Add("production", list)), "");
  // The set of indexes after the bulk store must match the set before it.
  EXPECT_EQ(names("index"), indexes);
  // The match is case-insensitive, and the count is vm1199 plus vm11990 to vm11999, which makes
  // 11.
  EXPECT_EQ(find("VM1199").size(), 11u);
  // Even numbers get hv2, so 6,000 of the 12,000 rows.
  EXPECT_EQ(servers().FindByParent("production", "hv2").value.size(), 6000u);
  // Called with the default arguments, Add removed row 99999 because it is missing from the new
  // list.
  EXPECT_FALSE(servers().Get("production", "gone").value.has_value());
  EXPECT_TRUE(servers().Get("production", "vm12000").value.has_value());
}

// --- the streaming writer ------------------------------------------------------------

std::vector<Entry> range(int first, int last, const std::string& prefix = "vm") {
  std::vector<Entry> list;
  for (int i = first; i <= last; ++i)
    list.push_back(entry(std::to_string(i), prefix + std::to_string(i)));
  return list;
}

std::vector<std::string> sortedIds(const std::vector<Entry>& list) {
  std::vector<std::string> got = ids(list);
  std::sort(got.begin(), got.end(), [](const std::string& a, const std::string& b) {
    // A numeric comparison, so "10" sorts after "9", where string order would put it before.
    return std::stoll(a) < std::stoll(b);
  });
  return got;
}

TEST_F(Stores, ServerListWriterSteps) {
  using Step = std::function<void(ServerListWriter&)>;
  auto add = [](std::vector<Entry> page) { return [page](ServerListWriter& w) { w.add(page); }; };
  Step pause = [](ServerListWriter& w) { w.pause(); };
  Step finish = [](ServerListWriter& w) { EXPECT_EQ(failureTexts(w.finish(true)), ""); };
  Step finishKeeping = [](ServerListWriter& w) { EXPECT_EQ(failureTexts(w.finish(false)), ""); };
  Step abort = [](ServerListWriter& w) { w.abort(); };
  // A directory stands where the database file should be for a while: the writer cannot
  // have the database meanwhile.
  const std::string file = dir.path() + "/cache/cache.db";
  // A directory in place of the file makes every open fail until reopenable puts the file back.
  Step unopenable = [&](ServerListWriter&) {
    ASSERT_EQ(::rename(file.c_str(), (file + ".away").c_str()), 0);
    ASSERT_TRUE(std::filesystem::create_directory(file));
  };
  Step reopenable = [&](ServerListWriter&) {
    ASSERT_TRUE(std::filesystem::remove(file));
    ASSERT_EQ(::rename((file + ".away").c_str(), file.c_str()), 0);
  };
  struct Case {
    std::string name;
    // finish(true) removes the rows the writer never saw; finish(false) and abort() keep them.
    std::vector<Step> steps;  // after storing rows 1..6 named "old<id>"
    std::vector<std::string> wantIds;
    std::string wantName;  // the name of row 2 afterwards
  } cases[] = {
      {"vanished ids are removed",
       {add(range(2, 2)), add(range(4, 5)), add(range(8, 8)), finish},
       {"2", "4", "5", "8"},
       "vm2"},
      {"a failed page removes nothing",
       {add(range(2, 3)), add(range(9, 9)), finishKeeping},
       {"1", "2", "3", "4", "5", "6", "9"},
       "vm2"},
      {"abort leaves the old rows",
       {add(range(2, 3)), add(range(9, 12)), abort},
       {"1", "2", "3", "4", "5", "6"},
       "old2"},
      {"a writer dropped unfinished leaves the old rows",
       {add(range(2, 3))},
       {"1", "2", "3", "4", "5", "6"},
       "old2"},
      {"nothing added removes nothing", {finish}, {"1", "2", "3", "4", "5", "6"}, "old2"},
      {"a pause commits, the removal waits for the end",
       {add(range(2, 2)), pause, add(range(3, 3)), finish},
       {"2", "3"},
       "vm2"},
      {"a page the database could not take removes nothing",
       {add(range(2, 2)), pause, unopenable, add(range(3, 3)), reopenable, add(range(4, 4)),
        finish},
       {"1", "2", "3", "4", "5", "6"},
       "vm2"},
      {"abort after a pause keeps what the pause committed",
       {add(range(2, 2)), pause, add(range(9, 9)), abort},
       {"1", "2", "3", "4", "5", "6"},
       "vm2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(servers().Flush("production").ok());
    (void)servers().Add("production", range(1, 6, "old"));
    {
      ServerListWriter w = servers().writer("production", 10);
      for (const Step& step : c.steps) step(w);
    }
    EXPECT_EQ(sortedIds(find("")), c.wantIds);
    // The row is looked up by the expected name, so a row 2 that still had the other name would
    // not be found.
    auto row2 = servers().Get("production", c.wantName);
    EXPECT_TRUE(row2.value.has_value()) << c.wantName;
  }
}

TEST_F(Stores, ServerListWriterRePrimesAFullTable) {
  // From 10,000 entries on, the indexes are dropped while writing and built again.
  auto indexes = names("index");
  auto store = [&](int last, const std::string& prefix, bool pauseHalfway) {
    // The second argument is the total number of rows this writer is given.
    ServerListWriter w = servers().writer("production", static_cast<size_t>(last));
    std::vector<Entry> list = range(1, last, prefix);
    for (size_t i = 0; i < list.size(); i += 250) {
      w.add(std::vector<Entry>(list.begin() + i, list.begin() + std::min(list.size(), i + 250)));
      // i counts entries in steps of 250, so the pause comes after rows 5,001 to 5,250 have been
      // added.
      if (pauseHalfway && i == 5000) {
        w.pause();
        // The table is whole and indexed while the writer waits.
        EXPECT_EQ(names("index"), indexes);
      }
    }
    EXPECT_EQ(w.entries(), static_cast<size_t>(last));
    EXPECT_EQ(failureTexts(w.finish(true)), "");
  };
  store(12000, "a", false);
  // Every row is replaced by one named b<id>, so a7 must be gone and "B1199" matches 11 rows.
  store(12000, "b", true);  // every row replaced
  EXPECT_EQ(names("index"), indexes);
  EXPECT_EQ(find("").size(), 12000u);
  EXPECT_FALSE(servers().Get("production", "a7").value.has_value());
  EXPECT_EQ(find("B1199").size(), 11u);
  // Rows 11,001 to 12,000 are missing from this list, so finish(true) removes them.
  store(11000, "c", false);  // 1,000 left the list
  auto all = find("");
  EXPECT_EQ(all.size(), 11000u);
  // The last row being id 11000 relies on Find returning rows in id order.
  EXPECT_EQ(all.back().ID, "11000");
  EXPECT_EQ(names("index"), indexes);
}

// A list larger than the writer's page cache: pages of the open transaction reach the file
// before the end. Cut off there, as by a kill, the journal beside the file brings the table
// back whole; aborted, the writer does the same.
TEST_F(Stores, ServerListWriterLargerThanItsPageCacheIsStillAllOrNothing) {
  const int rows = 12000;
  // 1 KiB of label per row times 12,000 rows makes about 12 MiB.
  const std::string label(1024, 'x');  // 12 MiB of rows, above the page cache
  auto list = [&](const std::string& prefix) {
    std::vector<Entry> all = range(1, rows, prefix);
    for (Entry& e : all) e.Label = label;
    return all;
  };
  ASSERT_EQ(failureTexts(servers().Add("production", list("old"))), "");
  const std::string file = dir.path() + "/cache/cache.db";
  const auto before = std::filesystem::last_write_time(file);
  const auto sizeBefore = std::filesystem::file_size(file);

  testing::TempDir killed;
  {
    ServerListWriter w = servers().writer("production", rows);
    w.add(list("new"));
    // The file changed while the transaction is open: what a kill would leave.
    EXPECT_TRUE(std::filesystem::last_write_time(file) != before ||
                std::filesystem::file_size(file) != sizeBefore);
    ASSERT_TRUE(std::filesystem::exists(file + "-journal"));
    std::filesystem::create_directory(killed.path() + "/cache");
    // The file and its journal are copied together, as a process killed at this moment would leave
    // them.
    for (const char* name : {"/cache.db", "/cache.db-journal"}) {
      std::filesystem::copy_file(dir.path() + "/cache" + name, killed.path() + "/cache" + name);
    }
    w.abort();
  }
  EXPECT_EQ(find("old").size(), static_cast<size_t>(rows));
  EXPECT_TRUE(find("new").empty());

  // The copy taken mid-transaction, opened afresh: the journal is rolled back.
  auto reopened = makeCache(killed.path());
  ASSERT_TRUE(reopened->Initialize(environments).ok());
  EXPECT_EQ(reopened->servers().Find("production", "old").value.size(), static_cast<size_t>(rows));
  EXPECT_TRUE(reopened->servers().Find("production", "new").value.empty());
}

TEST_F(Stores, ServerListWriterHoldsTheDatabaseUntilPaused) {
  ServerListWriter w = servers().writer("production", 3);
  w.add(range(1, 2));
  EXPECT_TRUE(w.holdsDatabase());
  // Another task waits for the lock while the writer holds it, and gets it on the pause.
  auto other = std::async(std::launch::async, [&] { return servers().Flush("staging").ok(); });
  // 100 ms without an answer is taken to mean the other task is blocked on the lock.
  EXPECT_EQ(other.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  w.pause();
  EXPECT_FALSE(w.holdsDatabase());
  // The 10-second bound keeps a lock that is never released from hanging the test.
  ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(other.get());
  // A new page takes the database again, and finish releases it.
  w.add(range(3, 3));
  EXPECT_TRUE(w.holdsDatabase());
  EXPECT_EQ(failureTexts(w.finish(true)), "");
  EXPECT_FALSE(w.holdsDatabase());
  EXPECT_EQ(sortedIds(find("")), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(Stores, ServerListWriterWithoutATableFailsOnce) {
  // "nowhere" has no table, so every page fails to insert.
  ServerListWriter w = servers().writer("nowhere", 3);
  w.add(range(1, 2));
  w.add(range(3, 3));
  EXPECT_FALSE(w.holdsDatabase());
  auto failures = w.finish(true);
  // Both failed pages together yield a single failure, and after the first failure the writer no
  // longer holds the database.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].step, ListStoreFailure::Step::Insert);
  EXPECT_NE(failures[0].error.text().find("no such table"), std::string::npos);
}

TEST_F(Stores, ServersFindFollowsTheLikeRules) {
  std::vector<Entry> list = {entry("1", "web1"), entry("2", "Web2"),        entry("3", "mail"),
                             entry("4", "db_1"), entry("5", "db11"),        entry("6", "db%2"),
                             entry("7", "WEBX"), entry("8", "back\\slash"), entry("9", "dbx")};
  (void)servers().Add("production", list);
  struct Case {
    std::string prefix;
    std::vector<std::string> want;  // by id
  } cases[] = {
      {"we", {"web1", "Web2", "WEBX"}},
      {"WE", {"web1", "Web2", "WEBX"}},
      {"wEb2", {"Web2"}},
      {"web1", {"web1"}},
      {"db_", {"db_1", "db11", "db%2", "dbx"}},
      {"db\\_", {"db_1"}},
      {"db%", {"db_1", "db11", "db%2", "dbx"}},
      {"db\\%", {"db%2"}},
      {"%1", {"web1", "db_1", "db11"}},
      {"back\\\\", {"back\\slash"}},
      {"x", {}},
      {"", {"web1", "Web2", "mail", "db_1", "db11", "db%2", "WEBX", "back\\slash", "dbx"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(serverNames(find(c.prefix)), c.want) << "prefix " << c.prefix;
  }
  // A limit keeps the first by id; the names alone come in the same order.
  EXPECT_EQ(serverNames(servers().Find("production", "db", 2).value),
            (std::vector<std::string>{"db_1", "db11"}));
  for (const Case& c : cases) {
    EXPECT_EQ(servers().FindNames("production", c.prefix, 100), c.want) << "prefix " << c.prefix;
  }
  // At the limit, some of the names: enough to tell there are more.
  auto some = servers().FindNames("production", "db", 2);
  EXPECT_EQ(some.size(), 2u);
  for (const std::string& name : some) {
    EXPECT_TRUE(name == "db_1" || name == "db11" || name == "db%2" || name == "dbx") << name;
  }
}

TEST_F(Stores, ServersFindByParentOrdersByName) {
  (void)servers().Add("production", {entry("1", "vm-c", "hv1"), entry("2", "vm-a", "hv1"),
                                     entry("3", "vm-b", "hv1"), entry("4", "vm-d", "hv2"),
                                     entry("5", "vm-e", "HV1")});
  // Rows come back sorted by name, not by id, and HV1 is not hv1, so the parent match is
  // case-sensitive.
  EXPECT_EQ(serverNames(servers().FindByParent("production", "hv1").value),
            (std::vector<std::string>{"vm-a", "vm-b", "vm-c"}));
  EXPECT_TRUE(servers().FindByParent("production", "hv9").value.empty());
}

TEST_F(Stores, ServersGetOfASharedNameGivesTheLast) {
  Entry first = entry("1", "dup");
  first.Label = "first";
  Entry second = entry("2", "dup");
  second.Label = "second";
  (void)servers().Add("production", {second, first});
  auto got = servers().Get("production", "dup").value;
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Label, "second");
  // Unlike Find, Get matches the name case-sensitively.
  EXPECT_FALSE(servers().Get("production", "DUP").value.has_value());
}

TEST_F(Stores, ServersOfOtherEnvironmentsAreUntouched) {
  (void)servers().Add("production", {entry("1", "web1")});
  (void)servers().Add("staging", {entry("2", "web2")});
  (void)servers().Add("production", {entry("3", "web3")});
  // The flush empties production only, even though production was written both before and after
  // staging.
  ASSERT_TRUE(servers().Flush("production").ok());
  EXPECT_TRUE(find("").empty());
  EXPECT_EQ(serverNames(servers().Find("staging", "").value), std::vector<std::string>{"web2"});
}

TEST_F(Stores, ServersRowThatCannotBeReadEndsTheList) {
  (void)servers().Add("production", {entry("1", "web1"), entry("2", "web2"), entry("3", "web3")});
  // Row 2 now holds text in attributes that does not parse as JSON, so reading that row fails.
  rawSql("UPDATE production_servers SET attributes = 'not json' WHERE id = 2");
  auto found = servers().Find("production", "web");
  // Rows are read in id order and reading stops at the broken row, so web1 comes back along with
  // an error.
  EXPECT_EQ(serverNames(found.value), std::vector<std::string>{"web1"});
  ASSERT_TRUE(found.error.has_value());
  EXPECT_FALSE(found.error->text().empty());
  auto got = servers().Get("production", "web2");
  EXPECT_FALSE(got.value.has_value());
  EXPECT_TRUE(got.error.has_value());
  // A broken table is found empty and says nothing.
  rawSql("DROP TABLE production_servers");
  found = servers().Find("production", "");
  EXPECT_TRUE(found.value.empty());
  EXPECT_FALSE(found.error.has_value());
  got = servers().Get("production", "web1");
  EXPECT_FALSE(got.value.has_value());
  EXPECT_FALSE(got.error.has_value());
  auto failures = servers().Add("production", {entry("1", "web1")});
  // Add, unlike Find and Get, reports the missing table.
  EXPECT_EQ(failureTexts(failures), "no such table: production_servers\n");
}

// --- svr ---------------------------------------------------------------------------------

ServerRecord fullServer(const std::string& id, const std::string& name) {
  ServerRecord s;
  s.ID = id;
  s.Name = name;
  s.Label = "Label";
  s.ClientID = 42;
  s.ClientName = "Acme";
  s.VlanID = "100";
  s.VlanLabel = "public";
  s.Type = "vm";
  s.RAM = "4096";
  s.Core = "2";
  s.Cores = "4";
  s.DRBD = "1";
  s.Distro = "debian";
  s.Rescue = "0";
  s.Managed = "1";
  s.ManagedName = "Managed";
  s.State = "running";
  s.Notes = "<note> & more";
  s.Parent = "hv1";
  s.PrimaryIP = "192.0.2.1";
  s.Product.ProductID = "9";
  s.Product.GroupID = "3";
  s.Product.Code = "vps";
  s.Product.ProductType = "vm";
  s.Product.Name = "VPS";
  // The product's attribute tags get a value only so the test can show that they are dropped.
  s.Product.Attributes.Tags = std::vector<std::string>{"dropped"};
  api::admin::server::IP ip;
  ip.ID = "1";
  ip.IPAddress = "192.0.2.1";
  ip.Family = 4;
  ip.Primary = true;
  s.IPs = std::vector<api::admin::server::IP>{ip};
  api::admin::server::Disk disk;
  disk.Name = "root";
  disk.Size = "10G";
  s.Disks = std::vector<api::admin::server::Disk>{disk};
  s.Tags = std::vector<std::string>{"t1"};
  s.Attributes = std::vector<std::string>{};
  s.LiveUpgrade = true;
  s.Hypervisor = "hv1";
  s.Locked = "0";
  s.DataCenter = "dc1";
  s.Cabinet = "c1";
  s.RackUnit = "12";
  // Every field is filled in, so the JSON comparison covers each column.
  s.DateAdded = "2024-01-02 03:04:05";
  return s;
}

TEST_F(Stores, SvrStoresEveryFieldButTheProductAttributes) {
  ServerRecord s = fullServer("5", "web1");
  ASSERT_TRUE(cache->svr().Add("production", s).ok());
  auto got = cache->svr().Get("production", "web1");
  EXPECT_FALSE(got.error.has_value());
  ASSERT_TRUE(got.value.has_value());
  ServerRecord want = s;
  // The product attributes are not stored, so the expected record drops them before comparing.
  want.Product.Attributes.Tags.reset();
  EXPECT_EQ(json(*got.value), json(want));
}

// A write the case expects to succeed.
void ok(const Status& status) {
  // EXPECT rather than ASSERT, so a failed write is reported and the case carries on.
  EXPECT_TRUE(status.ok()) << status.error().text();
}

TEST_F(Stores, SvrReplacesRemovesAndKeepsEnvironmentsApart) {
  const std::string env = "production";
  struct Case {
    std::string name;
    std::function<void(ServerRecordStore&)> act;
    std::string lookup;
    bool found;
    std::string wantLabel;
  } cases[] = {
      {"replaced by id",
       [&](ServerRecordStore& s) {
         ok(s.Add(env, fullServer("5", "web1")));
         ServerRecord r = fullServer("5", "web1");
         r.Label = "new";
         ok(s.Add(env, r));
       },
       "web1", true, "new"},
      {"renamed under the same id",
       [&](ServerRecordStore& s) {
         ok(s.Add(env, fullServer("5", "web1")));
         // The rename keeps id 5, so the row formerly called web1 is now only found as web2.
         ok(s.Add(env, fullServer("5", "web2")));
       },
       "web1", false, ""},
      {"removed by name",
       [&](ServerRecordStore& s) {
         ok(s.Add(env, fullServer("5", "web1")));
         ok(s.Remove(env, "web1"));
       },
       "web1", false, ""},
      {"removing another name keeps it",
       [&](ServerRecordStore& s) {
         ok(s.Add(env, fullServer("5", "web1")));
         // Removing a name that has no row is not an error.
         ok(s.Remove(env, "web9"));
       },
       "web1", true, "Label"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ok(cache->svr().Flush(env));
    // Staging gets the same id and name, so each case also checks that production changes leave it
    // alone.
    ok(cache->svr().Add("staging", fullServer("5", "web1")));
    c.act(cache->svr());
    auto got = cache->svr().Get(env, c.lookup);
    EXPECT_FALSE(got.error.has_value());
    ASSERT_EQ(got.value.has_value(), c.found);
    if (got.value) {
      EXPECT_EQ(got.value->Label, c.wantLabel);
    }
    EXPECT_TRUE(cache->svr().Get("staging", "web1").value.has_value());
  }
  // A non-numeric id is refused with the parser's message and nothing is stored.
  Status bad = cache->svr().Add(env, fullServer("abc", "bad"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "id parsing \"abc\": invalid syntax");
  EXPECT_FALSE(cache->svr().Get(env, "bad").value.has_value());
}

TEST_F(Stores, SvrQueryFailureFindsNothingAndSaysNothing) {
  rawSql("DROP TABLE production_server");
  // A svr query that fails finds nothing and reports no error; cl below reports its failure.
  auto got = cache->svr().Get("production", "web1");
  EXPECT_FALSE(got.value.has_value());
  EXPECT_FALSE(got.error.has_value());
}

// --- cl ----------------------------------------------------------------------------------

ClientRecord client(const std::string& id, const std::string& name) {
  ClientRecord c;
  c.ClientID = id;
  c.Name = name;
  c.PostalAddress = "1 Road";
  c.Suburb = "Sub";
  c.City = "City";
  c.PostCode = "1234";
  c.Country = "NZ";
  c.Website = "https://example.com";
  c.Parent = "3";
  c.ParentName = "Parent";
  api::admin::client::Contact contact;
  contact.ContactID = "11";
  contact.FirstName = "Ann";
  contact.RoleTechnical = true;
  contact.Roles = std::vector<std::string>{"tech"};
  c.Contacts = std::vector<api::admin::client::Contact>{contact};
  return c;
}

// The database file's change counter (bytes 24 to 27 of its header): every commit that
// changed a page moves it on.
uint32_t changeCounter(const std::string& configDir) {
  std::ifstream file(configDir + "/cache/cache.db", std::ios::binary);
  unsigned char header[28] = {};
  file.read(reinterpret_cast<char*>(header), sizeof header);
  // The four bytes are read big-endian: bytes 0, 0, 1 and 2 make 258. A file shorter than the
  // header leaves zeros.
  return (uint32_t{header[24]} << 24) | (uint32_t{header[25]} << 16) | (uint32_t{header[26]} << 8) |
         uint32_t{header[27]};
}

// Storing the record a row already holds commits nothing (a fetch of an unchanged server
// waits for no disk); any difference is stored.
TEST_F(Stores, RecordStoresWriteNothingForTheRecordTheyHold) {
  struct Case {
    const char* name;
    std::function<Status()> first;
    std::function<Status()> same;
    std::function<Status()> changed;
  } cases[] = {
      {"svr", [&] { return cache->svr().Add("production", fullServer("5", "web1")); },
       [&] { return cache->svr().Add("production", fullServer("5", "web1")); },
       [&] {
         ServerRecord r = fullServer("5", "web1");
         // One changed field is enough for a commit, which the counter then shows.
         r.State = "stopped";
         return cache->svr().Add("production", r);
       }},
      {"svr renamed", [&] { return cache->svr().Add("production", fullServer("6", "db1")); },
       [&] { return cache->svr().Add("production", fullServer("6", "db1")); },
       [&] { return cache->svr().Add("production", fullServer("6", "db2")); }},
      {"cl", [&] { return cache->cl().Add("production", client("7", "Acme")); },
       [&] { return cache->cl().Add("production", client("7", "Acme")); },
       [&] { return cache->cl().Add("production", client("7", "Acme Ltd")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ok(c.first());
    uint32_t before = changeCounter(dir.path());
    ok(c.same());
    // An identical record must leave the counter where it was.
    EXPECT_EQ(changeCounter(dir.path()), before);
    ok(c.changed());
    EXPECT_NE(changeCounter(dir.path()), before);
  }
}

TEST_F(Stores, ClStoresTheWholeRecordByClientId) {
  struct Case {
    std::string name;
    std::vector<ClientRecord> adds;
    std::string lookup;
    bool found;
    std::string wantName;
    std::string wantError;
  } cases[] = {
      {"stored and read back", {client("7", "Acme")}, "7", true, "Acme", ""},
      {"replaced by id", {client("7", "Acme"), client("7", "Acme Ltd")}, "7", true, "Acme Ltd", ""},
      {"another id", {client("7", "Acme")}, "8", false, "", ""},
      {"an id of letters",
       {client("7", "Acme")},
       "abc",
       false,
       "",
       "parsing \"abc\": invalid syntax"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ok(cache->cl().Flush("production"));
    for (const ClientRecord& r : c.adds) ok(cache->cl().Add("production", r));
    auto got = cache->cl().Get("production", c.lookup);
    ASSERT_EQ(got.value.has_value(), c.found);
    if (got.value) {
      EXPECT_EQ(got.value->Name, c.wantName);
      ClientRecord want = c.adds.back();
      // The whole record is compared, so every field survives the round trip.
      EXPECT_EQ(json(*got.value), json(want));
    }
    EXPECT_EQ(got.error ? got.error->text() : "", c.wantError);
  }
  // A client stored under production is not visible from staging.
  auto other = cache->cl().Get("staging", "7");
  EXPECT_FALSE(other.value.has_value());
  EXPECT_FALSE(other.error.has_value());
}

TEST_F(Stores, ClQueryFailurePrintsAnErrorLine) {
  rawSql("DROP TABLE production_client");
  auto got = cache->cl().Get("production", "7");
  EXPECT_FALSE(got.value.has_value());
  ASSERT_TRUE(got.error.has_value());
  // Unlike svr, cl passes the query failure on with SQLite's message.
  EXPECT_EQ(got.error->text(), "no such table: production_client");
}

// --- containers --------------------------------------------------------------------------

Stack stack(const std::string& serverId, const std::string& name, const std::string& label = "") {
  Stack s;
  s.ClientID = "4";
  s.ServerID = serverId;
  s.Name = name;
  s.Label = label;
  s.Dockerfile = "services:\n  web:\n    image: nginx\n";
  // The server name is "docker" followed by the server id, which is the name Get and Remove look
  // up.
  s.ServerName = "docker" + serverId;
  s.ServerOwner = true;
  s.IPAddress = "192.0.2.9";
  api::customer::cloud::Container c;
  c.Name = name + "-web";
  c.SSLEnabled = true;
  s.Containers = std::vector<api::customer::cloud::Container>{c};
  return s;
}

std::vector<std::string> stackNames(const std::vector<Stack>& stacks) {
  std::vector<std::string> out;
  for (const Stack& s : stacks) out.push_back(s.Name + "/" + s.Label);
  return out;
}

TEST_F(Stores, ContainersReplaceTheStacksOfOneServer) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::vector<Stack>>> adds;
    std::string lookup;
    std::vector<std::string> want;
  } cases[] = {
      {"stored in order", {{"1", {stack("1", "b"), stack("1", "a")}}}, "docker1", {"b/", "a/"}},
      {"a stack gone from the API is gone",
       {{"1", {stack("1", "a"), stack("1", "b")}}, {"1", {stack("1", "b", "v2")}}},
       "docker1",
       {"b/v2"}},
      {"same server and name is one row",
       {{"1", {stack("1", "a", "one"), stack("1", "a", "two")}}},
       "docker1",
       {"a/two"}},
      {"other servers keep theirs",
       {{"1", {stack("1", "a")}}, {"2", {stack("2", "c")}}},
       "docker1",
       {"a/"}},
      {"an empty list empties the server", {{"1", {stack("1", "a")}}, {"1", {}}}, "docker1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ok(cache->containers().Flush("production"));
    for (const auto& [serverId, stacks] : c.adds) {
      // Add takes the server id; Get below takes the server name.
      EXPECT_EQ(errorTexts(cache->containers().Add("production", serverId, stacks)), "");
    }
    auto got = cache->containers().Get("production", c.lookup);
    EXPECT_FALSE(got.error.has_value());
    EXPECT_EQ(stackNames(got.value), c.want);
  }

  ok(cache->containers().Flush("production"));
  Stack full = stack("1", "a");
  EXPECT_EQ(errorTexts(cache->containers().Add("production", "1", {full})), "");
  auto got = cache->containers().Get("production", "docker1").value;
  ASSERT_EQ(got.size(), 1u);
  // The full JSON comparison shows every stack field round-trips, including its containers.
  EXPECT_EQ(json(got[0]), json(full));

  EXPECT_EQ(errorTexts(cache->containers().Add("staging", "1", {stack("1", "s")})), "");
  // Removing by server name empties production only; the staging stack for the same server stays.
  ok(cache->containers().Remove("production", "docker1"));
  EXPECT_TRUE(cache->containers().Get("production", "docker1").value.empty());
  EXPECT_EQ(stackNames(cache->containers().Get("staging", "docker1").value),
            std::vector<std::string>{"s/"});
}

}  // namespace
}  // namespace cvn::cache
