/*
 * Stores full server records per environment, one row per decimal id, with the name in its own
 * indexed column and the record, its product cut down to five keys, as document text. Add replaces
 * any row of the same id. Get and Remove go by exact name, so every row sharing a name is read in
 * id order or deleted together. Flush empties the table but keeps it. Results come back as Status
 * rather than being logged.
 */
#include "cache/server_record_store.h"

namespace cvn::cache {

// IF NOT EXISTS makes repeat calls harmless; the first environment that fails stops the loop and
// its status is returned.
Status ServerRecordStore::createTables(Database& db, const std::vector<std::string>& environments) {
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

Status ServerRecordStore::dropEnvironment(Database& db, const std::string& environment) {
  return db.exec("DROP TABLE IF EXISTS " + envTable(environment, kSuffix));
}

Status ServerRecordStore::Add(const std::string& environment, const Record& server) {
  Document doc = document(server);
  if (doc.is_object()) {
    auto product = doc.find("product");
    if (product != doc.end())
      keepOnly(*product, {"product_id", "group_id", "code", "type", "name"});
  }
  auto id = parseDecimal(memberText(doc, "id"));
  if (!id) {
    // While the connection is unavailable, a record without a decimal id is dropped without an
    // error.
    if (!connection_.available()) return Status::Ok();
    return Error("id " + id.error().text());
  }
  // Writing the parsed id back stores it in the same decimal form as the INTEGER key.
  doc["id"] = std::to_string(*id);
  return execOne("INSERT OR REPLACE INTO " + table(environment, kSuffix) +
                     " (id, name, doc) VALUES (?1, ?2, ?3)",
                 [&](Statement& s) {
                   s.bind(1, *id).bind(2, memberText(doc, "name")).bind(3, documentText(doc));
                 });
}

FoundOne<ServerRecordStore::Record> ServerRecordStore::Get(const std::string& environment,
                                                           const std::string& name) {
  auto rows =
      queryDocs("SELECT doc FROM " + table(environment, kSuffix) + " WHERE name = ?1 ORDER BY id",
                [&](Statement& s) { s.bind(1, name); });
  if (!rows) return {};
  return hydrateOne<Record>(*rows);
}

// Every row of that name goes, whatever its id.
Status ServerRecordStore::Remove(const std::string& environment, const std::string& name) {
  return execOne("DELETE FROM " + table(environment, kSuffix) + " WHERE name = ?1",
                 [&](Statement& s) { s.bind(1, name); });
}

Status ServerRecordStore::Flush(const std::string& environment) {
  return execOne("DELETE FROM " + table(environment, kSuffix));
}

}  // namespace cvn::cache
