#pragma once
// Records stored one field per column: a table's column list (a closed list) matched to a
// record's fields by their cache storage keys. A field without a column is not stored and
// reads back empty; a column without a field stays empty. Values are converted to the
// column's type on the way in (a list or a boolean becomes its JSON text in a TEXT column, a
// decimal text its number in an INT column) and back to the field's type on the way out.
#include <string>
#include <vector>

#include "api/record.h"
#include "cache/sqlite.h"
#include "util/result.h"

namespace cvn::cache {

struct Column {
  std::string name;
  bool integer = false;  // INT, else TEXT
};

class ColumnMap {
 public:
  ColumnMap(const api::RecordInfo& info, std::vector<Column> columns);

  const std::vector<Column>& columns() const { return columns_; }
  // "a INT, b TEXT, ..." with `primary` as the INTEGER PRIMARY KEY.
  std::string definitions(const std::string& primary) const;
  // "a, b, ..." and "?1, ?2, ...".
  std::string names() const;
  std::string placeholders() const;

  // Binds every column (parameters 1..n, in column order) from the record. Text fields are
  // bound in place: the record must stay unchanged until the statement has run.
  Status bind(Statement& stmt, const void* record) const;
  // Reads a row selected with names() into the record.
  Status read(const Statement& stmt, void* record) const;

 private:
  const api::RecordInfo& info_;
  std::vector<Column> columns_;
  std::vector<const api::Field*> fields_;  // per column; null when the record has none
};

}  // namespace cvn::cache
