/*
 * Gives the cache tests a fixture with a fresh temporary directory and a Cache built over it,
 * initialized for two environments, keeping the per-table failures Initialize reported. The tables
 * and names helpers open the database file read-only on their own connection, apart from the
 * Cache, so tests see what was really written to disk. errorTexts joins error texts for readable
 * assertion messages.
 */
#pragma once
// Shared by the cache tests: a temporary configuration directory with a Cache over it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cache/cache.h"
#include "util/temp_dir.h"

namespace cvn::cache::testing {

using TempDir = util::TempDir;

class CacheFixture : public ::testing::Test {
 protected:
  // ASSERT_TRUE ends SetUp when Initialize fails, so initFailures is only read from a successful
  // result.
  void SetUp() override {
    cache = makeCache(dir.path());
    auto initialized = cache->Initialize(environments);
    ASSERT_TRUE(initialized.ok());
    initFailures = *initialized;
  }

  std::unique_ptr<Cache> makeCache(const std::string& configDir) {
    return std::make_unique<Cache>(CacheOptions{configDir});
  }

  // The names of the tables in the database file, read directly.
  std::vector<std::string> tables() const { return names("table"); }
  // Sorted sqlite_master names of one object type; an empty list when the file cannot be opened
  // read-only.
  std::vector<std::string> names(const std::string& type) const {
    std::vector<std::string> found;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((dir.path() + "/cache/cache.db").c_str(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = ?1 ORDER BY name", -1,
                         &stmt, nullptr);
      // SQLITE_TRANSIENT makes SQLite take its own copy of the bound text.
      sqlite3_bind_text(stmt, 1, type.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        found.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
      }
      sqlite3_finalize(stmt);
    }
    // The close sits outside the check because a failed sqlite3_open_v2 can still hand back a
    // handle, and closing a null handle does nothing.
    sqlite3_close(db);
    return found;
  }

  // Declared before cache, so the directory outlives the Cache over it: members are destroyed in
  // reverse order.
  TempDir dir;
  std::vector<std::string> environments{"production", "staging"};
  std::unique_ptr<Cache> cache;
  std::vector<TableFailure> initFailures;
};

// The texts of the errors, one per line.
inline std::string errorTexts(const std::vector<Error>& errors) {
  std::string text;
  // Each text ends with a newline, so an empty list gives an empty string.
  for (const Error& e : errors) text += e.text() + "\n";
  return text;
}

}  // namespace cvn::cache::testing
