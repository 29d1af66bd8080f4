#pragma once
// `servers`: the entries of the server list, for name completion and the children of a
// hypervisor. Filled in bulk by the priming. Each field is a column of its own and the column
// list is closed: fields that are not columns (drbd, core) read back empty.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "api/admin/server.h"
#include "cache/columns.h"
#include "cache/connection.h"
#include "cache/db_helper.h"

namespace cvn::cache {

// One failure of a bulk store of the server list.
struct ListStoreFailure {
  enum class Step {
    Insert,         // an entry (or, when the table or database is missing, the list) was not
                    // stored
    RemoveExpired,  // rows missing from the list could not be removed
    Indexes,        // the indexes could not be built again
  };
  Step step;
  Error error;
};

class ServerListStore;

// The whole server list stored page by page as the pages arrive, in one transaction, so that
// the list is never held whole in memory: every entry is inserted or replaced by id as its
// page comes; `finish` then removes the rows whose id was not among them and commits.
// Destroying a writer that did not finish rolls back what it has not committed.
//
// The transaction holds the cache lock. While it waits for more pages, the writer's owner
// may `pause` it: what is written so far is committed (rows inserted or replaced, none
// removed, which is what a pass with a failed page leaves too) and the lock is let go until
// the next page.
class ServerListWriter {
 public:
  using Entry = api::admin::server::ListServersResponse;
  using Page = std::vector<Entry>;
  using FailureObserver = std::function<void(const ListStoreFailure&)>;

  ~ServerListWriter() { abort(); }
  ServerListWriter(ServerListWriter&& other) noexcept;
  ServerListWriter& operator=(ServerListWriter&&) = delete;
  ServerListWriter(const ServerListWriter&) = delete;
  ServerListWriter& operator=(const ServerListWriter&) = delete;

  // Inserts or replaces every entry of the page (opening the transaction first when none is
  // open). An entry that cannot be stored is a failure; the others are still stored.
  void add(const Page& page);
  // Commits what is written and lets go of the database until the next page.
  void pause();
  // With `removeExpired`, removes the rows whose id is not among the entries' decimal ids
  // (when there is at least one, and every entry was stored or tried); then commits. Gives every
  // failure of the writer, in order.
  std::vector<ListStoreFailure> finish(bool removeExpired);
  // Rolls back what is not committed and lets go of the database; later calls do nothing.
  void abort();

  // Entries handed in so far.
  size_t entries() const { return entries_; }
  bool holdsDatabase() const { return db_.has_value(); }
  // Why the database could not be had (the lock or the file would not open, the first time
  // it would not), though the cache is there: the entries handed in then were not stored, and
  // finish removes nothing. Not one of the failures: like every store, the writer says
  // nothing of it itself.
  const std::optional<Error>& openError() const { return openError_; }

 private:
  friend class ServerListStore;
  ServerListWriter(Connection& connection, std::string environment, size_t expected,
                   FailureObserver observer);

  void fail(ListStoreFailure::Step step, const Error& error);
  // Takes the lock, opens the database and begins the transaction; false when it cannot.
  bool open();
  // Builds the dropped indexes again (inside the transaction).
  void restoreIndexes();
  void removeExpired();
  void close();

  Connection* connection_;
  std::string environment_;
  size_t expected_;  // entries the list should have
  FailureObserver observer_;
  std::vector<ListStoreFailure> failures_;
  std::vector<int64_t> kept_;  // the entries' decimal ids
  size_t entries_ = 0;
  bool done_ = false;  // finished, aborted, or the table is missing
  std::optional<Db> db_;
  std::optional<Statement> insert_;
  bool indexesDropped_ = false;
  std::optional<Error> openError_;
};

class ServerListStore final : public dbHelper, public dbInterface {
 public:
  static constexpr const char* kSuffix = "servers";
  using Entry = api::admin::server::ListServersResponse;
  using Page = std::vector<Entry>;
  // Hears of each failure while the store is still in its transaction.
  using FailureObserver = std::function<void(const ListStoreFailure&)>;

  explicit ServerListStore(Connection& connection) : dbHelper(connection) {}

  Status createTables(Database& db, const std::vector<std::string>& environments) override;
  Status dropEnvironment(Database& db, const std::string& environment) override;

  // A writer for the environment's table; `expected` is how many entries the list should
  // have (it decides how the indexes are kept up to date). `observer`, when given, hears of
  // each failure while the writer is still in its transaction.
  ServerListWriter writer(const std::string& environment, size_t expected,
                          const FailureObserver& observer = {});
  // Stores the whole list, given as its pages, into the environment's table in one
  // transaction: every entry is inserted or replaced by id; with `removeExpired`, rows whose
  // id is not in the list then leave the table (a list without a decimal id removes nothing).
  // The failures come back in order; `observer`, when given, also hears of each as it
  // happens.
  std::vector<ListStoreFailure> Add(const std::string& environment, std::span<const Page> pages,
                                    bool removeExpired = true,
                                    const FailureObserver& observer = {});
  // The list as one page.
  std::vector<ListStoreFailure> Add(const std::string& environment, const Page& list,
                                    bool removeExpired = true,
                                    const FailureObserver& observer = {}) {
    return Add(environment, std::span<const Page>(&list, 1), removeExpired, observer);
  }
  // The entry of that name (the last one, should several share it).
  FoundOne<Entry> Get(const std::string& environment, const std::string& name);
  // Names beginning with `prefix`, without regard to ASCII letter case; "%" and "_" are
  // wildcards and a backslash takes the next character literally. Ordered by id; with a
  // `limit`, at most that many (the first by id).
  FoundList<Entry> Find(const std::string& environment, const std::string& prefix,
                        size_t limit = 0);
  // Names as Find matches them, at most `limit`, in id order: what completion needs, without
  // reading whole rows. Fewer than `limit` are every name that matches. At `limit` more may
  // match, and which of them come is not defined: enough to tell that there are too many,
  // at the cost of `limit` index entries however many match.
  std::vector<std::string> FindNames(const std::string& environment, const std::string& prefix,
                                     size_t limit);
  // Children of a hypervisor, ordered by name.
  FoundList<Entry> FindByParent(const std::string& environment, const std::string& parent);
  Status Flush(const std::string& environment);

 private:
  friend class ServerListWriter;
  // From this many entries on, a store drops the indexes and builds them again at its end.
  static constexpr size_t kRebuildIndexesFrom = 10000;
  // The page cache of a bulk store, in KiB: what the store holds of the database at most.
  static constexpr int kPageCacheKiB = 8192;

  static const ColumnMap& columns();
  static std::string indexStatements(const std::string& environment);
  static std::string dropIndexStatements(const std::string& environment);
  // The rows of the environment's table that match; a row that cannot be read ends the list
  // with its error. A failing query finds nothing and carries no error.
  FoundList<Entry> select(const std::string& environment, const std::string& condition,
                          const std::string& value, const std::string& order);
};

}  // namespace cvn::cache
