/*
 * Maps record fields to table columns by storage key and moves values between records and prepared
 * statements. The constructor resolves each column to a field once. definitions, names and
 * placeholders build the matching SQL fragments in column order. bind fills parameters 1..n from a
 * record, and read fills a record from a result row in the same order. Values are converted on the
 * way: integer columns parse decimal text, string lists travel as JSON arrays, and booleans as
 * "true" or "false".
 */
#include "cache/columns.h"

#include <nlohmann/json.hpp>

#include "cache/db_helper.h"
#include "cache/document.h"

namespace cvn::cache {

using api::FieldType;

ColumnMap::ColumnMap(const api::RecordInfo& info, std::vector<Column> columns)
    : info_(info), columns_(std::move(columns)) {
  for (const Column& c : columns_) {
    const api::Field* f = info_.find(c.name, api::Keys::Storage);
    // Only exact storage keys name a column.
    fields_.push_back(f && f->storageKey == c.name ? f : nullptr);
  }
}

std::string ColumnMap::definitions(const std::string& primary) const {
  std::string out;
  for (const Column& c : columns_) {
    if (!out.empty()) out += ", ";
    out += c.name;
    // Example: an integer column id and a text column name, with primary "id", give "id INTEGER
    // PRIMARY KEY, name TEXT".
    out += c.name == primary ? " INTEGER PRIMARY KEY" : c.integer ? " INT" : " TEXT";
  }
  return out;
}

std::string ColumnMap::names() const {
  std::string out;
  for (const Column& c : columns_) out += (out.empty() ? "" : ", ") + c.name;
  return out;
}

std::string ColumnMap::placeholders() const {
  std::string out;
  for (size_t i = 1; i <= columns_.size(); ++i) {
    // Numbered from 1 to match bind's parameter indexes; three columns give "?1, ?2, ?3".
    out += (i > 1 ? ", ?" : "?") + std::to_string(i);
  }
  return out;
}

namespace {

// A text for a column of the given type: an INT column takes its decimal number. `inPlace`:
// the text outlives the statement's run, so SQLite need not copy it.
Status bindText(Statement& stmt, int index, const std::string& text, bool integer,
                const std::string& column, bool inPlace = false) {
  if (!integer) {
    if (inPlace) {
      stmt.bindInPlace(index, text);
    } else {
      stmt.bind(index, text);
    }
    return Status::Ok();
  }
  // Text that is not decimal fails with the column name and the parse error, and the parameter is
  // left unbound.
  auto number = parseDecimal(text);
  if (!number) return Error(column + " " + number.error().text());
  stmt.bind(index, *number);
  return Status::Ok();
}

// The JSON text of a list of strings, as documentText writes it. Plain texts (printable
// ASCII without quote or backslash, by far the usual) are written directly: building a
// document per row cost more than the row's insert.
std::string listText(const std::vector<std::string>& list) {
  // Two bytes for the brackets, then each item's length plus two quotes and a comma. For {"a",
  // "bc"} that reserves 2+4+5 = 11 bytes for the 10-byte ["a","bc"].
  size_t size = 2;
  for (const std::string& item : list) {
    for (char ch : item) {
      auto c = static_cast<unsigned char>(ch);
      // Any byte that would need escaping sends the whole list through the general JSON writer.
      if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return documentText(Document(list));
    }
    size += item.size() + 3;
  }
  std::string out;
  out.reserve(size);
  out += '[';
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    out += '"';
    out += list[i];
    out += '"';
  }
  out += ']';
  return out;
}

}  // namespace

Status ColumnMap::bind(Statement& stmt, const void* record) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    // SQLite counts parameters from 1.
    int index = static_cast<int>(i + 1);
    const api::Field* f = fields_[i];
    const Column& c = columns_[i];
    // A column with no matching field is stored as NULL.
    if (!f) {
      stmt.bindNull(index);
      continue;
    }
    Status s;
    switch (f->type) {
      case FieldType::String:
        // The string is a reference into the record, so it can be bound in place without a copy.
        s = bindText(stmt, index, f->ref<std::string>(record), c.integer, c.name, true);
        break;
      case FieldType::OptString: {
        const auto& v = f->ref<std::optional<std::string>>(record);
        if (v) {
          s = bindText(stmt, index, *v, c.integer, c.name, true);
        } else {
          stmt.bindNull(index);
        }
        break;
      }
      case FieldType::Int:
        // The number's text is a temporary that dies when this call ends, so it is bound as a copy
        // and inPlace stays false.
        s = bindText(stmt, index, std::to_string(f->ref<long long>(record)), c.integer, c.name);
        break;
      case FieldType::OptInt: {
        const auto& v = f->ref<std::optional<long long>>(record);
        if (v) {
          s = bindText(stmt, index, std::to_string(*v), c.integer, c.name);
        } else {
          stmt.bindNull(index);
        }
        break;
      }
      case FieldType::Bool:
        s = bindText(stmt, index, f->ref<bool>(record) ? "true" : "false", c.integer, c.name);
        break;
      case FieldType::StringList: {
        const auto& v = f->ref<api::List<std::string>>(record);
        if (v) {
          s = bindText(stmt, index, listText(*v), c.integer, c.name);
        } else {
          stmt.bindNull(index);
        }
        break;
      }
      default:
        // Returning here ends the loop, and the columns after this one stay unbound.
        s = Error(c.name + ": a nested field cannot be stored in a column");
    }
    if (!s) return s;
  }
  return Status::Ok();
}

Status ColumnMap::read(const Statement& stmt, void* record) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    const api::Field* f = fields_[i];
    if (!f) continue;
    // Result columns count from 0, one less than bind's parameter index for the same column.
    int column = static_cast<int>(i);
    bool null = stmt.isNull(column);
    switch (f->type) {
      case FieldType::String:
        f->ref<std::string>(record) = stmt.text(column);
        break;
      case FieldType::OptString: {
        auto& v = f->ref<std::optional<std::string>>(record);
        if (null) {
          v.reset();
        } else {
          v = stmt.text(column);
        }
        break;
      }
      case FieldType::Int:
      case FieldType::OptInt: {
        // A NULL leaves an Int or OptInt field as it was instead of resetting it.
        if (null) break;
        auto number = parseDecimal(stmt.text(column));
        if (!number) return Error(columns_[i].name + " " + number.error().text());
        if (f->type == FieldType::Int) {
          f->ref<long long>(record) = *number;
        } else {
          f->ref<std::optional<long long>>(record) = *number;
        }
        break;
      }
      case FieldType::Bool:
        // Only the exact text "true" reads as true; any other text gives false.
        f->ref<bool>(record) = stmt.text(column) == "true";
        break;
      case FieldType::StringList: {
        auto& v = f->ref<api::List<std::string>>(record);
        if (null) {
          v.reset();
          break;
        }
        // Parses with exceptions off, so malformed text gives a discarded value that fails the
        // array check below.
        auto list = nlohmann::json::parse(stmt.text(column), nullptr, false);
        if (!list.is_array()) return Error(columns_[i].name + ": not a JSON list");
        // Replaces any earlier list with an empty one before filling it; on a non-string item the
        // error returns with the items read so far kept.
        v.emplace();
        for (const auto& item : list) {
          if (!item.is_string()) return Error(columns_[i].name + ": not a list of strings");
          v->push_back(item.get<std::string>());
        }
        break;
      }
      default:
        break;
    }
  }
  return Status::Ok();
}

}  // namespace cvn::cache
