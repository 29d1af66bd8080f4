#pragma once
// A thin layer over the SQLite C API: one open database, prepared statements and the quoting
// of identifiers. Errors come back as values carrying SQLite's own message.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "util/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace cvn::cache {

// A double-quoted SQL identifier with every inner double quote doubled, so that any text
// (an environment name taken from the process environment included) stays one name.
std::string quoteIdentifier(std::string_view name);

class Statement {
 public:
  Statement() = default;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1.
  Statement& bind(int index, std::string_view text);
  // Binds the text in place, without a copy: it must stay unchanged until the statement has
  // been stepped and reset (or bound again).
  Statement& bindInPlace(int index, std::string_view text);
  Statement& bind(int index, int64_t number);
  Statement& bindNull(int index);

  // Advances to the next row: true with a row, false when done.
  Result<bool> step();
  // Runs a statement that returns no rows, then resets it for the next bindings.
  Status run();
  void reset();

  std::string text(int column) const;
  int64_t integer(int column) const;
  bool isNull(int column) const;

 private:
  Error lastError() const;

  sqlite3_stmt* stmt_ = nullptr;
};

class Database {
 public:
  // Opens (creating when missing) the database file at `path`.
  static Result<std::unique_ptr<Database>> open(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Reads the schema, so that a file that holds no sound database is found out at once
  // rather than by the first statement of whoever opened it.
  Status check();
  // Whether the last failure said the file is no sound database: not a database at all, or
  // a corrupt one. Nothing in such a file can be used until it is replaced.
  bool damaged() const;

  Status exec(const std::string& sql);
  Result<Statement> prepare(const std::string& sql);
  std::string errorText() const;
  sqlite3* handle() { return db_; }

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

}  // namespace cvn::cache
