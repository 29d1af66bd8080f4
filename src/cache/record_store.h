#pragma once
// A store of full records, each kept whole as one JSON document under its numeric id. The
// server and client stores are two of them (server_record_store.h, client_record_store.h);
// their traits say how they differ:
//   Record         the record stored
//   kSuffix        the table's name after the environment's
//   kIdKey         the record's id member, and the table's integer primary key column
//   kByName        rows also keep the record's name in a column of its own, and Get and
//                  Remove look records up by it; otherwise Get looks up an id given as text
//   kStrictErrors  an id that is not one and a failing query are Get's error; otherwise
//                  Get finds nothing and says nothing
//   trim(doc)      takes out of a document what the store does not keep
#include <string>
#include <vector>

#include "cache/connection.h"
#include "cache/db_helper.h"
#include "cache/document.h"

namespace cvn::cache {

template <typename Traits>
class RecordStore final : public dbHelper, public dbInterface {
 public:
  using Record = typename Traits::Record;
  static constexpr const char* kSuffix = Traits::kSuffix;

  explicit RecordStore(Connection& connection) : dbHelper(connection) {}

  Status createTables(Database& db, const std::vector<std::string>& environments) override;
  Status dropEnvironment(Database& db, const std::string& environment) override;

  // Inserts or replaces the record by id. An id that is no number fails (when the cache is
  // available at all), as does the insert.
  Status Add(const std::string& environment, const Record& record);
  // By name: the record of that name (the last by id, should several share it). By id: the
  // record of an id given as decimal text. A row that cannot be read back is the error.
  FoundOne<Record> Get(const std::string& environment, const std::string& key);
  // Removes the records of that name.
  Status Remove(const std::string& environment, const std::string& name) requires Traits::kByName;
  Status Flush(const std::string& environment);

 private:
  // The stored documents that Get's key finds.
  Result<std::vector<std::string>> lookup(const std::string& environment, const std::string& key);
};

}  // namespace cvn::cache
