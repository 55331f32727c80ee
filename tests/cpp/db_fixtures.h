#pragma once
// Old-version database files for the C++ tests, made from the SQL scripts in
// tests/fixtures/db, and a look at what a migrated table holds.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/sqlite.h"

namespace cw_test {

inline std::string fixture_sql(const std::string& name) {
  std::ifstream in(std::filesystem::path(CANDLEWICK_SOURCE_DIR) / "tests" / "fixtures" / "db" / name);
  if (!in) throw std::runtime_error("missing fixture " + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The table's column names in column order.
inline std::vector<std::string> table_columns(sql::Db& db, const std::string& table) {
  std::vector<std::string> out;
  auto q = db.prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
  q.bind(1, table);
  while (q.step()) out.push_back(q.text(0));
  return out;
}

}  // namespace cw_test
