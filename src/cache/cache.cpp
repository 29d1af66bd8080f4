#include "cache/cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cache/client_record_store.h"
#include "cache/containers_store.h"
#include "cache/rescue.h"
#include "cache/server_list_store.h"
#include "cache/server_record_store.h"

namespace cvn::cache {

namespace {

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

Status ensureDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return Status::Ok();
  return Error("mkdir " + path + ": " + std::strerror(errno));
}

// SQLite would create the file with the umask's mode; the cache holds customer data, so it
// is made private first (journals take the database file's mode).
Status ensurePrivateFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Error("open " + path + ": " + std::strerror(errno));
  ::close(fd);
  return Status::Ok();
}

}  // namespace

Cache::Cache(CacheOptions options)
    : options_(std::move(options)),
      servers_(std::make_unique<ServerListStore>(*this)),
      svr_(std::make_unique<ServerRecordStore>(*this)),
      cl_(std::make_unique<ClientRecordStore>(*this)),
      containers_(std::make_unique<ContainersStore>(*this)),
      rescue_(std::make_unique<RescuePasswords>()) {
  registry_ = {{"servers", servers_.get()},
               {"server", svr_.get()},
               {"containers", containers_.get()},
               {"client", cl_.get()}};
}

Cache::~Cache() = default;

std::string getCacheDbPath(const std::string& configDir) {
  return joinPath(configDir, "cache");
}

std::string Cache::getCacheDbPath() const {
  return cache::getCacheDbPath(options_.configDir);
}

std::string Cache::databaseFile() const {
  return joinPath(getCacheDbPath(), "cache.db");
}

std::string Cache::lockPath() const {
  return joinPath(options_.configDir, "cvn-console.db.lock");
}

void Cache::InitializeOnFirstUse(std::vector<std::string> environments, InitializeReport report) {
  std::lock_guard guard(deferredMu_);
  deferred_ = Deferred{std::move(environments), std::move(report)};
  hasDeferred_ = true;
}

void Cache::runDeferredInitialize() {
  if (!hasDeferred_) return;
  std::lock_guard guard(deferredMu_);
  if (!deferred_) return;
  Deferred work = std::move(*deferred_);
  deferred_.reset();
  auto outcome = Initialize(work.environments);
  // Only now: a task that finds the flag down must find the lock and tables in place.
  hasDeferred_ = false;
  if (work.report) work.report(outcome);
}

Result<Db> Cache::openDb() {
  runDeferredInitialize();
  return openDbNow();
}

Result<Db> Cache::openDbNow() {
  Lock* lock = nullptr;
  {
    std::lock_guard guard(lockMu_);
    lock = lock_.get();
  }
  if (!lock) return Error("the cache is not available");
  if (Status s = lock->lock(); !s) return s.error();
  Status ready = ensureDirectory(getCacheDbPath());
  if (ready) ready = ensurePrivateFile(databaseFile());
  if (!ready) {
    lock->unlock();
    return ready.error();
  }
  auto db = Database::open(databaseFile());
  if (!db) {
    lock->unlock();
    return db.error();
  }
  return Db(lock, std::move(db).value());
}

Result<std::vector<TableFailure>> Cache::Initialize(const std::vector<std::string>& environments) {
  {
    std::lock_guard guard(lockMu_);
    if (!lock_) {
      auto lock = Lock::NewLock(lockPath());
      if (!lock) return lock.error();
      lock_ = std::move(lock).value();
    }
  }
  auto db = openDbNow();
  if (!db) return db.error();
  std::vector<TableFailure> failures;
  // One transaction: each statement of its own would wait for the disk several times.
  (void)db->database().exec("BEGIN TRANSACTION");
  for (auto& [name, store] : registry_) {
    if (Status s = store->createTables(db->database(), environments); !s) {
      failures.push_back({name, s.error()});
    }
  }
  (void)db->database().exec("COMMIT TRANSACTION");
  return failures;
}

std::vector<TableFailure> Cache::DeleteEnvironment(const std::string& name) {
  std::vector<TableFailure> failures;
  auto db = openDb();
  if (!db) return failures;
  (void)db->database().exec("BEGIN TRANSACTION");
  for (auto& [storeName, store] : registry_) {
    if (Status s = store->dropEnvironment(db->database(), name); !s) {
      failures.push_back({storeName, s.error()});
    }
  }
  (void)db->database().exec("COMMIT TRANSACTION");
  return failures;
}

ServerRecordStore& Cache::svr() {
  return *svr_;
}

ClientRecordStore& Cache::cl() {
  return *cl_;
}

void Cache::ClearCache(const std::string& environment) {
  (void)svr_->Flush(environment);
  (void)servers_->Flush(environment);
  (void)cl_->Flush(environment);
  (void)containers_->Flush(environment);
}

void Cache::Flush(const std::string& environment) {
  lookup_ = LookupCache{};
  ClearCache(environment);
}

}  // namespace cvn::cache
