/*
 * Turns a BibleText into a new SQLite file. The tables are created first; then one transaction
 * takes the single meta row and, book by book, a books row followed by that book's verses, through
 * two prepared statements reset after each run. Book ids and canon_order are running counters, so
 * they follow the order in which books() hands out the books.
 */
#include "bible_import/bible_file.h"

#include <algorithm>
#include <system_error>

#include "bible_import/book_table.h"
#include "util/sqlite.h"

namespace bible_import {
namespace {

constexpr const char* kSchema = R"(
CREATE TABLE meta (title TEXT NOT NULL, abbreviation TEXT, language TEXT NOT NULL,
                   revision INTEGER, source TEXT, license TEXT);
CREATE TABLE books (book_id INTEGER PRIMARY KEY, usfm TEXT NOT NULL UNIQUE,
                    short_name TEXT NOT NULL, long_name TEXT NOT NULL, chapters INTEGER NOT NULL);
CREATE TABLE verses (canon_order INTEGER PRIMARY KEY, book TEXT NOT NULL, chapter INTEGER NOT NULL,
                     verseid TEXT NOT NULL UNIQUE, versetexts TEXT);
CREATE INDEX verses_by_chapter ON verses (book, chapter);
)";

}  // namespace

void write_bible_file(const std::filesystem::path& path, const BibleText& bible, const BibleMeta& meta) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);  // a leftover of an earlier attempt is not reused
  sql::Db db(path.string());
  // The rollback journal stays in memory: a "-journal" file beside the .part file would
  // outlive a crash, and the .part file itself is thrown away after any failure anyway.
  db.exec("PRAGMA journal_mode=MEMORY");
  // Plain CREATE TABLE fails on a table that exists, so this step needs the old file gone.
  db.exec(kSchema);
  sql::Transaction tx(db);
  db.run("INSERT INTO meta (title, abbreviation, language, revision) VALUES (?1, ?2, ?3, 1)", meta.title,
         meta.abbreviation, meta.language);
  auto book_row = db.prepare("INSERT INTO books VALUES (?1, ?2, ?3, ?4, ?5)");
  auto verse_row = db.prepare("INSERT INTO verses VALUES (?1, ?2, ?3, ?4, ?5)");
  std::int64_t book_id = 0, order = 0;
  for (const BookText* b : bible.books()) {
    // BibleText keeps books only under codes that find_book gave it, so info has a value here.
    const auto info = find_book(b->usfm);
    std::string short_name = b->short_name, long_name = b->long_name;
    if (short_name.empty()) {
      short_name = std::string(info->english_short);
      if (long_name.empty()) long_name = std::string(info->english_long);
    } else if (long_name.empty()) {
      // A short name given alone also serves as the long one, so no English is mixed in.
      long_name = short_name;
    }
    // The highest chapter number, not a count: a book with only chapters 1 and 3 gets 3.
    int chapters = 0;
    for (const Verse& v : b->verses) chapters = std::max(chapters, v.chapter);
    book_row.bind(1, ++book_id).bind(2, b->usfm).bind(3, short_name).bind(4, long_name).bind(5, chapters);
    book_row.run();
    book_row.reset();
    for (const Verse& v : b->verses) {
      // For example "JHN.3.16". The UNIQUE column holds because BibleText joins repeated verses.
      const std::string id = b->usfm + "." + std::to_string(v.chapter) + "." + std::to_string(v.verse);
      verse_row.bind(1, ++order).bind(2, b->usfm).bind(3, v.chapter).bind(4, id).bind(5, v.text);
      verse_row.run();
      verse_row.reset();
    }
  }
  tx.commit();
}

}  // namespace bible_import
