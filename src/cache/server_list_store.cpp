#include "cache/server_list_store.h"

#include <algorithm>

namespace cvn::cache {

const ColumnMap& ServerListStore::columns() {
  static const ColumnMap map(Entry::fields(), {{"id", true},
                                               {"client_id", true},
                                               {"name"},
                                               {"location"},
                                               {"location_name"},
                                               {"primary_ip"},
                                               {"parent_name"},
                                               {"parent_label"},
                                               {"product_code"},
                                               {"product_name"},
                                               {"product_type"},
                                               {"created"},
                                               {"label"},
                                               {"type"},
                                               {"state"},
                                               {"locked"},
                                               {"rescue"},
                                               {"cores"},
                                               {"disk"},
                                               {"ram"},
                                               {"distro"},
                                               {"arch"},
                                               {"os"},
                                               {"managed"},
                                               {"maint_date"},
                                               {"maint_date_end"},
                                               {"pending"},
                                               {"disk_new"},
                                               {"mirror"},
                                               {"attributes"}});
  return map;
}

// Names without regard to case (Find, and Get narrowed to the exact name) and the children of
// a hypervisor in name order (FindByParent).
std::string ServerListStore::indexStatements(const std::string& environment) {
  std::string t = envTable(environment, kSuffix);
  return "CREATE INDEX IF NOT EXISTS " + indexName(environment, kSuffix, "prefix") + " ON " + t +
         " (name COLLATE NOCASE);"
         "CREATE INDEX IF NOT EXISTS " +
         indexName(environment, kSuffix, "parent") + " ON " + t + " (parent_name, name);";
}

Status ServerListStore::createTables(Database& db, const std::vector<std::string>& environments) {
  for (const std::string& env : environments) {
    Status s = db.exec("CREATE TABLE IF NOT EXISTS " + envTable(env, kSuffix) + " (" +
                       columns().definitions("id") + ");" + indexStatements(env));
    if (!s) return s;
  }
  return Status::Ok();
}

Status ServerListStore::dropEnvironment(Database& db, const std::string& environment) {
  return db.exec("DROP TABLE IF EXISTS " + envTable(environment, kSuffix));
}

std::string ServerListStore::dropIndexStatements(const std::string& environment) {
  return "DROP INDEX IF EXISTS " + indexName(environment, kSuffix, "prefix") +
         ";DROP INDEX IF EXISTS " + indexName(environment, kSuffix, "parent");
}

ServerListWriter ServerListStore::writer(const std::string& environment, size_t expected,
                                         const FailureObserver& observer) {
  return ServerListWriter(connection_, environment, expected, observer);
}

std::vector<ListStoreFailure> ServerListStore::Add(const std::string& environment,
                                                   std::span<const Page> pages, bool removeExpired,
                                                   const FailureObserver& observer) {
  size_t total = 0;
  for (const Page& page : pages) total += page.size();
  ServerListWriter w = writer(environment, total, observer);
  // An empty list still opens the table, so that a missing one is reported.
  if (pages.empty()) w.add({});
  for (const Page& page : pages) w.add(page);
  return w.finish(removeExpired);
}

// --- ServerListWriter ---------------------------------------------------------------------

ServerListWriter::ServerListWriter(Connection& connection, std::string environment, size_t expected,
                                   FailureObserver observer)
    : connection_(&connection),
      environment_(std::move(environment)),
      expected_(expected),
      observer_(std::move(observer)) {
  kept_.reserve(expected);
}

ServerListWriter::ServerListWriter(ServerListWriter&& other) noexcept
    : connection_(other.connection_),
      environment_(std::move(other.environment_)),
      expected_(other.expected_),
      observer_(std::move(other.observer_)),
      failures_(std::move(other.failures_)),
      kept_(std::move(other.kept_)),
      entries_(other.entries_),
      done_(other.done_),
      db_(std::move(other.db_)),
      insert_(std::move(other.insert_)),
      indexesDropped_(other.indexesDropped_),
      openError_(std::move(other.openError_)) {
  // The database and its transaction now belong to this writer alone.
  other.insert_.reset();
  other.db_.reset();
  other.done_ = true;
}

void ServerListWriter::fail(ListStoreFailure::Step step, const Error& error) {
  failures_.push_back({step, error});
  if (observer_) observer_(failures_.back());
}

namespace {

// How many rows the table holds; 0 when it cannot tell (no table: the insert says so).
size_t storedRows(Database& d, const std::string& table) {
  auto count = d.prepare("SELECT count(*) FROM " + table);
  if (!count) return 0;
  auto row = count->step();
  return row && *row ? static_cast<size_t>(count->integer(0)) : 0;
}

}  // namespace

bool ServerListWriter::open() {
  if (db_) return true;
  if (done_) return false;
  auto db = connection_->openDb();
  // A database that cannot be opened stores nothing and says nothing, as every store; the
  // writer's owner may ask why.
  if (!db) {
    if (connection_->available() && !openError_) openError_ = db.error();
    return false;
  }
  db_.emplace(std::move(*db));
  Database& d = db_->database();
  // The page cache is bounded so that the pass's memory stays flat however long the list:
  // the transaction's dirty pages beyond it go to the file early. Those are mostly pages
  // the table did not have before, which the journal does not copy, and rows that did not
  // change are not written at all; a larger cache measured no faster (bench/bench_cache.cpp).
  (void)d.exec("PRAGMA cache_size = " + std::to_string(-ServerListStore::kPageCacheKiB));
  (void)d.exec("BEGIN TRANSACTION");
  std::string t = dbHelper::envTable(environment_, ServerListStore::kSuffix);
  // Building the indexes once from the stored rows is several times faster than keeping them
  // up to date through a long run of inserts; inside the transaction nobody sees them gone.
  // Over a table that already holds most of the list, rows mostly stay as they are and
  // their index entries with them: there the indexes stay.
  if (expected_ >= ServerListStore::kRebuildIndexesFrom && storedRows(d, t) < expected_ / 2 &&
      d.exec(ServerListStore::dropIndexStatements(environment_))) {
    indexesDropped_ = true;
  }
  // A row that is already stored as it is, is left alone: no page of the table or its
  // indexes is written for it. Otherwise the row is inserted, or replaced whole.
  const ColumnMap& columns = ServerListStore::columns();
  std::string set, changed;
  for (const Column& c : columns.columns()) {
    if (c.name == "id") continue;
    set += (set.empty() ? "" : ", ") + c.name + " = excluded." + c.name;
    changed += (changed.empty() ? "" : " OR ") + c.name + " IS NOT excluded." + c.name;
  }
  auto insert = d.prepare("INSERT INTO " + t + " (" + columns.names() + ") VALUES (" +
                          columns.placeholders() + ") ON CONFLICT (id) DO UPDATE SET " + set +
                          " WHERE " + changed);
  if (!insert) {
    // No table for this environment: one failure says so, not one per entry.
    fail(ListStoreFailure::Step::Insert, insert.error());
    abort();
    return false;
  }
  insert_.emplace(std::move(*insert));
  return true;
}

void ServerListWriter::add(const Page& page) {
  if (!open()) return;
  const ColumnMap& columns = ServerListStore::columns();
  for (const Entry& entry : page) {
    ++entries_;
    if (auto id = parseDecimal(entry.ID)) kept_.push_back(*id);
    Status s = columns.bind(*insert_, &entry);
    if (s) {
      s = insert_->run();
    } else {
      insert_->reset();
    }
    if (!s) fail(ListStoreFailure::Step::Insert, s.error());
  }
}

void ServerListWriter::restoreIndexes() {
  if (!indexesDropped_) return;
  indexesDropped_ = false;
  if (Status s = db_->database().exec(ServerListStore::indexStatements(environment_)); !s) {
    fail(ListStoreFailure::Step::Indexes, s.error());
  }
}

void ServerListWriter::pause() {
  if (!db_) return;
  restoreIndexes();
  (void)db_->database().exec("COMMIT TRANSACTION");
  close();
}

// The stored ids walked in order beside the kept ones, sorted: only the ids that vanished are
// deleted, each by its key. Cheaper than handing SQLite the whole kept list to test every row
// against, and the kept list never becomes SQL text.
void ServerListWriter::removeExpired() {
  std::sort(kept_.begin(), kept_.end());
  Database& d = db_->database();
  std::string t = dbHelper::envTable(environment_, ServerListStore::kSuffix);
  std::vector<int64_t> vanished;
  Status s = Status::Ok();
  if (auto ids = d.prepare("SELECT id FROM " + t + " ORDER BY id"); !ids) {
    s = ids.error();
  } else {
    auto next = kept_.begin();
    for (;;) {
      auto row = ids->step();
      if (!row) {
        s = row.error();
        break;
      }
      if (!*row) break;
      int64_t id = ids->integer(0);
      next = std::lower_bound(next, kept_.end(), id);
      if (next == kept_.end() || *next != id) vanished.push_back(id);
    }
  }
  if (s && !vanished.empty()) {
    auto remove = d.prepare("DELETE FROM " + t + " WHERE id = ?1");
    if (!remove) s = remove.error();
    for (size_t i = 0; s && i < vanished.size(); ++i) s = remove->bind(1, vanished[i]).run();
  }
  if (!s) fail(ListStoreFailure::Step::RemoveExpired, s.error());
}

std::vector<ListStoreFailure> ServerListWriter::finish(bool removeExpired) {
  // Entries that came while the database could not be had are not among the kept ids: their
  // rows must not be taken for vanished.
  bool remove = removeExpired && !kept_.empty() && !openError_;
  if (!done_ && (db_ || remove) && open()) {
    if (remove) this->removeExpired();
    restoreIndexes();
    (void)db_->database().exec("COMMIT TRANSACTION");
    close();
  }
  done_ = true;
  return std::move(failures_);
}

void ServerListWriter::abort() {
  if (db_) (void)db_->database().exec("ROLLBACK TRANSACTION");
  indexesDropped_ = false;
  close();
  done_ = true;
}

void ServerListWriter::close() {
  insert_.reset();
  db_.reset();
}

FoundList<ServerListStore::Entry> ServerListStore::select(const std::string& environment,
                                                          const std::string& condition,
                                                          const std::string& value,
                                                          const std::string& order) {
  FoundList<Entry> found;
  auto db = connection_.openDb();
  if (!db) return found;
  auto stmt = db->database().prepare("SELECT " + columns().names() + " FROM " +
                                     table(environment, kSuffix) + " WHERE " + condition +
                                     " ORDER BY " + order);
  if (!stmt) return found;
  stmt->bind(1, value);
  for (;;) {
    auto row = stmt->step();
    if (!row || !*row) break;
    Entry entry;
    if (Status s = columns().read(*stmt, &entry); !s) {
      found.error = s.error();
      break;
    }
    found.value.push_back(std::move(entry));
  }
  return found;
}

FoundOne<ServerListStore::Entry> ServerListStore::Get(const std::string& environment,
                                                      const std::string& name) {
  FoundList<Entry> rows = select(environment, "name = ?1 COLLATE NOCASE AND name = ?1", name, "id");
  if (rows.error || rows.value.empty()) return {std::nullopt, rows.error};
  return {std::move(rows.value.back()), std::nullopt};
}

FoundList<ServerListStore::Entry> ServerListStore::Find(const std::string& environment,
                                                        const std::string& prefix, size_t limit) {
  std::string order = limit > 0 ? "id LIMIT " + std::to_string(limit) : "id";
  return select(environment, "name LIKE ?1 ESCAPE '\\'", prefix + "%", order);
}

std::vector<std::string> ServerListStore::FindNames(const std::string& environment,
                                                    const std::string& prefix, size_t limit) {
  auto db = connection_.openDb();
  if (!db) return {};
  // No order in the query: SQLite stops after `limit` entries of the name index instead of
  // sorting every match first.
  auto stmt =
      db->database().prepare("SELECT id, name FROM " + table(environment, kSuffix) +
                             " WHERE name LIKE ?1 ESCAPE '\\' LIMIT " + std::to_string(limit));
  if (!stmt) return {};
  stmt->bind(1, prefix + "%");
  std::vector<std::pair<int64_t, std::string>> found;
  for (;;) {
    auto row = stmt->step();
    if (!row || !*row) break;
    found.emplace_back(stmt->integer(0), stmt->text(1));
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  names.reserve(found.size());
  for (auto& [id, name] : found) names.push_back(std::move(name));
  return names;
}

FoundList<ServerListStore::Entry> ServerListStore::FindByParent(const std::string& environment,
                                                                const std::string& parent) {
  return select(environment, "parent_name = ?1", parent, "name ASC");
}

Status ServerListStore::Flush(const std::string& environment) {
  return execOne("DELETE FROM " + table(environment, kSuffix));
}

}  // namespace cvn::cache
