#pragma once
// `servers`: the entries of the server list, for name completion and the children of a
// hypervisor. Filled in bulk by the priming. Each field is a column of its own and the column
// list is closed: fields that are not columns (drbd, core) read back empty.
#include <optional>
#include <string>
#include <vector>

#include "api/admin/server.h"
#include "cache/columns.h"
#include "cache/db_helper.h"

namespace cvn::cache {

class ServersStore final : public dbHelper, public dbInterface {
 public:
  static constexpr const char* kSuffix = "servers";
  using Entry = api::admin::server::ListServersResponse;

  explicit ServersStore(Cache& cache) : dbHelper(cache) {}

  Status createTables(Database& db, const std::vector<std::string>& environments) override;
  Status dropEnvironment(Database& db, const std::string& environment) override;

  // Stores the whole list into the environment's table in one transaction: every entry is
  // inserted or replaced by id; with `removeExpired`, rows whose id is not in the list then
  // leave the table (a list without a decimal id removes nothing).
  void Add(const std::string& environment, const std::vector<Entry>& list,
           bool removeExpired = true);
  // The entry of that name (the last one, should several share it).
  std::optional<Entry> Get(const std::string& name);
  // Names beginning with `prefix`, without regard to ASCII letter case; "%" and "_" are
  // wildcards and a backslash takes the next character literally. Ordered by id.
  std::vector<Entry> Find(const std::string& prefix);
  // Children of a hypervisor, ordered by name.
  std::vector<Entry> FindByParent(const std::string& parent);
  void Flush();

 private:
  // From this many entries on, a store drops the indexes and builds them again at its end.
  static constexpr size_t kRebuildIndexesFrom = 10000;

  static const ColumnMap& columns();
  static std::string indexStatements(const std::string& environment);
  // The rows of the current environment's table that match; a row that cannot be read prints
  // "ERROR: " + the error on standard output, sets `failed` and ends the list. A failing
  // query finds nothing and says nothing.
  std::vector<Entry> select(const std::string& condition, const std::string& value,
                            const std::string& order, bool* failed = nullptr);
};

}  // namespace cvn::cache
