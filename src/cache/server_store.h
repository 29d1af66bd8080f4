#pragma once
// `svr`: full server records by id. The column list is open, so every field is kept, except
// the product's attributes: the nested product list is closed.
#include <string>
#include <vector>

#include <optional>
#include "cache/db_helper.h"

#include "api/admin/server.h"
#include "cache/document.h"

namespace cvn::cache {

class ServerStore final : public dbHelper, public dbInterface {
 public:
  static constexpr const char* kSuffix = "server";

  explicit ServerStore(Cache& cache) : dbHelper(cache) {}

  Status createTables(Database& db, const std::vector<std::string>& environments) override;
  Status dropEnvironment(Database& db, const std::string& environment) override;

  using Record = api::admin::server::GetServerResponse;

  // Inserts or replaces the record by id; a failure is logged.
  void Add(const Record& server);
  // The record of that name (the last one, should several share it).
  std::optional<Record> Get(const std::string& name);
  void Remove(const std::string& name);
  void Flush();
};

}  // namespace cvn::cache
