#pragma once
// `svr`: full server records by id. The column list is open, so every field is kept, except
// the product's attributes: the nested product list is closed.
#include <string>
#include <vector>

#include "cache/db_helper.h"
#include "cache/document.h"

namespace cvn::cache {

class ServerStore final : public dbHelper, public dbInterface {
 public:
  static constexpr const char* kSuffix = "server";

  explicit ServerStore(Cache& cache) : dbHelper(cache) {}

  Status createTables(Database& db, const std::vector<std::string>& environments) override;
  Status dropEnvironment(Database& db, const std::string& environment) override;

  // Inserts or replaces the record by id; a failure is logged.
  void addDoc(Document doc);
  // The stored documents of one name, in id order.
  Result<std::vector<std::string>> getDocs(const std::string& name);
  void Remove(const std::string& name);
  void Flush();
};

}  // namespace cvn::cache
