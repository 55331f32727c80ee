#pragma once
// The properties the reference fuzz target checks, shared with the regression test that
// runs every kept input (tests/fixtures/bible/regressions/reference/) through them. The
// references are read against a small Bible made once in a temporary folder (two books, one
// of them with a Malayalam name). A reference the parser answers names one of the Bible's
// books and a chapter that book has. A broken property aborts.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "bible/books.h"
#include "bible_store/store.h"
#include "util/sqlite.h"

namespace fuzz_checks {

struct ReferenceBible {
  std::filesystem::path dir;
  std::unique_ptr<bible_store::BibleStore> store;

  ReferenceBible() {
    dir = std::filesystem::temp_directory_path() / ("cw-fuzz-ref-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "bibles");
    {
      sql::Db db((dir / "bibles" / "tb.sqlite").string());
      db.exec("DROP TABLE IF EXISTS meta; DROP TABLE IF EXISTS books; DROP TABLE IF EXISTS verses;"
              "CREATE TABLE meta (title TEXT, abbreviation TEXT, language TEXT, revision INTEGER);"
              "INSERT INTO meta VALUES ('Test Bible', 'TB', 'English', 1);"
              "CREATE TABLE books (book_id INTEGER, usfm TEXT, short_name TEXT, long_name TEXT, chapters INTEGER);"
              "INSERT INTO books VALUES (1, 'GEN', 'Genesis', 'The Book of Genesis', 50),"
              "(19, 'PSA', 'Psalms', 'The Book of Psalms', 150), (43, 'JHN', 'John', 'The Gospel of John', 21),"
              "(62, '1JN', '1 John', 'The First Letter of John', 5);"
              "CREATE TABLE verses (book TEXT, chapter INTEGER, verseid TEXT, versetexts TEXT, canon_order INTEGER);"
              "INSERT INTO verses VALUES ('JHN', 3, 'JHN.3.16', 'For God so loved', 1);");
    }
    store = bible_store::BibleStore::open(dir / "resource", dir / "bibles", dir / "search");
  }
  ~ReferenceBible() {
    store.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

inline ReferenceBible& reference_bible() {
  static ReferenceBible bible;
  return bible;
}

inline void check_reference(std::string_view input) {
  auto& store = *reference_bible().store;
  const auto ref = bible::parse_reference(store, "tb", std::string(input));
  if (!ref) return;
  std::int64_t chapters = 0;
  for (const auto& [usfm, n] : {std::pair{"GEN", 50}, {"PSA", 150}, {"JHN", 21}, {"1JN", 5}})
    if (ref->book == usfm) chapters = n;
  if (chapters == 0) std::abort();
  if (ref->chapter < 1 || ref->chapter > chapters) std::abort();
  (void)ordered_json(*ref).dump();
}

}  // namespace fuzz_checks
