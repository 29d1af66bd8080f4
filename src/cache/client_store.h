#pragma once
// `cl`: full client records with their contacts, by client id. The column list is open:
// every field is kept.
#include <string>
#include <vector>

#include <optional>
#include "cache/db_helper.h"

#include "api/admin/client.h"
#include "cache/document.h"

namespace cvn::cache {

class ClientStore final : public dbHelper, public dbInterface {
 public:
  static constexpr const char* kSuffix = "client";

  explicit ClientStore(Cache& cache) : dbHelper(cache) {}

  Status createTables(Database& db, const std::vector<std::string>& environments) override;
  Status dropEnvironment(Database& db, const std::string& environment) override;

  using Record = api::admin::client::GetClientResponse;

  // Inserts or replaces the record by client id; a failure is logged.
  void Add(const Record& client);
  // The record of a client id given as decimal text. An id that is not one, a failing query
  // or a row that cannot be read prints "ERROR: " + the error on standard output.
  std::optional<Record> Get(const std::string& clientId);
  void Flush();
};

}  // namespace cvn::cache
