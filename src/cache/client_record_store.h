#pragma once
// `cl`: full client records with their contacts, by client id. The column list is open:
// every field is kept.
#include <string>
#include <vector>

#include "api/admin/client.h"
#include "cache/db_helper.h"
#include "cache/document.h"

namespace cvn::cache {

class ClientRecordStore final : public dbHelper, public dbInterface {
 public:
  static constexpr const char* kSuffix = "client";
  using Record = api::admin::client::GetClientResponse;

  explicit ClientRecordStore(Connection& connection) : dbHelper(connection) {}

  Status createTables(Database& db, const std::vector<std::string>& environments) override;
  Status dropEnvironment(Database& db, const std::string& environment) override;

  // Inserts or replaces the record by client id. A client id that is no number fails (when
  // the cache is available at all), as does the insert.
  Status Add(const std::string& environment, const Record& client);
  // The record of a client id given as decimal text. Unlike the other stores, an id that is
  // not one and a failing query come back as the error, as does a row that cannot be read.
  FoundOne<Record> Get(const std::string& environment, const std::string& clientId);
  Status Flush(const std::string& environment);
};

}  // namespace cvn::cache
