#pragma once
// `cl`: full client records with their contacts, by client id. The column list is open:
// every field is kept.
#include <string>
#include <vector>

#include "cache/db_helper.h"
#include "cache/document.h"

namespace cvn::cache {

class ClientStore final : public dbHelper, public dbInterface {
 public:
  static constexpr const char* kSuffix = "client";

  explicit ClientStore(Cache& cache) : dbHelper(cache) {}

  Status createTables(Database& db, const std::vector<std::string>& environments) override;
  Status dropEnvironment(Database& db, const std::string& environment) override;

  // Inserts or replaces the record by client id; a failure is logged.
  void addDoc(Document doc);
  // The stored document of a client id given as decimal text.
  Result<std::vector<std::string>> getDocs(int64_t clientId);
  void Flush();
};

}  // namespace cvn::cache
