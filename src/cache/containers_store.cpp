/*
 * Stores container stacks per environment, one row per stack keyed by server id and stack name,
 * holding the stack's JSON document and an indexed server name for lookups. Add replaces one
 * server's stacks in two steps, each in its own transaction: first it deletes that server's rows,
 * then it inserts the new ones. Get, Remove and Flush select or delete by server name, or delete
 * every row.
 */
#include "cache/containers_store.h"

namespace cvn::cache {

Status ContainersStore::createTables(Database& db, const std::vector<std::string>& environments) {
  for (const std::string& env : environments) {
    std::string t = envTable(env, kSuffix);
    // The unique index on (server_id, name) makes INSERT OR REPLACE overwrite a stack of the same
    // name on the same server; the server_name index serves Get and Remove.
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

Failures ContainersStore::Add(const std::string& environment, const std::string& serverId,
                              const std::vector<Stack>& stacks) {
  Failures failures;
  auto db = connection_.openDb();
  // A database that cannot be opened gives an empty failure list, the same as a success.
  if (!db) return failures;
  Database& d = db->database();
  std::string t = table(environment, kSuffix);
  auto logged = [&](const Status& s) {
    if (!s) failures.push_back(s.error());
  };

  (void)d.exec("BEGIN TRANSACTION");
  // The delete is committed by itself, so if the inserts below fail, the server's old stacks are
  // already gone.
  auto remove = d.prepare("DELETE FROM " + t + " WHERE server_id = ?1");
  logged(remove ? remove->bind(1, serverId).run() : Status(remove.error()));
  (void)d.exec("COMMIT TRANSACTION");

  (void)d.exec("BEGIN TRANSACTION");
  // Prepared once and rebound for each stack; if preparing fails, every stack adds that same error
  // to the failures.
  auto insert = d.prepare("INSERT OR REPLACE INTO " + t +
                          " (server_id, name, server_name, doc) VALUES (?1, ?2, ?3, ?4)");
  for (const Stack& stack : stacks) {
    Document doc = document(stack);
    if (!insert) {
      logged(insert.error());
      continue;
    }
    // The key columns come from each stack's own document members, not from the serverId argument,
    // which only selects the rows deleted above.
    insert->bind(1, memberText(doc, "server_id"))
        .bind(2, memberText(doc, "name"))
        .bind(3, memberText(doc, "server_name"))
        .bind(4, documentText(doc));
    logged(insert->run());
  }
  (void)d.exec("COMMIT TRANSACTION");
  return failures;
}

FoundList<ContainersStore::Stack> ContainersStore::Get(const std::string& environment,
                                                       const std::string& serverName) {
  auto rows = queryDocs(
      "SELECT doc FROM " + table(environment, kSuffix) + " WHERE server_name = ?1 ORDER BY rowid",
      [&](Statement& s) { s.bind(1, serverName); });
  // A failing query gives an empty list with no error attached.
  if (!rows) return {};
  return hydrateResponse<Stack>(*rows);
}

Status ContainersStore::Remove(const std::string& environment, const std::string& serverName) {
  return execOne("DELETE FROM " + table(environment, kSuffix) + " WHERE server_name = ?1",
                 [&](Statement& s) { s.bind(1, serverName); });
}

Status ContainersStore::Flush(const std::string& environment) {
  return execOne("DELETE FROM " + table(environment, kSuffix));
}

}  // namespace cvn::cache
