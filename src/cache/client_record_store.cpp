/*
 * Keeps full client records in one table per environment, keyed by the numeric client id as
 * integer primary key, with the whole record as document text. Add and Get go through the
 * RecordStore helpers (execOne, queryDocs, hydrateOne), and failures come back as a Status or an
 * error value.
 */
#include "cache/client_record_store.h"

namespace cvn::cache {

Status ClientRecordStore::createTables(Database& db, const std::vector<std::string>& environments) {
  for (const std::string& env : environments) {
    Status s = db.exec("CREATE TABLE IF NOT EXISTS " + envTable(env, kSuffix) +
                       " (client_id INTEGER PRIMARY KEY, doc TEXT NOT NULL)");
    // Stops at the first environment whose table cannot be created; the environments after it are
    // not tried.
    if (!s) return s;
  }
  return Status::Ok();
}

Status ClientRecordStore::dropEnvironment(Database& db, const std::string& environment) {
  return db.exec("DROP TABLE IF EXISTS " + envTable(environment, kSuffix));
}

Status ClientRecordStore::Add(const std::string& environment, const Record& client) {
  Document doc = document(client);
  auto id = parseDecimal(memberText(doc, "client_id"));
  // A non-decimal id is an error only when the database can be had; without a database Add returns
  // Ok, as the other calls stay quiet.
  if (!id) {
    if (!connection_.available()) return Status::Ok();
    return Error("client_id " + id.error().text());
  }
  // Stores the id in the document as the decimal text of the parsed number, matching the key
  // column.
  doc["client_id"] = std::to_string(*id);
  return execOne(
      "INSERT OR REPLACE INTO " + table(environment, kSuffix) + " (client_id, doc) VALUES (?1, ?2)",
      [&](Statement& s) { s.bind(1, *id).bind(2, documentText(doc)); });
}

FoundOne<ClientRecordStore::Record> ClientRecordStore::Get(const std::string& environment,
                                                           const std::string& clientId) {
  auto id = parseDecimal(clientId);
  // Unlike Add, Get returns a bad id as the error whether or not the database is available.
  if (!id) return {std::nullopt, id.error()};
  auto rows = queryDocs("SELECT doc FROM " + table(environment, kSuffix) + " WHERE client_id = ?1",
                        [&](Statement& s) { s.bind(1, *id); });
  if (!rows) return {std::nullopt, rows.error()};
  return hydrateOne<Record>(*rows);
}

Status ClientRecordStore::Flush(const std::string& environment) {
  // Deletes rows only; the table itself stays.
  return execOne("DELETE FROM " + table(environment, kSuffix));
}

}  // namespace cvn::cache
