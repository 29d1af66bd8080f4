#pragma once
// `svr`: full server records by id. The column list is open, so every field is kept, except
// the product's attributes: the nested product list is closed.
#include <string>
#include <vector>

#include "api/admin/server.h"
#include "cache/db_helper.h"
#include "cache/document.h"

namespace cvn::cache {

class ServerRecordStore final : public dbHelper, public dbInterface {
 public:
  static constexpr const char* kSuffix = "server";
  using Record = api::admin::server::GetServerResponse;

  explicit ServerRecordStore(Connection& connection) : dbHelper(connection) {}

  Status createTables(Database& db, const std::vector<std::string>& environments) override;
  Status dropEnvironment(Database& db, const std::string& environment) override;

  // Inserts or replaces the record by id. An id that is no number fails (when the cache is
  // available at all), as does the insert.
  Status Add(const std::string& environment, const Record& server);
  // The record of that name (the last one, should several share it).
  FoundOne<Record> Get(const std::string& environment, const std::string& name);
  Status Remove(const std::string& environment, const std::string& name);
  Status Flush(const std::string& environment);
};

}  // namespace cvn::cache
