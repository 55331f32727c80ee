#pragma once
// Shared helpers for the start-up and command tests: temporary folders and old-version
// database files made from the SQL scripts in tests/fixtures/db.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../db_fixtures.h"
#include "../temp_dir.h"
#include "util/sqlite.h"

namespace testing_support {

namespace fs = std::filesystem;

using cw_test::TempDir;
using cw_test::fixture_sql;

// Creates (or fills) a database file from a fixture script.
inline void make_db(const fs::path& path, const std::string& fixture) {
  sql::Db db(path.string());
  db.exec(fixture_sql(fixture));
}

// A resource folder with a seed library (the version-0 fixture) and an empty
// cross-reference database.
inline void make_resource_dir(const fs::path& dir, const std::string& songs_fixture = "songs_v0.sql") {
  fs::create_directories(dir);
  make_db(dir / "songs.db", songs_fixture);
  sql::Db x((dir / "crossrefs.sqlite").string());
  x.exec("CREATE TABLE cross_references (from_reference TEXT, to_reference TEXT, votes INTEGER)");
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
}

}  // namespace testing_support
