/*
 * Implements the shared store helpers. Table names are built per environment with dashes turned to
 * underscores. Two runners open the connection's database on every call and bind parameters
 * through the caller's callback before stepping. A strict decimal parser reads record ids.
 */
#include "cache/db_helper.h"

#include <charconv>

namespace cvn::cache {

std::string dbHelper::safeTableName(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '-') c = '_';
  }
  return out;
}

std::string dbHelper::getEnvTableName(std::string_view environment, std::string_view name) {
  return safeTableName(environment) + "_" + std::string(name);
}

Result<std::vector<std::string>> dbHelper::queryDocs(const std::string& sql,
                                                     const std::function<void(Statement&)>& bind) {
  auto db = connection_.openDb();
  if (!db) return std::vector<std::string>{};
  auto stmt = db->database().prepare(sql);
  if (!stmt) return stmt.error();
  if (bind) bind(*stmt);
  std::vector<std::string> docs;
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.error();
    // A step error ends the read with that error, dropping the rows gathered so far; a false step
    // means the rows ran out.
    if (!*row) break;
    docs.push_back(stmt->text(0));
  }
  return docs;
}

Status dbHelper::execOne(const std::string& sql, const std::function<void(Statement&)>& bind) {
  auto db = connection_.openDb();
  if (!db) return Status::Ok();
  auto stmt = db->database().prepare(sql);
  if (!stmt) return stmt.error();
  if (bind) bind(*stmt);
  return stmt->run();
}

Result<int64_t> parseDecimal(std::string_view text) {
  std::string_view digits = text;
  // The sign is taken off apart, so "-12" passes while "", "-", "+5" and " 5" are syntax errors
  // before from_chars sees them.
  if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  bool allDigits = !digits.empty();
  for (char c : digits) allDigits = allDigits && c >= '0' && c <= '9';
  if (!allDigits) return Error("parsing \"" + std::string(text) + "\": invalid syntax");
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // With the syntax checked, what fails here is range: "9223372036854775808" overflows int64_t.
  if (ec != std::errc() || end != text.data() + text.size()) {
    return Error("parsing \"" + std::string(text) + "\": value out of range");
  }
  return value;
}

}  // namespace cvn::cache
