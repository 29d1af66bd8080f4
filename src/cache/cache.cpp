#include "cache/cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "api/admin/client.h"
#include "cache/client_store.h"
#include "cache/containers_store.h"
#include "cache/primer.h"
#include "cache/rescue.h"
#include "cache/server_store.h"
#include "cache/servers_store.h"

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
      servers_(std::make_unique<ServersStore>(*this)),
      svr_(std::make_unique<ServerStore>(*this)),
      cl_(std::make_unique<ClientStore>(*this)),
      containers_(std::make_unique<ContainersStore>(*this)),
      rescue_(std::make_unique<RescuePasswords>()),
      primer_(std::make_unique<Primer>(*this)) {
  if (!options_.env) options_.env = &util::processEnvironment();
  registry_ = {{"servers", servers_.get()},
               {"server", svr_.get()},
               {"containers", containers_.get()},
               {"client", cl_.get()}};
}

Cache::~Cache() {
  primer_->Shutdown();
}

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

output::Sink& Cache::log() const {
  static output::NullSink none;
  return options_.log ? *options_.log : none;
}

void Cache::logLine(const std::string& text) const {
  log().write(text + "\n");
}

void Cache::printLine(const std::string& text) const {
  if (options_.out) options_.out->write(text + "\n");
}

Result<Db> Cache::openDb() {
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

Status Cache::Initialize(const std::vector<std::string>& environments) {
  {
    std::lock_guard guard(lockMu_);
    if (!lock_) {
      auto lock = Lock::NewLock(lockPath());
      if (!lock) return lock.error();
      lock_ = std::move(lock).value();
    }
  }
  auto db = openDb();
  if (!db) return db.error();
  // One transaction: each statement of its own would wait for the disk several times.
  (void)db->database().exec("BEGIN TRANSACTION");
  for (auto& [name, store] : registry_) {
    if (Status s = store->createTables(db->database(), environments); !s) {
      logLine("ERROR: Unable to create " + name + " cache tables: " + s.error().text());
    }
  }
  (void)db->database().exec("COMMIT TRANSACTION");
  return Status::Ok();
}

void Cache::DeleteEnvironment(const std::string& name) {
  auto db = openDb();
  if (!db) return;
  (void)db->database().exec("BEGIN TRANSACTION");
  for (auto& [storeName, store] : registry_) {
    if (Status s = store->dropEnvironment(db->database(), name); !s) {
      logLine("ERROR: Unable to drop " + storeName + " cache tables: " + s.error().text());
    }
  }
  (void)db->database().exec("COMMIT TRANSACTION");
}

void Cache::Prime(const std::string& environment, util::WaitCounter& wait) {
  primer_->Prime(environment, wait);
}

void Cache::CachePrime(const std::string& name) {
  if (lookup_.ClientIDs.count(name)) return;
  api::Context context = options_.api;
  context.environment = options_.env->get("ENV");
  context.clientId = options_.env->get("CLIENT_ID");
  auto session = api::GetSession(context, "admin");
  api::admin::client::ListClientsInput input;
  input.Name = name;
  auto clients = api::admin::client::New(*session).ListClients(input);
  if (!clients) return;
  for (const auto& client : *clients) {
    if (client.Name == name) lookup_.ClientIDs[name] = client.ClientID;
  }
}

void Cache::ClearCache() {
  svr_->Flush();
  servers_->Flush();
  cl_->Flush();
  containers_->Flush();
}

void Cache::Flush() {
  lookup_ = LookupCache{};
  ClearCache();
}

}  // namespace cvn::cache
