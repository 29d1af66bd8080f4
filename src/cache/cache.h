#pragma once
// The local cache: the SQLite database in <ConfigDir>/cache, the lock that lets the tasks of
// this process and other consoles share it, the tables of each environment, the four record
// stores, the in-memory lookup record, the rescue passwords and the priming of the server
// list. One Cache lives for the whole run; the database is opened and closed around every
// operation.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/session.h"
#include "cache/db_helper.h"
#include "cache/lock.h"
#include "cache/sqlite.h"
#include "output/sink.h"
#include "util/env.h"
#include "util/result.h"
#include "util/wait_counter.h"

namespace cvn::cache {

class ServersStore;
class ServerStore;
class ClientStore;
class ContainersStore;
class RescuePasswords;
class Primer;

// Completion lists and client ids kept for the run; used by the interactive task and the
// line editor's completion only, which never run at the same time.
struct LookupCache {
  std::map<std::string, std::string> ClientIDs;
  std::vector<std::string> VLANs;
  std::map<std::string, std::vector<std::string>> VLANNetworks;
};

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

// <configDir>/cache: the directory that holds the database.
std::string getCacheDbPath(const std::string& configDir);

struct CacheOptions {
  std::string configDir;  // config::Config::ConfigDir
  util::Environment* env = &util::processEnvironment();
  output::Sink* log = nullptr;  // the console log: store and priming failures
  output::Sink* out = nullptr;  // standard output: failures while reading records
  // How API sessions are made for priming: the configuration (URL and key by environment
  // name), the back-off state and the console log's notices. Its `environment` is not used:
  // a pass names its environment itself.
  api::Context api;
};

class Cache {
 public:
  explicit Cache(CacheOptions options);
  // Waits for a running priming pass, so no task outlives the cache.
  ~Cache();
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // <ConfigDir>/cache: the directory holding the database.
  std::string getCacheDbPath() const;
  std::string databaseFile() const;
  std::string lockPath() const;

  // Creates the lock (once) and the tables of every named environment. Failures to create a
  // store's tables are logged and the other stores still run.
  Status Initialize(const std::vector<std::string>& environments);
  // Drops the four tables of an environment.
  void DeleteEnvironment(const std::string& name);
  // Empties the lookup record and the current environment's tables.
  void Flush();
  // Empties the current environment's tables of all four stores.
  void ClearCache();
  LookupCache& GetCache() { return lookup_; }

  // Starts priming the server list of `environment` (see Primer::Prime).
  void Prime(const std::string& environment, util::WaitCounter& wait);
  // Makes sure ClientIDs knows `name` when the API (of the current environment) has a client
  // of exactly that name; the last of several wins. A failed request adds nothing.
  void CachePrime(const std::string& name);

  // Takes the lock and opens the database (creating the directory, mode 700, and the file,
  // mode 600, when missing).
  Result<Db> openDb();
  // Whether the lock exists, i.e. Initialize got that far.
  bool available() const {
    std::lock_guard guard(lockMu_);
    return lock_ != nullptr;
  }

  // The current environment: ENV at the moment of the call.
  std::string currentEnvironment() const { return options_.env->get("ENV"); }
  util::Environment& environment() const { return *options_.env; }
  const api::Context& apiContext() const { return options_.api; }

  ServersStore& servers() { return *servers_; }
  ServerStore& svr() { return *svr_; }
  ClientStore& cl() { return *cl_; }
  ContainersStore& containers() { return *containers_; }
  RescuePasswords& rescuePasswords() { return *rescue_; }
  Primer& primer() { return *primer_; }

  // A line on the console log / standard output (a newline is added).
  void logLine(const std::string& text) const;
  void printLine(const std::string& text) const;
  output::Sink& log() const;

 private:
  CacheOptions options_;
  mutable std::mutex lockMu_;  // guards lock_ being set by Initialize
  std::unique_ptr<Lock> lock_;
  LookupCache lookup_;
  std::unique_ptr<ServersStore> servers_;
  std::unique_ptr<ServerStore> svr_;
  std::unique_ptr<ClientStore> cl_;
  std::unique_ptr<ContainersStore> containers_;
  std::map<std::string, dbInterface*> registry_;
  std::unique_ptr<RescuePasswords> rescue_;
  std::unique_ptr<Primer> primer_;
};

}  // namespace cvn::cache
