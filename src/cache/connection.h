#pragma once
// What a store needs of the cache: the database, opened under the cache lock. The cache hands
// each store a Connection; the stores know nothing else of it.
#include <memory>
#include <utility>

#include "cache/lock.h"
#include "cache/sqlite.h"
#include "util/result.h"

namespace cvn::cache {

// An open database under the cache lock. Destroying it closes the database, then releases
// the lock.
class Db {
 public:
  Db(Lock* lock, std::unique_ptr<Database> db) : lock_(lock), db_(std::move(db)) {}
  Db(Db&& other) noexcept : lock_(other.lock_), db_(std::move(other.db_)) { other.lock_ = nullptr; }
  Db& operator=(Db&&) = delete;
  Db(const Db&) = delete;
  ~Db() { close(); }

  Database& database() { return *db_; }
  Database* operator->() { return db_.get(); }
  void close() {
    db_.reset();
    if (lock_) lock_->unlock();
    lock_ = nullptr;
  }

 private:
  Lock* lock_;
  std::unique_ptr<Database> db_;
};

class Connection {
 public:
  virtual ~Connection() = default;
  // Takes the lock and opens the database.
  virtual Result<Db> openDb() = 0;
  // Whether the database can be had at all: a store that finds it cannot stays silent.
  virtual bool available() = 0;
};

}  // namespace cvn::cache
