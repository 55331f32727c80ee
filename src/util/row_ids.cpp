#include "util/row_ids.h"

#include <string>

namespace sql {
namespace {

void make_record_table(Db& db) {
  db.exec("CREATE TABLE IF NOT EXISTS issued_ids (name TEXT PRIMARY KEY, last_id INTEGER NOT NULL)");
}

}  // namespace

std::int64_t next_id(Db& db, std::string_view table) {
  make_record_table(db);
  // A table name takes no placeholder; the callers pass their own constants.
  auto q = db.prepare("INSERT INTO issued_ids (name, last_id) VALUES (?1, (SELECT coalesce(max(id), 0) FROM " +
                      std::string(table) +
                      ") + 1) "
                      "ON CONFLICT (name) DO UPDATE SET last_id = max(last_id + 1, excluded.last_id) "
                      "RETURNING last_id");
  q.bind(1, table);
  if (!q.step()) throw SqliteError(0, kNoRows);
  const std::int64_t id = q.int64(0);
  q.run();  // to the end, so the statement's own transaction is closed before the caller's insert
  return id;
}

void reserve_ids(Db& db, std::string_view table, std::int64_t up_to) {
  make_record_table(db);
  db.run("INSERT INTO issued_ids (name, last_id) VALUES (?1, ?2) "
         "ON CONFLICT (name) DO UPDATE SET last_id = excluded.last_id WHERE excluded.last_id > last_id",
         table, up_to);
}

}  // namespace sql
