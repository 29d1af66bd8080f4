#include "cache/cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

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

// "20240309T170500Z": the time a damaged file was set aside, in UTC.
std::string utcStamp(std::chrono::system_clock::time_point now) {
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
  return buf;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// `name`, or when that is taken "<name>.2", "<name>.3", ...: a kept file is never replaced.
std::string unusedName(const std::string& name) {
  std::string candidate = name;
  for (int n = 2; exists(candidate); ++n) candidate = name + "." + std::to_string(n);
  return candidate;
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
  {
    std::lock_guard guard(damageMu_);
    environments_ = environments;
  }
  std::lock_guard guard(deferredMu_);
  deferred_ = Deferred{std::move(environments), std::move(report)};
  hasDeferred_ = true;
}

std::optional<Db> Cache::runDeferredInitialize(bool keep) {
  if (!hasDeferred_) return std::nullopt;
  std::lock_guard guard(deferredMu_);
  if (!deferred_) return std::nullopt;
  Deferred work = std::move(*deferred_);
  deferred_.reset();
  std::optional<Db> db;
  auto outcome = initialize(work.environments, db);
  // Only now: a task that finds the flag down must find the lock and tables in place.
  hasDeferred_ = false;
  // A failure is reported with the database closed, as it would be after a plain Initialize.
  if (!keep || !outcome || !outcome->empty()) db.reset();
  if (work.report) work.report(outcome);
  return db;
}

Result<Db> Cache::openDb() {
  if (std::optional<Db> first = runDeferredInitialize(true)) return std::move(*first);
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
  if (Status sound = (*db)->check(); !sound) {
    bool damaged = (*db)->damaged();
    db->reset();
    lock->unlock();
    if (damaged) noteDamage(Damage{databaseFile(), sound.error()});
    return sound.error();
  }
  noteDamage(std::nullopt);
  return Db(lock, std::move(db).value());
}

Status Cache::ensureLock() {
  std::lock_guard guard(lockMu_);
  if (lock_) return Status::Ok();
  auto lock = Lock::NewLock(lockPath());
  if (!lock) return lock.error();
  lock_ = std::move(lock).value();
  return Status::Ok();
}

std::vector<TableFailure> Cache::createTables(Database& db,
                                              const std::vector<std::string>& environments) {
  std::vector<TableFailure> failures;
  // One transaction: each statement of its own would wait for the disk several times.
  (void)db.exec("BEGIN TRANSACTION");
  for (auto& [name, store] : registry_) {
    if (Status s = store->createTables(db, environments); !s) failures.push_back({name, s.error()});
  }
  (void)db.exec("COMMIT TRANSACTION");
  return failures;
}

Result<std::vector<TableFailure>> Cache::Initialize(const std::vector<std::string>& environments) {
  std::optional<Db> db;
  return initialize(environments, db);
}

Result<std::vector<TableFailure>> Cache::initialize(const std::vector<std::string>& environments,
                                                    std::optional<Db>& open) {
  {
    std::lock_guard guard(damageMu_);
    environments_ = environments;
  }
  if (Status s = ensureLock(); !s) return s.error();
  auto db = openDbNow();
  if (!db) return db.error();
  open.emplace(std::move(db).value());
  return createTables(open->database(), environments);
}

void Cache::noteDamage(std::optional<Damage> damage) {
  std::lock_guard guard(damageMu_);
  damage_ = std::move(damage);
}

std::optional<Damage> Cache::damage() const {
  std::lock_guard guard(damageMu_);
  return damage_;
}

FlushReport Cache::SetAsideDamaged(std::chrono::system_clock::time_point now) {
  FlushReport report;
  const std::string file = databaseFile();
  // Without a lock there is no cache to heal; without a file nothing is damaged.
  if (!ensureLock() || !exists(file)) return report;
  Lock* lock = nullptr;
  {
    std::lock_guard guard(lockMu_);
    lock = lock_.get();
  }
  if (!lock->lock()) return report;
  // Declared first, so that it goes last: every database below is closed before the lock
  // is let go, and no other console opens the file between the check and the rename.
  struct Unlock {
    Lock* lock;
    ~Unlock() { lock->unlock(); }
  } unlock{lock};
  {
    auto db = Database::open(file);
    if (!db) return report;
    Status sound = (*db)->check();
    if (sound || !(*db)->damaged()) {
      if (sound) noteDamage(std::nullopt);
      return report;
    }
  }
  const std::string aside = unusedName(file + ".damaged-" + utcStamp(now));
  if (::rename(file.c_str(), aside.c_str()) != 0) {
    report.error = Error("rename " + file + ": " + std::strerror(errno));
    return report;
  }
  // A journal left beside the fresh file would be played back into it: it goes with the
  // file it belongs to.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    std::string companion = file + suffix;
    if (exists(companion) && ::rename(companion.c_str(), (aside + suffix).c_str()) != 0) {
      ::unlink(companion.c_str());
    }
  }
  report.setAside = aside;
  noteDamage(std::nullopt);

  std::vector<std::string> environments;
  {
    std::lock_guard guard(damageMu_);
    environments = environments_;
  }
  if (Status ready = ensurePrivateFile(file); !ready) {
    report.error = ready.error();
    return report;
  }
  auto db = Database::open(file);
  if (!db) {
    report.error = db.error();
    return report;
  }
  report.failures = createTables(**db, environments);
  return report;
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

FlushReport Cache::Flush(const std::string& environment) {
  return Flush(environment, std::chrono::system_clock::now());
}

FlushReport Cache::Flush(const std::string& environment,
                         std::chrono::system_clock::time_point now) {
  lookup_ = LookupCache{};
  FlushReport report = SetAsideDamaged(now);
  ClearCache(environment);
  return report;
}

}  // namespace cvn::cache
