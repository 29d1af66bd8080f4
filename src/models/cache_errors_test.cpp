/*
 * Checks the exact text of the reporting functions against expected strings. First it uses
 * hand-made failures in a table of cases, each written to a StringSink. Then it uses failures that
 * the real stores produce inside a cache fixture: a bad id on each kind of store, tables that
 * cannot be created, a database file overwritten with text, and a sound database.
 */
#include "models/cache_errors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "cache/client_record_store.h"
#include "cache/server_list_store.h"
#include "cache/server_record_store.h"
#include "cache/test_support.h"

namespace cvn::models {
namespace {

using Step = cache::ListStoreFailure::Step;

TEST(CacheErrors, LinesOfEachKind) {
  // Each case pairs a name, shown when an expectation fails, with the call under test and its
  // whole expected output; an empty want checks that nothing is written.
  struct Case {
    std::string name;
    std::function<void(output::Sink&)> print;
    std::string want;
  } cases[] = {
      {"a write", [](output::Sink& s) { logStoreError(s, Error("disk full")); },
       "ERROR: disk full\n"},
      {"a write that worked", [](output::Sink& s) { logStoreError(s, Status::Ok()); }, ""},
      {"writes",
       [](output::Sink& s) {
         logStoreErrors(s, {Error("one"), Error("two")});
       },
       "ERROR: one\nERROR: two\n"},
      {"the bulk store",
       [](output::Sink& s) {
         // Three steps show the one different wording: only RemoveExpired drops the "ERROR: "
         // prefix, and the lines keep the order of the vector.
         logListStoreFailures(s, {{Step::Insert, Error("id parsing \"x\": invalid syntax")},
                                  {Step::RemoveExpired, Error("busy")},
                                  {Step::Indexes, Error("no index")}});
       },
       "ERROR: id parsing \"x\": invalid syntax\nUnable to remove expired items: busy\n"
       "ERROR: no index\n"},
      {"tables not created",
       [](output::Sink& s) {
         logCreateFailures(s, {{"servers", Error("reserved")}, {"client", Error("reserved")}});
       },
       "ERROR: Unable to create servers cache tables: reserved\n"
       "ERROR: Unable to create client cache tables: reserved\n"},
      {"tables not dropped",
       [](output::Sink& s) {
         logDropFailures(s, {{"server", Error("locked")}});
       },
       "ERROR: Unable to drop server cache tables: locked\n"},
      {"no lock: nothing said",
       [](output::Sink& s) {
         // A failed Initialize outcome stays silent, because logInitializeFailures lists only the
         // failures of a successful outcome.
         logInitializeFailures(s, Result<std::vector<cache::TableFailure>>(Error("no lock")));
       },
       ""},
      {"a read cut short", [](output::Sink& s) { printReadError(s, Error("bad row")); },
       "ERROR: bad row\n"},
      {"a read that worked", [](output::Sink& s) { printReadError(s, std::nullopt); }, ""},
  };
  for (const Case& c : cases) {
    // A fresh sink per case keeps one case's output out of the next comparison.
    output::StringSink sink;
    c.print(sink);
    EXPECT_EQ(sink.str(), c.want) << c.name;
  }
}

// The stores' failures, as the operator sees them.
class StoreLines : public cache::testing::CacheFixture {
 protected:
  output::StringSink log;
  output::StringSink out;
};

TEST_F(StoreLines, WritesAndReadsOfTheStores) {
  cache::ServerListStore::Entry bad;
  bad.ID = "x1";
  bad.Name = "bad";
  // The id "x1" cannot be parsed; the store returns that as a failure value, and the test checks
  // the exact line it becomes.
  logListStoreFailures(log, cache->servers().Add("production", {bad}));
  EXPECT_EQ(log.str(), "ERROR: id parsing \"x1\": invalid syntax\n");
  // Cleared so the next expectation sees only the record store's line.
  log.clear();

  cache::ServerRecordStore::Record server;
  server.ID = "abc";
  logStoreError(log, cache->svr().Add("production", server));
  EXPECT_EQ(log.str(), "ERROR: id parsing \"abc\": invalid syntax\n");

  // found prints the read's error to out, not to the log, and still returns the value, which is
  // empty here.
  auto client = found(out, cache->cl().Get("production", "abc"));
  EXPECT_FALSE(client.has_value());
  EXPECT_EQ(out.str(), "ERROR: parsing \"abc\": invalid syntax\n");
}

TEST_F(StoreLines, TablesThatCannotBeCreated) {
  // "sqlite_" names are reserved by SQLite, so every store fails for this environment.
  logInitializeFailures(log, cache->Initialize({"sqlite"}));
  // Each store is matched by substring, since the text after the colon comes from the database.
  for (const char* store : {"servers", "server", "client", "containers"}) {
    EXPECT_NE(log.str().find(std::string("ERROR: Unable to create ") + store + " cache tables: "),
              std::string::npos)
        << store;
  }
}

TEST_F(StoreLines, ADamagedDatabaseSaysHowToHealIt) {
  // Overwriting the file with text leaves no readable database. The expectation then needs a
  // failed Initialize with recorded damage, and the line carries the database's own message.
  std::ofstream(cache->databaseFile(), std::ios::trunc) << "not a database\n";
  logInitializeOutcome(log, *cache, cache->Initialize({"production"}));
  EXPECT_EQ(log.str(), "ERROR: The cache database " + cache->databaseFile() +
                           " is damaged: file is not a database. Run `cache flush` to set it "
                           "aside and start a fresh one.\n");
}

TEST_F(StoreLines, StartupOutcomeOfASoundDatabaseIsAsBefore) {
  logInitializeOutcome(log, *cache, cache->Initialize({"production"}));
  EXPECT_EQ(log.str(), "");
  // The same log takes a second call, so a substring is checked. The first call must leave the log
  // empty, and the second lists table failures as before.
  logInitializeOutcome(log, *cache, cache->Initialize({"sqlite"}));
  EXPECT_NE(log.str().find("ERROR: Unable to create servers cache tables: "), std::string::npos);
}

}  // namespace
}  // namespace cvn::models
