#pragma once
// Shared test helpers: temporary folders, small Bible files made on the spot, and the
// local HTTPS server with a throw-away certificate made once per test program.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../temp_dir.h"
#include "bible_store/store.h"
#include "https_server.h"
#include "util/sqlite.h"

// Test Bibles are written as designated initializers naming only what differs from the
// defaults; GCC 12 warns about every member left out, which is the whole point here.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace bible_store {
// Readable records in test failures.
inline void PrintTo(const BibleVersion& v, std::ostream* os) { *os << ordered_json(v).dump(); }
}  // namespace bible_store

namespace fixtures {

namespace fs = std::filesystem;

using cw_test::TempDir;

struct Verse {
  std::string book;
  std::int64_t chapter;
  std::string verseid;
  std::optional<std::string> text;
};

struct BibleShape {
  std::optional<std::string> title = "Test Bible";
  std::optional<std::string> abbreviation;  // null by default
  std::optional<std::string> language = "English";
  std::optional<std::int64_t> revision;     // null by default
  std::vector<Verse> verses = {{"GEN", 1, "GEN.1.1", "In the beginning"}, {"JHN", 3, "JHN.3.16", "For God so loved"}};
  bool with_books = true;
  bool with_meta = true;
  bool with_canon_order = true;
  std::size_t padding_bytes = 0;  // filler verses (GEN 2) of about this many bytes, to make big files
};

inline void make_bible(const fs::path& path, const BibleShape& shape) {
  fs::remove(path);
  sql::Db db(path.string());
  if (shape.with_meta) {
    db.exec("CREATE TABLE meta (title TEXT, abbreviation TEXT, language TEXT, revision INTEGER)");
    db.run("INSERT INTO meta VALUES (?1, ?2, ?3, ?4)", shape.title, shape.abbreviation, shape.language, shape.revision);
  }
  if (shape.with_books) {
    db.exec("CREATE TABLE books (book_id INTEGER, usfm TEXT, short_name TEXT, long_name TEXT, chapters INTEGER)");
    db.run("INSERT INTO books VALUES (1, 'GEN', 'Genesis', 'The Book of Genesis', 50)");
    db.run("INSERT INTO books VALUES (43, 'JHN', 'John', 'The Gospel of John', 21)");
  }
  db.exec(shape.with_canon_order
              ? "CREATE TABLE verses (book TEXT, chapter INTEGER, verseid TEXT, versetexts TEXT, canon_order INTEGER)"
              : "CREATE TABLE verses (book TEXT, chapter INTEGER, verseid TEXT, versetexts TEXT)");
  std::int64_t order = 0;
  for (const auto& v : shape.verses) {
    if (shape.with_canon_order)
      db.run("INSERT INTO verses VALUES (?1, ?2, ?3, ?4, ?5)", v.book, v.chapter, v.verseid, v.text, ++order);
    else
      db.run("INSERT INTO verses VALUES (?1, ?2, ?3, ?4)", v.book, v.chapter, v.verseid, v.text);
  }
  // Random hex text, which no page can hold in less room; each verse well below the cap.
  constexpr std::size_t kFillerBytes = 60000;
  for (std::size_t done = 0, n = 1; done < shape.padding_bytes; done += kFillerBytes, ++n) {
    const auto half = static_cast<std::int64_t>(std::min(kFillerBytes, shape.padding_bytes - done) / 2 + 1);
    const std::string verseid = "GEN.2." + std::to_string(n);
    if (shape.with_canon_order)
      db.run("INSERT INTO verses VALUES ('GEN', 2, ?1, hex(randomblob(?2)), ?3)", verseid, half, ++order);
    else
      db.run("INSERT INTO verses VALUES ('GEN', 2, ?1, hex(randomblob(?2)))", verseid, half);
  }
}

inline std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string bible_bytes(const BibleShape& shape) {
  TempDir dir;
  make_bible(dir / "b.sqlite", shape);
  return read_bytes(dir / "b.sqlite");
}

// One certificate for the whole test program (openssl takes a moment).
inline const testsrv::Certificate& certificate() {
  static TempDir dir;
  static const testsrv::Certificate cert = testsrv::make_certificate(dir.path());
  return cert;
}

// A port nothing listens on (a server that was there and is gone).
inline int closed_port() {
  testsrv::HttpsServer s(certificate());
  return s.port();
}

}  // namespace fixtures
