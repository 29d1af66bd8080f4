#pragma once
// The local cache: the SQLite database in <ConfigDir>/cache, the lock that lets the tasks of
// this process and other consoles share it, the tables of each environment, the four record
// stores, the in-memory lookup record and the rescue passwords. One Cache lives for the whole
// run; the database is opened and closed around every operation. Every operation names the
// environment whose tables it uses. The cache prints nothing: failures come back as values.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cache/connection.h"
#include "cache/db_helper.h"
#include "cache/lock.h"
#include "cache/sqlite.h"
#include "util/result.h"

namespace cvn::cache {

class ServerListStore;
template <typename Traits>
class RecordStore;
struct ServerRecordTraits;
struct ClientRecordTraits;
using ServerRecordStore = RecordStore<ServerRecordTraits>;
using ClientRecordStore = RecordStore<ClientRecordTraits>;
class ContainersStore;
class RescuePasswords;

// Completion lists and client ids kept for the run; used by the interactive task and the
// line editor's completion only, which never run at the same time.
struct LookupCache {
  std::map<std::string, std::string> ClientIDs;
  std::vector<std::string> VLANs;
  std::map<std::string, std::vector<std::string>> VLANNetworks;
};

// <configDir>/cache: the directory that holds the database.
std::string getCacheDbPath(const std::string& configDir);

struct CacheOptions {
  std::string configDir;  // config::Config::ConfigDir
};

// A store whose tables could not be created or dropped: its registry name and the error.
struct TableFailure {
  std::string store;
  Error error;
};

// A database file that is there but holds no sound database (not a database at all, or a
// corrupt one): nothing can be stored or found until it is set aside.
struct Damage {
  std::string file;
  Error error;  // SQLite's words ("file is not a database")
};

// What a flush did besides emptying the tables.
struct FlushReport {
  // Where a damaged database file was set aside; a fresh one took its place.
  std::optional<std::string> setAside;
  // A damaged file that could not be set aside, or a fresh one that could not be made.
  std::optional<Error> error;
  // Tables of the fresh database that could not be created.
  std::vector<TableFailure> failures;
};

// Background tasks that use the cache (the priming pass) belong to its owner, who must end
// them (destroy or shut down the primer) before the cache is destroyed. The stores reach the
// database through the cache as their Connection.
class Cache : public Connection {
 public:
  explicit Cache(CacheOptions options);
  ~Cache() override;
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // <ConfigDir>/cache: the directory holding the database.
  std::string getCacheDbPath() const;
  std::string databaseFile() const;
  std::string lockPath() const;

  // Creates the lock (once) and the tables of every named environment. A lock or database
  // that cannot be had is the error; otherwise the stores whose tables could not be created
  // come back, and the other stores still ran.
  Result<std::vector<TableFailure>> Initialize(const std::vector<std::string>& environments);
  // Initialize, put off until something first uses the database (a run that never does, such
  // as `help`, never opens it); `report` then hears its outcome, on the thread that got
  // there first.
  using InitializeReport = std::function<void(const Result<std::vector<TableFailure>>&)>;
  void InitializeOnFirstUse(std::vector<std::string> environments, InitializeReport report);
  // Drops the four tables of an environment; gives the stores whose tables could not be
  // dropped (nothing when the database cannot be opened).
  std::vector<TableFailure> DeleteEnvironment(const std::string& name);
  // Empties the lookup record and the environment's tables. A damaged database file is first
  // set aside (SetAsideDamaged) and a fresh one made with every environment's tables.
  FlushReport Flush(const std::string& environment);
  FlushReport Flush(const std::string& environment, std::chrono::system_clock::time_point now);
  // When the database file is damaged, renames it (and its journal) to
  // "cache.db.damaged-<UTC time>" beside it, where it is kept, and makes a fresh database with
  // the tables of the environments last initialised, all under one hold of the lock.
  FlushReport SetAsideDamaged(std::chrono::system_clock::time_point now);
  // The damage the last opening of the database found, if it found the file damaged.
  std::optional<Damage> damage() const;
  // Empties the environment's tables of all four stores; failures are ignored.
  void ClearCache(const std::string& environment);
  LookupCache& GetCache() { return lookup_; }

  // Takes the lock and opens the database (creating the directory, mode 700, and the file,
  // mode 600, when missing).
  Result<Db> openDb() override;
  // Whether the lock exists, i.e. Initialize got that far.
  bool available() override {
    runDeferredInitialize();
    std::lock_guard guard(lockMu_);
    return lock_ != nullptr;
  }

  // The entries of the server list, filled by the priming.
  ServerListStore& servers() { return *servers_; }
  // Full server records, by id. (These two are out of line: a caller that includes only
  // one record store's header must not need the other's traits.)
  ServerRecordStore& svr();
  // Full client records with their contacts, by client id.
  ClientRecordStore& cl();
  // The cloud stacks of each server.
  ContainersStore& containers() { return *containers_; }
  RescuePasswords& rescuePasswords() { return *rescue_; }

 private:
  struct Deferred {
    std::vector<std::string> environments;
    InitializeReport report;
  };
  // Runs the deferred Initialize when one waits. With `keep`, the database it opened comes
  // back still open: the first use goes on with it rather than open the file again.
  std::optional<Db> runDeferredInitialize(bool keep = false);
  // Initialize, leaving the database it opened in `open`.
  Result<std::vector<TableFailure>> initialize(const std::vector<std::string>& environments,
                                               std::optional<Db>& open);
  // Makes the lock once; a later call reuses it.
  Status ensureLock();
  Result<Db> openDbNow();
  // Creates every store's tables for `environments` in the open database.
  std::vector<TableFailure> createTables(Database& db,
                                         const std::vector<std::string>& environments);
  void noteDamage(std::optional<Damage> damage);

  CacheOptions options_;
  std::mutex deferredMu_;  // guards deferred_; held while the deferred Initialize runs
  std::optional<Deferred> deferred_;
  std::atomic<bool> hasDeferred_{false};
  mutable std::mutex lockMu_;  // guards lock_ being set by Initialize
  std::unique_ptr<Lock> lock_;
  mutable std::mutex damageMu_;  // guards damage_ and environments_
  std::optional<Damage> damage_;
  // The environments of the last Initialize: a fresh database gets their tables.
  std::vector<std::string> environments_;
  LookupCache lookup_;
  std::unique_ptr<ServerListStore> servers_;
  std::unique_ptr<ServerRecordStore> svr_;
  std::unique_ptr<ClientRecordStore> cl_;
  std::unique_ptr<ContainersStore> containers_;
  std::map<std::string, dbInterface*> registry_;
  std::unique_ptr<RescuePasswords> rescue_;
};

}  // namespace cvn::cache
