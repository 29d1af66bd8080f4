/*
 * Implements the traits-driven record store. Each environment has one table with an integer id
 * key, a doc column holding the trimmed document, and, for name-keyed traits, an indexed name
 * column. Add writes only when the row differs; Get reads through lookup and keeps the last
 * matching row.
 */
#include "cache/record_store.h"

#include "cache/client_record_store.h"
#include "cache/server_record_store.h"

namespace cvn::cache {

template <typename Traits>
Status RecordStore<Traits>::createTables(Database& db,
                                         const std::vector<std::string>& environments) {
  const std::string id = Traits::kIdKey;
  for (const std::string& env : environments) {
    std::string t = envTable(env, kSuffix);
    std::string sql = "CREATE TABLE IF NOT EXISTS " + t + " (" + id + " INTEGER PRIMARY KEY, ";
    if constexpr (Traits::kByName) sql += "name TEXT NOT NULL DEFAULT '', ";
    sql += "doc TEXT NOT NULL)";
    if constexpr (Traits::kByName) {
      // Table and index go out in one exec; IF NOT EXISTS makes a repeat call on existing tables
      // do nothing.
      sql += ";CREATE INDEX IF NOT EXISTS " + indexName(env, kSuffix, "name") + " ON " + t +
             " (name);";
    }
    // The first environment that fails stops the loop; tables already created stay.
    if (Status s = db.exec(sql); !s) return s;
  }
  return Status::Ok();
}

template <typename Traits>
Status RecordStore<Traits>::dropEnvironment(Database& db, const std::string& environment) {
  return db.exec("DROP TABLE IF EXISTS " + envTable(environment, kSuffix));
}

template <typename Traits>
Status RecordStore<Traits>::Add(const std::string& environment, const Record& record) {
  const std::string idKey = Traits::kIdKey;
  Document doc = document(record);
  Traits::trim(doc);
  // memberText turns a numeric or string id into text, so 42 and "42" both give "42"; parseDecimal
  // then needs plain digits.
  auto id = parseDecimal(memberText(doc, idKey));
  if (!id) {
    // A bad id while the cache is unavailable goes unreported, as every store stays silent when no
    // database opens.
    if (!connection_.available()) return Status::Ok();
    return Error(idKey + " " + id.error().text());
  }
  // Storing the id back as canonical text ("007" becomes "7") keeps equal records' doc text
  // identical, so the NOT EXISTS test matches them.
  doc[idKey] = std::to_string(*id);
  // A row that already holds the same record is left as it is: no page changes, so the
  // commit writes no journal and waits for no disk.
  const std::string t = table(environment, kSuffix);
  std::string insert = "INSERT OR REPLACE INTO " + t;
  if constexpr (Traits::kByName) {
    return execOne(insert + " (" + idKey + ", name, doc) SELECT ?1, ?2, ?3 WHERE NOT EXISTS " +
                       "(SELECT 1 FROM " + t + " WHERE " + idKey +
                       " = ?1 AND name = ?2 AND doc = ?3)",
                   [&](Statement& s) {
                     s.bind(1, *id).bind(2, memberText(doc, "name")).bind(3, documentText(doc));
                   });
  } else {
    return execOne(insert + " (" + idKey + ", doc) SELECT ?1, ?2 WHERE NOT EXISTS (SELECT 1 FROM " +
                       t + " WHERE " + idKey + " = ?1 AND doc = ?2)",
                   [&](Statement& s) { s.bind(1, *id).bind(2, documentText(doc)); });
  }
}

template <typename Traits>
Result<std::vector<std::string>> RecordStore<Traits>::lookup(const std::string& environment,
                                                             const std::string& key) {
  const std::string idKey = Traits::kIdKey;
  std::string select = "SELECT doc FROM " + table(environment, kSuffix);
  if constexpr (Traits::kByName) {
    // Rows come in id order, so hydrateOne keeps the highest id bearing that name.
    return queryDocs(select + " WHERE name = ?1 ORDER BY " + idKey,
                     [&](Statement& s) { s.bind(1, key); });
  } else {
    auto id = parseDecimal(key);
    if (!id) return id.error();
    return queryDocs(select + " WHERE " + idKey + " = ?1", [&](Statement& s) { s.bind(1, *id); });
  }
}

template <typename Traits>
FoundOne<typename RecordStore<Traits>::Record> RecordStore<Traits>::Get(
    const std::string& environment, const std::string& key) {
  auto rows = lookup(environment, key);
  if (!rows) {
    // Only strict traits surface the lookup error; others give an empty result with no error.
    if constexpr (Traits::kStrictErrors) return {std::nullopt, rows.error()};
    return {};
  }
  return hydrateOne<Record>(*rows);
}

template <typename Traits>
Status RecordStore<Traits>::Remove(const std::string& environment,
                                   const std::string& name) requires Traits::kByName {
  return execOne("DELETE FROM " + table(environment, kSuffix) + " WHERE name = ?1",
                 [&](Statement& s) { s.bind(1, name); });
}

template <typename Traits>
Status RecordStore<Traits>::Flush(const std::string& environment) {
  return execOne("DELETE FROM " + table(environment, kSuffix));
}

// The member definitions live here only, so just these two traits can be used elsewhere.
template class RecordStore<ServerRecordTraits>;
template class RecordStore<ClientRecordTraits>;

}  // namespace cvn::cache
