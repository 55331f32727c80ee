#pragma once
// A thin RAII layer over the SQLite C API. We keep the raw handle reachable because
// opening untrusted files needs flags and sqlite3_db_config settings that wrapper
// libraries hide.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace sql {

// Carries SQLite's own message text; commands answer with it verbatim.
class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
  int code() const { return m_code; }

 private:
  int m_code;
};

class Db;

class Stmt {
 public:
  Stmt(Db& db, std::string_view sql);
  Stmt(Stmt&&) noexcept = default;
  Stmt& operator=(Stmt&&) noexcept = default;

  // Parameters are 1-based, like SQLite's.
  Stmt& bind(int index, std::int64_t value);
  Stmt& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Stmt& bind(int index, double value);
  Stmt& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  Stmt& bind(int index, std::string_view value);
  Stmt& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Stmt& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Stmt& bind_blob(int index, const void* data, std::size_t size);
  Stmt& bind_null(int index);
  template <class T>
  Stmt& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind_null(index);
  }

  // Steps once; true while a row is available.
  bool step();
  // Steps to completion (for statements without rows).
  void run();
  void reset();

  bool is_null(int column) const;
  std::int64_t int64(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  std::optional<std::string> opt_text(int column) const;
  std::optional<std::int64_t> opt_int64(int column) const;
  std::string blob(int column) const;

  sqlite3_stmt* handle() const { return m_stmt.get(); }

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* s) const noexcept;
  };
  Db* m_db;
  std::unique_ptr<sqlite3_stmt, Finalizer> m_stmt;
};

struct OpenOptions {
  bool read_only = false;
  bool create = true;
  // Bible files and other outside databases: no SQLite-side mutex (we lock ourselves),
  // defensive mode on, triggers and views off, untrusted schema.
  bool untrusted = false;
};

class Db {
 public:
  explicit Db(const std::string& path, OpenOptions options = {});
  Db(Db&&) noexcept = default;
  Db& operator=(Db&&) noexcept = default;

  void exec(std::string_view sql);          // one or more statements, no parameters
  bool try_exec(std::string_view sql) noexcept;
  Stmt prepare(std::string_view sql) { return Stmt(*this, sql); }

  // Runs a statement with bound parameters; answers the number of changed rows.
  template <class... A>
  int run(std::string_view sql, const A&... args) {
    Stmt s(*this, sql);
    int i = 0;
    (s.bind(++i, args), ...);
    s.run();
    return changes();
  }

  // First column of the first row; throws "Query returned no rows" when there is none.
  template <class... A>
  std::int64_t scalar_int(std::string_view sql, const A&... args) {
    Stmt s(*this, sql);
    int i = 0;
    (s.bind(++i, args), ...);
    if (!s.step()) throw SqliteError(0, "Query returned no rows");
    return s.int64(0);
  }
  template <class... A>
  std::string scalar_text(std::string_view sql, const A&... args) {
    Stmt s(*this, sql);
    int i = 0;
    (s.bind(++i, args), ...);
    if (!s.step()) throw SqliteError(0, "Query returned no rows");
    return s.text(0);
  }

  int changes() const;
  std::int64_t last_insert_rowid() const;
  int user_version() { return static_cast<int>(scalar_int("PRAGMA user_version")); }
  bool has_table(std::string_view name);
  bool has_column(std::string_view table, std::string_view column);
  const std::string& path() const { return m_path; }

  sqlite3* handle() const { return m_db.get(); }
  [[noreturn]] void fail(int code) const;

 private:
  struct Closer {
    void operator()(sqlite3* db) const noexcept;
  };
  std::string m_path;
  std::unique_ptr<sqlite3, Closer> m_db;
};

// BEGIN IMMEDIATE on construction (take the write lock now, not halfway through),
// ROLLBACK on destruction unless committed.
class [[nodiscard]] Transaction {
 public:
  explicit Transaction(Db& db, bool immediate = true);
  ~Transaction();
  void commit();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

 private:
  Db& m_db;
  bool m_done = false;
};

// The message SQLite uses for a lookup of a row that does not exist.
inline constexpr const char* kNoRows = "Query returned no rows";

}  // namespace sql
