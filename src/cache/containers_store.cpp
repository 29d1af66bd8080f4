#include "cache/containers_store.h"

#include "cache/cache.h"

namespace cvn::cache {

Status ContainersStore::createTables(Database& db, const std::vector<std::string>& environments) {
  for (const std::string& env : environments) {
    std::string t = envTable(env, kSuffix);
    Status s = db.exec("CREATE TABLE IF NOT EXISTS " + t +
                       " (server_id TEXT NOT NULL DEFAULT '', name TEXT NOT NULL DEFAULT '',"
                       " server_name TEXT NOT NULL DEFAULT '', doc TEXT NOT NULL);"
                       "CREATE UNIQUE INDEX IF NOT EXISTS " +
                       indexName(env, kSuffix, "key") + " ON " + t +
                       " (server_id, name);"
                       "CREATE INDEX IF NOT EXISTS " +
                       indexName(env, kSuffix, "server_name") + " ON " + t + " (server_name);");
    if (!s) return s;
  }
  return Status::Ok();
}

Status ContainersStore::dropEnvironment(Database& db, const std::string& environment) {
  return db.exec("DROP TABLE IF EXISTS " + envTable(environment, kSuffix));
}

void ContainersStore::Add(const std::string& serverId, const std::vector<Stack>& stacks) {
  auto db = cache_.openDb();
  if (!db) return;
  Database& d = db->database();
  std::string t = table(kSuffix);
  auto logged = [&](const Status& s) {
    if (!s) cache_.logLine("ERROR: " + s.error().text());
  };

  (void)d.exec("BEGIN TRANSACTION");
  auto remove = d.prepare("DELETE FROM " + t + " WHERE server_id = ?1");
  logged(remove ? remove->bind(1, serverId).run() : Status(remove.error()));
  (void)d.exec("COMMIT TRANSACTION");

  (void)d.exec("BEGIN TRANSACTION");
  auto insert = d.prepare("INSERT OR REPLACE INTO " + t +
                          " (server_id, name, server_name, doc) VALUES (?1, ?2, ?3, ?4)");
  for (const Stack& stack : stacks) {
    Document doc = document(stack);
    if (!insert) {
      logged(insert.error());
      continue;
    }
    insert->bind(1, memberText(doc, "server_id"))
        .bind(2, memberText(doc, "name"))
        .bind(3, memberText(doc, "server_name"))
        .bind(4, documentText(doc));
    logged(insert->run());
  }
  (void)d.exec("COMMIT TRANSACTION");
}

std::vector<ContainersStore::Stack> ContainersStore::Get(const std::string& serverName) {
  auto rows =
      queryDocs("SELECT doc FROM " + table(kSuffix) + " WHERE server_name = ?1 ORDER BY rowid",
                [&](Statement& s) { s.bind(1, serverName); });
  if (!rows) return {};
  return hydrateResponse<Stack>(*rows);
}

void ContainersStore::Remove(const std::string& serverName) {
  execLogged("DELETE FROM " + table(kSuffix) + " WHERE server_name = ?1",
             [&](Statement& s) { s.bind(1, serverName); });
}

void ContainersStore::Flush() {
  (void)execOne("DELETE FROM " + table(kSuffix));
}

}  // namespace cvn::cache
