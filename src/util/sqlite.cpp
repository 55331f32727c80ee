/*
 * Wraps SQLite connections, prepared statements and transactions, and turns failing result codes
 * into SqliteError. A Db owns the connection. Each Stmt keeps a plain pointer to the Db that
 * prepared it and fetches error text through it, so that Db object must stay in place while the
 * statement is used. Values are bound first, then step() moves to a row, and the column readers
 * apply to that row until the next step or reset.
 */
#include "util/sqlite.h"

#include <sqlite3.h>

namespace sql {

void Stmt::Finalizer::operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
// With statements still unfinalized, close_v2 defers the real close until the last one goes, where
// sqlite3_close would refuse.
void Db::Closer::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

Db::Db(const std::string& path, OpenOptions options) : m_path(path) {
  int flags = options.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (!options.read_only && options.create) flags |= SQLITE_OPEN_CREATE;
  flags |= options.untrusted ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  m_db.reset(raw);  // owned before the check: open allocates even when it fails
  if (rc != SQLITE_OK) {
    // The message is copied because its buffer belongs to the connection, which closes as the
    // exception leaves.
    const std::string msg = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    throw SqliteError(rc, msg);
  }
  // Callers see primary codes only: a unique violation arrives as 19, not 2067.
  sqlite3_extended_result_codes(raw, 0);
  if (options.untrusted) {
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  }
}

// Must directly follow the failing call, as later calls on the connection replace the message.
void Db::fail(int code) const { throw SqliteError(code, sqlite3_errmsg(m_db.get())); }

void Db::exec(std::string_view sql) {
  const std::string text(sql);
  char* err = nullptr;
  const int rc = sqlite3_exec(m_db.get(), text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw SqliteError(rc, msg);
  }
}

// Lets ~Transaction roll back without an exception escaping the destructor.
bool Db::try_exec(std::string_view sql) noexcept {
  try {
    exec(sql);
    return true;
  } catch (...) {
    return false;
  }
}

int Db::changes() const { return sqlite3_changes(m_db.get()); }
std::int64_t Db::last_insert_rowid() const { return sqlite3_last_insert_rowid(m_db.get()); }

bool Db::has_table(std::string_view name) {
  // Compares case-sensitively and sees only the main database's tables, not views or temporary
  // tables.
  auto s = prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
  s.bind(1, name);
  return s.step();
}

bool Db::has_column(std::string_view table, std::string_view column) {
  // The table-valued form accepts a bound table name; an unknown table gives no rows, hence false.
  auto s = prepare("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2");
  s.bind(1, table).bind(2, column);
  return s.step();
}

Stmt::Stmt(Db& db, std::string_view sql) : m_db(&db) {
  sqlite3_stmt* raw = nullptr;
  // Only the first statement in the text is compiled.
  const int rc = sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  m_stmt.reset(raw);
  if (rc != SQLITE_OK) db.fail(rc);
}

Stmt& Stmt::bind(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(m_stmt.get(), index, value);
  if (rc != SQLITE_OK) m_db->fail(rc);
  return *this;
}

Stmt& Stmt::bind(int index, double value) {
  const int rc = sqlite3_bind_double(m_stmt.get(), index, value);
  if (rc != SQLITE_OK) m_db->fail(rc);
  return *this;
}

Stmt& Stmt::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer may go right after the
  // call.
  const int rc = sqlite3_bind_text64(m_stmt.get(), index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) m_db->fail(rc);
  return *this;
}

Stmt& Stmt::bind_blob(int index, const void* data, std::size_t size) {
  const int rc = sqlite3_bind_blob64(m_stmt.get(), index, data, size, SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) m_db->fail(rc);
  return *this;
}

Stmt& Stmt::bind_null(int index) {
  const int rc = sqlite3_bind_null(m_stmt.get(), index);
  if (rc != SQLITE_OK) m_db->fail(rc);
  return *this;
}

bool Stmt::step() {
  const int rc = sqlite3_step(m_stmt.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  m_db->fail(rc);
}

void Stmt::run() {
  while (step()) {
  }
}

void Stmt::reset() {
  sqlite3_reset(m_stmt.get());
  // sqlite3_reset alone keeps the old bindings.
  sqlite3_clear_bindings(m_stmt.get());
}

bool Stmt::is_null(int column) const { return sqlite3_column_type(m_stmt.get(), column) == SQLITE_NULL; }
std::int64_t Stmt::int64(int column) const { return sqlite3_column_int64(m_stmt.get(), column); }
double Stmt::real(int column) const { return sqlite3_column_double(m_stmt.get(), column); }

std::string Stmt::text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt.get(), column));
  // Asked after the text call, which may convert the value: integer 1234 becomes four bytes.
  const int n = sqlite3_column_bytes(m_stmt.get(), column);
  return p ? std::string(p, static_cast<std::size_t>(n)) : std::string();
}

std::string Stmt::blob(int column) const {
  const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt.get(), column));
  const int n = sqlite3_column_bytes(m_stmt.get(), column);
  return p ? std::string(p, static_cast<std::size_t>(n)) : std::string();
}

std::optional<std::string> Stmt::opt_text(int column) const {
  // Tested before reading, since a text conversion leaves the column's reported type undefined.
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::optional<std::int64_t> Stmt::opt_int64(int column) const {
  if (is_null(column)) return std::nullopt;
  return int64(column);
}

// If BEGIN fails, the destructor never runs, so an already open outer transaction is not rolled
// back.
Transaction::Transaction(Db& db, bool immediate) : m_db(db) { m_db.exec(immediate ? "BEGIN IMMEDIATE" : "BEGIN"); }

Transaction::~Transaction() {
  if (!m_done) m_db.try_exec("ROLLBACK");
}

void Transaction::commit() {
  if (m_done) throw std::logic_error("transaction committed twice");
  m_db.exec("COMMIT");
  // Set only after COMMIT succeeds, so a failed one can be retried or is rolled back on
  // destruction.
  m_done = true;
}

}  // namespace sql
