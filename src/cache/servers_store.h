#pragma once
// `servers`: the entries of the server list, for name completion and the children of a
// hypervisor. Filled in bulk by the priming; the column list is closed, so fields that are
// not columns (drbd, core) read back empty.
#include <optional>
#include <string>
#include <vector>

#include "cache/db_helper.h"
#include "cache/document.h"

namespace cvn::cache {

class ServersStore final : public dbHelper, public dbInterface {
 public:
  static constexpr const char* kSuffix = "servers";

  explicit ServersStore(Cache& cache) : dbHelper(cache) {}

  Status createTables(Database& db, const std::vector<std::string>& environments) override;
  Status dropEnvironment(Database& db, const std::string& environment) override;

  // Stores the whole list into the environment's table in one transaction: every entry is
  // inserted or replaced by id; with `removeExpired`, rows whose id is not in the list then
  // leave the table (an empty list removes nothing).
  void addDocs(const std::string& environment, std::vector<Document> docs, bool removeExpired);
  // The stored documents of one name (names are not keys), in id order.
  Result<std::vector<std::string>> getDocs(const std::string& name);
  // Names beginning with `prefix`, without regard to ASCII letter case; "%" and "_" are
  // wildcards and a backslash takes the next character literally. Ordered by id.
  Result<std::vector<std::string>> findDocs(const std::string& prefix);
  // Children of a hypervisor, ordered by name.
  Result<std::vector<std::string>> findByParentDocs(const std::string& parent);
  void Flush();
};

}  // namespace cvn::cache
