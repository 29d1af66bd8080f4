#include "cache/server_list_store.h"

#include "cache/cache.h"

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

std::vector<ListStoreFailure> ServerListStore::Add(const std::string& environment,
                                                   std::span<const Page> pages,
                                                   bool removeExpired,
                                                   const FailureObserver& observer) {
  std::vector<ListStoreFailure> failures;
  auto fail = [&](ListStoreFailure::Step step, const Error& error) {
    failures.push_back({step, error});
    if (observer) observer(failures.back());
  };
  auto db = cache_.openDb();
  if (!db) return failures;
  Database& d = db->database();
  std::string t = envTable(environment, kSuffix);
  size_t total = 0;
  for (const Page& page : pages) total += page.size();
  // A page cache that holds the whole list spares SQLite from spilling pages to the file and
  // the journal halfway through the transaction.
  (void)d.exec("PRAGMA cache_size = -262144");
  (void)d.exec("BEGIN TRANSACTION");
  // Building the indexes once from the stored rows is several times faster than keeping them
  // up to date through a long run of inserts; inside the transaction nobody sees them gone.
  bool rebuild = total >= kRebuildIndexesFrom;
  if (rebuild) {
    (void)d.exec("DROP INDEX IF EXISTS " + indexName(environment, kSuffix, "prefix") +
                 ";DROP INDEX IF EXISTS " + indexName(environment, kSuffix, "parent"));
  }
  auto insert = d.prepare("INSERT OR REPLACE INTO " + t + " (" + columns().names() + ") VALUES (" +
                          columns().placeholders() + ")");
  if (!insert) {
    // No table for this environment: one failure says so, not one per entry.
    fail(ListStoreFailure::Step::Insert, insert.error());
    (void)d.exec("ROLLBACK TRANSACTION");
    return failures;
  }
  Document kept = Document::array();
  for (const Page& page : pages) {
    for (const Entry& entry : page) {
      if (auto id = parseDecimal(entry.ID)) kept.push_back(*id);
      Status s = columns().bind(*insert, &entry);
      if (s) {
        s = insert->run();
      } else {
        insert->reset();
      }
      if (!s) fail(ListStoreFailure::Step::Insert, s.error());
    }
  }
  if (removeExpired && !kept.empty()) {
    auto remove =
        d.prepare("DELETE FROM " + t + " WHERE id NOT IN (SELECT value FROM json_each(?1))");
    Status s = remove ? Status::Ok() : Status(remove.error());
    if (s) s = remove->bind(1, documentText(kept)).run();
    if (!s) fail(ListStoreFailure::Step::RemoveExpired, s.error());
  }
  if (rebuild) {
    if (Status s = d.exec(indexStatements(environment)); !s) {
      fail(ListStoreFailure::Step::Indexes, s.error());
    }
  }
  (void)d.exec("COMMIT TRANSACTION");
  return failures;
}

FoundList<ServerListStore::Entry> ServerListStore::select(const std::string& environment,
                                                          const std::string& condition,
                                                          const std::string& value,
                                                          const std::string& order) {
  FoundList<Entry> found;
  auto db = cache_.openDb();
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
  FoundList<Entry> rows =
      select(environment, "name = ?1 COLLATE NOCASE AND name = ?1", name, "id");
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
  std::vector<std::string> names;
  auto db = cache_.openDb();
  if (!db) return names;
  auto stmt = db->database().prepare("SELECT name FROM " + table(environment, kSuffix) +
                                     " WHERE name LIKE ?1 ESCAPE '\\' ORDER BY id LIMIT " +
                                     std::to_string(limit));
  if (!stmt) return names;
  stmt->bind(1, prefix + "%");
  for (;;) {
    auto row = stmt->step();
    if (!row || !*row) break;
    names.push_back(stmt->text(0));
  }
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
