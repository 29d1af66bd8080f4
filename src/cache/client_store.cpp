/*
 * Keeps full client records by numeric client id, one JSON document per row, in the table that
 * table(kSuffix) names with no environment argument. No error reaches the caller: Add logs it, Get
 * prints it and returns nothing, and Flush discards its status.
 */
#include "cache/client_store.h"

#include "cache/cache.h"

namespace cvn::cache {

Status ClientStore::createTables(Database& db, const std::vector<std::string>& environments) {
  for (const std::string& env : environments) {
    Status s = db.exec("CREATE TABLE IF NOT EXISTS " + envTable(env, kSuffix) +
                       " (client_id INTEGER PRIMARY KEY, doc TEXT NOT NULL)");
    if (!s) return s;
  }
  return Status::Ok();
}

Status ClientStore::dropEnvironment(Database& db, const std::string& environment) {
  return db.exec("DROP TABLE IF EXISTS " + envTable(environment, kSuffix));
}

void ClientStore::Add(const Record& client) {
  Document doc = document(client);
  auto id = parseDecimal(memberText(doc, "client_id"));
  if (!id) {
    // Logs only when the cache is available, so a cache without a database stays silent.
    if (cache_.available()) cache_.logLine("ERROR: client_id " + id.error().text());
    return;
  }
  doc["client_id"] = std::to_string(*id);
  // INSERT OR REPLACE: a later record with the same id overwrites the earlier row.
  execLogged("INSERT OR REPLACE INTO " + table(kSuffix) + " (client_id, doc) VALUES (?1, ?2)",
             [&](Statement& s) { s.bind(1, *id).bind(2, documentText(doc)); });
}

std::optional<ClientStore::Record> ClientStore::Get(const std::string& clientId) {
  auto id = parseDecimal(clientId);
  if (!id) {
    printError(id.error());
    return std::nullopt;
  }
  auto rows = queryDocs("SELECT doc FROM " + table(kSuffix) + " WHERE client_id = ?1",
                        [&](Statement& s) { s.bind(1, *id); });
  if (!rows) {
    printError(rows.error());
    return std::nullopt;
  }
  return hydrateOne<Record>(*rows);
}

void ClientStore::Flush() {
  (void)execOne("DELETE FROM " + table(kSuffix));
}

}  // namespace cvn::cache
