/*
 * Wraps the SQLite C API in two types: Database owns one connection and prepares Statements on it,
 * and each Statement owns its sqlite3_stmt and finalizes it when destroyed or overwritten by a
 * move. Bind calls return the statement so they chain. step() yields rows one at a time, and run()
 * executes a statement that yields no rows and then resets it. Failures come back as Error values
 * built from the message SQLite keeps for the connection.
 */
#include "cache/sqlite.h"

#include <sqlite3.h>

#include <limits>

namespace cvn::cache {

// Each inner quote is doubled and the whole is wrapped in quotes, so a"b becomes "a""b".
std::string quoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  // The self-check matters: without it, moving a statement onto itself would finalize the handle
  // and then keep the dead pointer.
  if (this != &other) {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::string_view text) {
  // With SQLITE_TRANSIENT, SQLite copies the text before returning, so the view may end right
  // after this call.
  sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

Statement& Statement::bindInPlace(int index, std::string_view text) {
  // A null pointer would bind NULL; an empty text stays an empty text.
  const char* data = text.data() ? text.data() : "";
  sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8);
  return *this;
}

Statement& Statement::bind(int index, int64_t number) {
  sqlite3_bind_int64(stmt_, index, number);
  return *this;
}

Statement& Statement::bindNull(int index) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}

Error Statement::lastError() const {
  // The message belongs to the connection, not to this statement, so it describes the most recent
  // failure of any statement on that connection.
  return Error(sqlite3_errmsg(sqlite3_db_handle(stmt_)));
}

Result<bool> Statement::step() {
  // The statement is not reset here; a caller that steps must call reset() before binding it
  // again.
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return lastError();
}

Status Statement::run() {
  int rc = sqlite3_step(stmt_);
  Status status;
  // A row counts as success, so a statement that yields rows runs only up to its first row.
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) status = lastError();
  // Reset runs on failure too, so the next use starts clean.
  reset();
  return status;
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  // Clearing sets every parameter to NULL, so a reused statement never carries the values of the
  // previous call.
  sqlite3_clear_bindings(stmt_);
}

std::string Statement::text(int column) const {
  const unsigned char* p = sqlite3_column_text(stmt_, column);
  // A NULL column reads as an empty string; use isNull() to tell the two apart.
  if (!p) return "";
  return std::string(reinterpret_cast<const char*>(p),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

bool Statement::isNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Result<std::unique_ptr<Database>> Database::open(const std::string& path) {
  sqlite3* db = nullptr;
  // One task at a time uses a connection (the cache lock sees to that), so SQLite's own
  // mutexes would only cost time.
  int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails; its message is more precise than the
    // generic text for the code.
    Error error(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return error;
  }
  // The console's own file lock serialises its processes; the timeout only covers other
  // programs that might open the file.
  sqlite3_busy_timeout(db, 10000);
  return std::unique_ptr<Database>(new Database(db));
}

Database::~Database() {
  sqlite3_close(db_);
}

Status Database::check() {
  return exec("SELECT count(*) FROM sqlite_master");
}

bool Database::damaged() const {
  // The mask keeps the primary result code, so extended codes such as corrupt variants still
  // match.
  int code = sqlite3_errcode(db_) & 0xff;
  return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

Status Database::exec(const std::string& sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return Status::Ok();
  Error error(message ? message : sqlite3_errstr(rc));
  sqlite3_free(message);
  return error;
}

Result<Statement> Database::prepare(const std::string& sql) {
  // sqlite3_prepare_v2 takes the length as an int, so longer text cannot be passed at all.
  if (sql.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    return Error("statement too long");
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return Error(sqlite3_errmsg(db_));
  // A success with no statement means the SQL held only whitespace or comments.
  if (!stmt) return Error("empty statement");
  return Statement(stmt);
}

std::string Database::errorText() const {
  return sqlite3_errmsg(db_);
}

}  // namespace cvn::cache
