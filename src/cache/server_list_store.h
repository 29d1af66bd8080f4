#pragma once
// `servers`: the entries of the server list, for name completion and the children of a
// hypervisor. Filled in bulk by the priming. Each field is a column of its own and the column
// list is closed: fields that are not columns (drbd, core) read back empty.
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "api/admin/server.h"
#include "cache/columns.h"
#include "cache/db_helper.h"

namespace cvn::cache {

// One failure of a bulk store of the server list.
struct ListStoreFailure {
  enum class Step {
    Insert,         // an entry (or, when the table is missing, the whole list) was not stored
    RemoveExpired,  // rows missing from the list could not be removed
    Indexes,        // the indexes could not be built again
  };
  Step step;
  Error error;
};

class ServerListStore final : public dbHelper, public dbInterface {
 public:
  static constexpr const char* kSuffix = "servers";
  using Entry = api::admin::server::ListServersResponse;
  using Page = std::vector<Entry>;
  // Hears of each failure while the store is still in its transaction.
  using FailureObserver = std::function<void(const ListStoreFailure&)>;

  explicit ServerListStore(Cache& cache) : dbHelper(cache) {}

  Status createTables(Database& db, const std::vector<std::string>& environments) override;
  Status dropEnvironment(Database& db, const std::string& environment) override;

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
  // The names alone of Find's first `limit` entries: what completion needs, without reading
  // whole rows.
  std::vector<std::string> FindNames(const std::string& environment, const std::string& prefix,
                                     size_t limit);
  // Children of a hypervisor, ordered by name.
  FoundList<Entry> FindByParent(const std::string& environment, const std::string& parent);
  Status Flush(const std::string& environment);

 private:
  // From this many entries on, a store drops the indexes and builds them again at its end.
  static constexpr size_t kRebuildIndexesFrom = 10000;

  static const ColumnMap& columns();
  static std::string indexStatements(const std::string& environment);
  // The rows of the environment's table that match; a row that cannot be read ends the list
  // with its error. A failing query finds nothing and carries no error.
  FoundList<Entry> select(const std::string& environment, const std::string& condition,
                          const std::string& value, const std::string& order);
};

}  // namespace cvn::cache
