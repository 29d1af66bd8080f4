/*
 * Holds the same server-record rows as ServerRecordStore, but each query addresses its table
 * through table(kSuffix) alone, and failures go to the cache's log instead of back to the caller.
 * Add trims the product, keys the row by decimal id with INSERT OR REPLACE, and logs what fails.
 * Get reads an exact name's rows in id order. Remove deletes by name and Flush deletes every row.
 */
#include "cache/server_store.h"

#include "cache/cache.h"

namespace cvn::cache {

Status ServerStore::createTables(Database& db, const std::vector<std::string>& environments) {
  for (const std::string& env : environments) {
    std::string t = envTable(env, kSuffix);
    Status s = db.exec("CREATE TABLE IF NOT EXISTS " + t +
                       " (id INTEGER PRIMARY KEY, name TEXT NOT NULL DEFAULT '',"
                       " doc TEXT NOT NULL);"
                       "CREATE INDEX IF NOT EXISTS " +
                       indexName(env, kSuffix, "name") + " ON " + t + " (name);");
    if (!s) return s;
  }
  return Status::Ok();
}

Status ServerStore::dropEnvironment(Database& db, const std::string& environment) {
  return db.exec("DROP TABLE IF EXISTS " + envTable(environment, kSuffix));
}

void ServerStore::Add(const Record& server) {
  Document doc = document(server);
  if (doc.is_object()) {
    auto product = doc.find("product");
    if (product != doc.end())
      keepOnly(*product, {"product_id", "group_id", "code", "type", "name"});
  }
  auto id = parseDecimal(memberText(doc, "id"));
  if (!id) {
    // A bad id is logged only while the cache is available; either way the record is not stored.
    if (cache_.available()) cache_.logLine("ERROR: id " + id.error().text());
    return;
  }
  doc["id"] = std::to_string(*id);
  execLogged("INSERT OR REPLACE INTO " + table(kSuffix) + " (id, name, doc) VALUES (?1, ?2, ?3)",
             [&](Statement& s) {
               s.bind(1, *id).bind(2, memberText(doc, "name")).bind(3, documentText(doc));
             });
}

std::optional<ServerStore::Record> ServerStore::Get(const std::string& name) {
  auto rows = queryDocs("SELECT doc FROM " + table(kSuffix) + " WHERE name = ?1 ORDER BY id",
                        [&](Statement& s) { s.bind(1, name); });
  if (!rows) return std::nullopt;
  return hydrateOne<Record>(*rows);
}

void ServerStore::Remove(const std::string& name) {
  execLogged("DELETE FROM " + table(kSuffix) + " WHERE name = ?1",
             [&](Statement& s) { s.bind(1, name); });
}

// Unlike Remove, a failure here is neither returned nor logged.
void ServerStore::Flush() {
  (void)execOne("DELETE FROM " + table(kSuffix));
}

}  // namespace cvn::cache
