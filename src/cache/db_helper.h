#pragma once
// What the four record stores share: table naming per environment, the copy of a stored
// document into a record, and the interface the cache uses to create and drop their tables.
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/record.h"
#include "cache/connection.h"
#include "cache/document.h"
#include "cache/sqlite.h"
#include "util/result.h"

namespace cvn::cache {

// What a read found, and the error that cut it short: a row that could not be read back
// (the rows before it are kept), or for the client store an id that is no number or a failed
// query. Other failures of a read find nothing and carry no error.
template <typename T>
struct Found {
  T value;
  std::optional<Error> error;
};
template <typename R>
using FoundList = Found<std::vector<R>>;
template <typename R>
using FoundOne = Found<std::optional<R>>;

// A write that goes on after a failure reports each failure, in the order they happened.
using Failures = std::vector<Error>;

// Every store: create its table for each environment, drop one environment's table.
class dbInterface {
 public:
  virtual ~dbInterface() = default;
  virtual Status createTables(Database& db, const std::vector<std::string>& environments) = 0;
  virtual Status dropEnvironment(Database& db, const std::string& environment) = 0;
};

class dbHelper {
 public:
  // Every "-" becomes "_"; nothing else changes (so "a-b" and "a_b" share tables). The result
  // is a name, not SQL: statements always quote it with quoteIdentifier.
  static std::string safeTableName(std::string_view text);
  static std::string getEnvTableName(std::string_view environment, std::string_view name);

 protected:
  explicit dbHelper(Connection& connection) : connection_(connection) {}
  // The table of `environment` that an operation uses.
  static std::string getTableName(std::string_view environment, std::string_view name) {
    return getEnvTableName(environment, name);
  }
  // getTableName, quoted for a statement.
  static std::string table(std::string_view environment, std::string_view name) {
    return quoteIdentifier(getTableName(environment, name));
  }
  static std::string envTable(std::string_view environment, std::string_view name) {
    return quoteIdentifier(getEnvTableName(environment, name));
  }
  // The name of one of a table's indexes: the suffixes never end like a table name, so no
  // environment's index can take another environment's table name.
  static std::string indexName(std::string_view environment, std::string_view name,
                               std::string_view index) {
    return quoteIdentifier(getEnvTableName(environment, name) + "_idx_" + std::string(index));
  }

  // Opens the database and runs a query whose first column is a stored document; gives the
  // stored texts in the query's order. A database that cannot be opened gives no rows; a
  // failing query its error.
  Result<std::vector<std::string>> queryDocs(const std::string& sql,
                                             const std::function<void(Statement&)>& bind);
  // Opens the database and runs one statement. The statement's failure is returned; when the
  // database cannot be opened the statement does nothing and Ok comes back.
  Status execOne(const std::string& sql, const std::function<void(Statement&)>& bind = {});

  // A stored document read back into a record, sharing nothing with the database's buffers.
  template <typename R>
  static Status deepCopy(const std::string& stored, R& out) {
    auto doc = nlohmann::json::parse(stored, nullptr, false);
    if (doc.is_discarded()) return Error("stored record is not valid JSON");
    return api::fromJson(doc, out, api::Keys::Storage);
  }
  // The rows as records, in order. A row that cannot be copied ends the list with its error.
  template <typename R>
  static FoundList<R> hydrateResponse(const std::vector<std::string>& rows) {
    FoundList<R> found;
    for (const std::string& row : rows) {
      R record;
      if (Status s = deepCopy(row, record); !s) {
        found.error = s.error();
        break;
      }
      found.value.push_back(std::move(record));
    }
    return found;
  }
  // The last of the rows as a record; nothing when there is none, or when a row cannot be
  // copied (with its error).
  template <typename R>
  static FoundOne<R> hydrateOne(const std::vector<std::string>& rows) {
    FoundOne<R> found;
    for (const std::string& row : rows) {
      R record;
      if (Status s = deepCopy(row, record); !s) {
        return {std::nullopt, s.error()};
      }
      found.value = std::move(record);
    }
    return found;
  }
  // A record as a document under its storage keys.
  template <typename R>
  static Document document(const R& record) {
    return api::toJson(record, api::Keys::Storage);
  }

  Connection& connection_;
};

// Parses a whole decimal integer (an optional minus sign and digits, nothing else).
Result<int64_t> parseDecimal(std::string_view text);

}  // namespace cvn::cache
