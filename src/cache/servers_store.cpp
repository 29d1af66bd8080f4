#include "cache/servers_store.h"

#include "cache/cache.h"

namespace cvn::cache {

namespace {

// The closed column list: a stored entry keeps these fields only.
void keepColumns(Document& doc) {
  keepOnly(doc, {"id",
                 "client_id",
                 "name",
                 "location",
                 "location_name",
                 "primary_ip",
                 "parent_name",
                 "parent_label",
                 "product_code",
                 "product_name",
                 "product_type",
                 "created",
                 "label",
                 "type",
                 "state",
                 "locked",
                 "rescue",
                 "cores",
                 "disk",
                 "ram",
                 "distro",
                 "arch",
                 "os",
                 "managed",
                 "maint_date",
                 "maint_date_end",
                 "pending",
                 "disk_new",
                 "mirror",
                 "attributes"});
}

}  // namespace

Status ServersStore::createTables(Database& db, const std::vector<std::string>& environments) {
  for (const std::string& env : environments) {
    std::string t = envTable(env, kSuffix);
    Status s = db.exec("CREATE TABLE IF NOT EXISTS " + t +
                       " (id INTEGER PRIMARY KEY, name TEXT NOT NULL DEFAULT '',"
                       " parent_name TEXT NOT NULL DEFAULT '', doc TEXT NOT NULL);"
                       "CREATE INDEX IF NOT EXISTS " +
                       indexName(env, kSuffix, "name") + " ON " + t +
                       " (name);"
                       "CREATE INDEX IF NOT EXISTS " +
                       indexName(env, kSuffix, "prefix") + " ON " + t +
                       " (name COLLATE NOCASE);"
                       "CREATE INDEX IF NOT EXISTS " +
                       indexName(env, kSuffix, "parent") + " ON " + t + " (parent_name, name);");
    if (!s) return s;
  }
  return Status::Ok();
}

Status ServersStore::dropEnvironment(Database& db, const std::string& environment) {
  return db.exec("DROP TABLE IF EXISTS " + envTable(environment, kSuffix));
}

void ServersStore::addDocs(const std::string& environment, std::vector<Document> docs,
                           bool removeExpired) {
  auto db = cache_.openDb();
  if (!db) return;
  Database& d = db->database();
  std::string t = envTable(environment, kSuffix);
  (void)d.exec("BEGIN TRANSACTION");
  auto insert = d.prepare("INSERT OR REPLACE INTO " + t +
                          " (id, name, parent_name, doc) VALUES (?1, ?2, ?3, ?4)");
  if (!insert) {
    // No table (or no database) for this environment: one line says so, not one per entry.
    cache_.logLine("ERROR: " + insert.error().text());
    (void)d.exec("ROLLBACK TRANSACTION");
    return;
  }
  Document kept = Document::array();
  for (Document& doc : docs) {
    keepColumns(doc);
    auto id = parseDecimal(memberText(doc, "id"));
    Status s;
    if (id) {
      kept.push_back(*id);
      doc["id"] = std::to_string(*id);
      insert->bind(1, *id).bind(2, memberText(doc, "name")).bind(3, memberText(doc, "parent_name"));
      insert->bind(4, doc.dump());
      s = insert->run();
    } else {
      s = Error("id " + id.error().text());
    }
    if (!s) cache_.logLine("ERROR: " + s.error().text());
  }
  if (removeExpired && !kept.empty()) {
    auto remove =
        d.prepare("DELETE FROM " + t + " WHERE id NOT IN (SELECT value FROM json_each(?1))");
    Status s = remove ? Status::Ok() : Status(remove.error());
    if (s) s = remove->bind(1, kept.dump()).run();
    if (!s) cache_.logLine("Unable to remove expired items: " + s.error().text());
  }
  (void)d.exec("COMMIT TRANSACTION");
}

void ServersStore::Add(const std::string& environment, const std::vector<Entry>& list,
                       bool removeExpired) {
  std::vector<Document> docs;
  docs.reserve(list.size());
  for (const Entry& entry : list) docs.push_back(document(entry));
  addDocs(environment, std::move(docs), removeExpired);
}

Result<std::vector<std::string>> ServersStore::select(const std::string& condition,
                                                      const std::string& value,
                                                      const std::string& order) {
  return queryDocs(
      "SELECT doc FROM " + table(kSuffix) + " WHERE " + condition + " ORDER BY " + order,
      [&](Statement& s) { s.bind(1, value); });
}

std::optional<ServersStore::Entry> ServersStore::Get(const std::string& name) {
  auto rows = select("name = ?1", name, "id");
  if (!rows) return std::nullopt;
  return hydrateOne<Entry>(*rows);
}

std::vector<ServersStore::Entry> ServersStore::Find(const std::string& prefix) {
  auto rows = select("name LIKE ?1 ESCAPE '\\'", prefix + "%", "id");
  if (!rows) return {};
  return hydrateResponse<Entry>(*rows);
}

std::vector<ServersStore::Entry> ServersStore::FindByParent(const std::string& parent) {
  auto rows = select("parent_name = ?1", parent, "name ASC");
  if (!rows) return {};
  return hydrateResponse<Entry>(*rows);
}

void ServersStore::Flush() {
  (void)execOne("DELETE FROM " + table(kSuffix));
}

}  // namespace cvn::cache
