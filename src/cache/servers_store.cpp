/*
 * Keeps the server list in one table per environment, whose columns all come from a single
 * ColumnMap, with a case-blind name index and a (parent_name, name) index. Add writes a whole list
 * in one transaction, dropping and rebuilding the indexes around large loads and then deleting
 * rows whose id the list lacked. Get, Find and FindByParent all read through select. Failures are
 * logged or printed, not returned.
 */
#include "cache/servers_store.h"

#include "cache/cache.h"

namespace cvn::cache {

// Built once on first call; the table definition, the insert and every select all use it, so a
// column added here reaches each of them.
const ColumnMap& ServersStore::columns() {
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
std::string ServersStore::indexStatements(const std::string& environment) {
  std::string t = envTable(environment, kSuffix);
  return "CREATE INDEX IF NOT EXISTS " + indexName(environment, kSuffix, "prefix") + " ON " + t +
         " (name COLLATE NOCASE);"
         "CREATE INDEX IF NOT EXISTS " +
         indexName(environment, kSuffix, "parent") + " ON " + t + " (parent_name, name);";
}

Status ServersStore::createTables(Database& db, const std::vector<std::string>& environments) {
  for (const std::string& env : environments) {
    Status s = db.exec("CREATE TABLE IF NOT EXISTS " + envTable(env, kSuffix) + " (" +
                       columns().definitions("id") + ");" + indexStatements(env));
    if (!s) return s;
  }
  return Status::Ok();
}

Status ServersStore::dropEnvironment(Database& db, const std::string& environment) {
  return db.exec("DROP TABLE IF EXISTS " + envTable(environment, kSuffix));
}

void ServersStore::Add(const std::string& environment, const std::vector<Entry>& list,
                       bool removeExpired) {
  // Without a database nothing is stored or logged.
  auto db = cache_.openDb();
  if (!db) return;
  Database& d = db->database();
  std::string t = envTable(environment, kSuffix);
  // A page cache that holds the whole list spares SQLite from spilling pages to the file and
  // the journal halfway through the transaction.
  (void)d.exec("PRAGMA cache_size = -262144");
  (void)d.exec("BEGIN TRANSACTION");
  // Building the indexes once from the stored rows is several times faster than keeping them
  // up to date through a long run of inserts; inside the transaction nobody sees them gone.
  bool rebuild = list.size() >= kRebuildIndexesFrom;
  // For example, 10000 entries drop both indexes, while 9999 keep them up to date row by row.
  if (rebuild) {
    (void)d.exec("DROP INDEX IF EXISTS " + indexName(environment, kSuffix, "prefix") +
                 ";DROP INDEX IF EXISTS " + indexName(environment, kSuffix, "parent"));
  }
  auto insert = d.prepare("INSERT OR REPLACE INTO " + t + " (" + columns().names() + ") VALUES (" +
                          columns().placeholders() + ")");
  // The rollback also brings back any dropped indexes, and nothing is removed.
  if (!insert) {
    // No table for this environment: one line says so, not one per entry.
    cache_.logLine("ERROR: " + insert.error().text());
    (void)d.exec("ROLLBACK TRANSACTION");
    return;
  }
  // Bound later as one JSON text, so the deletion needs one placeholder however long the list is.
  Document kept = Document::array();
  for (const Entry& entry : list) {
    // The id is kept before the entry is stored, so an entry that fails still keeps its old row.
    if (auto id = parseDecimal(entry.ID)) kept.push_back(*id);
    Status s = columns().bind(*insert, &entry);
    if (s) {
      s = insert->run();
    } else {
      // One bad entry does not stop the loop; the shared statement is reset for the next.
      insert->reset();
    }
    if (!s) cache_.logLine("ERROR: " + s.error().text());
  }
  // With ids [3, 7], rows 1 and 5 leave; with no decimal id at all, the table is left as it was.
  if (removeExpired && !kept.empty()) {
    auto remove =
        d.prepare("DELETE FROM " + t + " WHERE id NOT IN (SELECT value FROM json_each(?1))");
    Status s = remove ? Status::Ok() : Status(remove.error());
    if (s) s = remove->bind(1, documentText(kept)).run();
    if (!s) cache_.logLine("Unable to remove expired items: " + s.error().text());
  }
  // Built after the deletion, over the rows that stay; a failure is logged and the commit still
  // follows.
  if (rebuild) {
    if (Status s = d.exec(indexStatements(environment)); !s) {
      cache_.logLine("ERROR: " + s.error().text());
    }
  }
  (void)d.exec("COMMIT TRANSACTION");
}

// Only value is bound, as ?1; condition and order become part of the SQL text. A failed open,
// prepare or step returns what was read so far without setting failed.
std::vector<ServersStore::Entry> ServersStore::select(const std::string& condition,
                                                      const std::string& value,
                                                      const std::string& order, bool* failed) {
  std::vector<Entry> found;
  auto db = cache_.openDb();
  if (!db) return found;
  auto stmt = db->database().prepare("SELECT " + columns().names() + " FROM " + table(kSuffix) +
                                     " WHERE " + condition + " ORDER BY " + order);
  if (!stmt) return found;
  stmt->bind(1, value);
  for (;;) {
    auto row = stmt->step();
    if (!row || !*row) break;
    Entry entry;
    if (Status s = columns().read(*stmt, &entry); !s) {
      printError(s.error());
      if (failed) *failed = true;
      break;
    }
    found.push_back(std::move(entry));
  }
  return found;
}

std::optional<ServersStore::Entry> ServersStore::Get(const std::string& name) {
  bool failed = false;
  // The NOCASE test can use the prefix index; the plain test then keeps only the exact spelling,
  // so "Web1" does not find "web1".
  std::vector<Entry> rows = select("name = ?1 COLLATE NOCASE AND name = ?1", name, "id", &failed);
  // After a read failure, the rows read before it are discarded too.
  if (failed || rows.empty()) return std::nullopt;
  return std::move(rows.back());
}

std::vector<ServersStore::Entry> ServersStore::Find(const std::string& prefix) {
  // "web" becomes "web%"; no failed flag is passed, so a row read error only shortens the result.
  return select("name LIKE ?1 ESCAPE '\\'", prefix + "%", "id");
}

std::vector<ServersStore::Entry> ServersStore::FindByParent(const std::string& parent) {
  return select("parent_name = ?1", parent, "name ASC");
}

void ServersStore::Flush() {
  (void)execOne("DELETE FROM " + table(kSuffix));
}

}  // namespace cvn::cache
