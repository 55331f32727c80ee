#include "bible_store/verify.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "bible_store/limits.h"
#include "bible_store/remote.h"
#include "bible_store/store.h"
#include "core/errors.h"
#include "util/unicode.h"

namespace bible_store {

namespace {

using core::CommandError;

// Why a file was refused; carried up to verify_bible_file, which names the file.
struct Refusal {
  std::string reason;
};

// A name or verse id out of the file, fit to quote in a message: valid UTF-8, no control
// characters, and short (the file may hold anything up to kMaxBibleValueBytes there).
std::string shown(std::string_view text) {
  constexpr std::size_t kShownChars = 40;
  std::string clean = unicode::sanitize_utf8(text);
  for (char& c : clean)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  if (unicode::length(clean) <= kShownChars) return clean;
  return unicode::prefix(clean, kShownChars) + "\u2026";
}

bool same_name(std::string_view a, std::string_view b) {
  // SQLite's own rule for names: ASCII letters without regard to case.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

struct TableShape {
  std::string_view name;
  std::vector<std::string_view> required;  // the columns the program reads
  std::vector<std::string_view> optional;  // written by the importer, never read
};

const std::vector<TableShape>& expected_tables() {
  static const std::vector<TableShape> kTables = {
      {"meta", {"title", "abbreviation", "language", "revision"}, {"source", "license"}},
      {"books", {"book_id", "usfm", "short_name", "long_name", "chapters"}, {}},
      {"verses", {"canon_order", "book", "chapter", "verseid", "versetexts"}, {}},
  };
  return kTables;
}

const TableShape* find_table(std::string_view name) {
  for (const auto& t : expected_tables())
    if (same_name(t.name, name)) return &t;
  return nullptr;
}

void check_columns(sql::Db& db, const TableShape& table) {
  std::vector<bool> seen(table.required.size(), false);
  auto q = db.prepare("SELECT name, hidden FROM pragma_table_xinfo(?1)");
  q.bind(1, table.name);
  while (q.step()) {
    const std::string column = q.text(0);
    // A generated column is computed on every read, from whatever expression the file
    // chose, so even a small file could make each row as large as it likes.
    if (q.int64(1) != 0)
      throw Refusal{"column " + shown(column) + " of table " + std::string(table.name) +
                    " is generated or hidden, which a Bible file's columns never are"};
    const auto req = std::find_if(table.required.begin(), table.required.end(),
                                  [&](std::string_view c) { return same_name(c, column); });
    if (req != table.required.end()) {
      seen[static_cast<std::size_t>(req - table.required.begin())] = true;
      continue;
    }
    if (std::none_of(table.optional.begin(), table.optional.end(), [&](std::string_view c) { return same_name(c, column); }))
      throw Refusal{"table " + std::string(table.name) + " has a column " + shown(column) +
                    ", which a Bible file does not have"};
  }
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (!seen[i]) throw Refusal{"table " + std::string(table.name) + " has no column " + std::string(table.required[i])};
}

// An index only speeds up reads; one over an expression or part of a table would make
// SQLite evaluate the file's own SQL.
void check_index(sql::Db& db, const std::string& table, const std::string& index) {
  auto list = db.prepare("SELECT partial FROM pragma_index_list(?1) WHERE name = ?2");
  list.bind(1, table).bind(2, index);
  bool plain = list.step() && list.int64(0) == 0;
  auto columns = db.prepare("SELECT cid FROM pragma_index_xinfo(?1) WHERE key = 1");
  columns.bind(1, index);
  while (plain && columns.step())
    if (columns.int64(0) < 0) plain = false;
  if (!plain) throw Refusal{"index " + shown(index) + " is not an index of plain columns"};
}

// The layout: exactly the expected tables with their columns, and plain indexes of them.
// Answers false for a file with no tables at all, which is no Bible of any kind.
bool check_schema(sql::Db& db) {
  std::vector<bool> seen(expected_tables().size(), false);
  bool any = false;
  auto q = db.prepare("SELECT type, name, tbl_name, COALESCE(sql, '') FROM sqlite_master");
  while (q.step()) {
    any = true;
    const std::string type = q.text(0), name = q.text(1), table = q.text(2), sql = q.text(3);
    if (type == "table") {
      const TableShape* shape = find_table(name);
      if (!shape) throw Refusal{"it has a table " + shown(name) + ", which a Bible file does not have"};
      // SQLite keeps the statement that made a table with its first words in capitals.
      if (!sql.starts_with("CREATE TABLE")) throw Refusal{"its table " + std::string(shape->name) + " is not an ordinary table"};
      seen[static_cast<std::size_t>(shape - expected_tables().data())] = true;
    } else if (type == "index") {
      if (!find_table(table)) throw Refusal{"it has an index " + shown(name) + " of a table a Bible file does not have"};
      check_index(db, table, name);
    } else {
      throw Refusal{"it has a " + shown(type) + " " + shown(name) + ", which a Bible file does not have"};
    }
  }
  if (!any) return false;
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (!seen[i]) throw Refusal{"it has no table " + std::string(expected_tables()[i].name)};
  for (const auto& t : expected_tables()) check_columns(db, t);
  return true;
}

std::string kb(std::size_t bytes) { return std::to_string(bytes / 1024) + " KB"; }

void check_caps(sql::Db& db) {
  const std::int64_t count = db.scalar_int("SELECT count(*) FROM verses");
  if (count == 0) throw Refusal{"it has no verses"};
  if (count > kMaxVersesPerBible)
    throw Refusal{"it has " + std::to_string(count) + " verses, more than the " + std::to_string(kMaxVersesPerBible) +
                  " a Bible can have"};

  auto verses = db.prepare("SELECT verseid, chapter, length(CAST(versetexts AS BLOB)) FROM verses");
  while (verses.step()) {
    const std::string verseid = verses.is_null(0) ? std::string() : verses.text(0);
    const bool whole = sqlite3_column_type(verses.handle(), 1) == SQLITE_INTEGER;
    const std::int64_t chapter = whole ? verses.int64(1) : 0;
    if (chapter < 1 || chapter > kMaxChapterNumber)
      throw Refusal{"verse " + shown(verseid) + " is not in a chapter numbered 1 to " + std::to_string(kMaxChapterNumber)};
    const std::int64_t verse = verse_number(verseid);
    if (verse < 1 || verse > kMaxVerseNumber)
      throw Refusal{"verse " + shown(verseid) + " has no verse number from 1 to " + std::to_string(kMaxVerseNumber)};
    if (!verses.is_null(2) && verses.int64(2) > static_cast<std::int64_t>(kMaxVerseBytes))
      throw Refusal{"verse " + shown(verseid) + " is longer than " + kb(kMaxVerseBytes)};
  }

  auto crowded = db.prepare(
      "SELECT book, chapter, count(*) FROM verses GROUP BY book, chapter HAVING count(*) > ?1 LIMIT 1");
  crowded.bind(1, kMaxVersesPerChapter);
  if (crowded.step())
    throw Refusal{"chapter " + shown(crowded.is_null(0) ? std::string() : crowded.text(0)) + " " +
                  std::to_string(crowded.int64(1)) + " has " + std::to_string(crowded.int64(2)) +
                  " verses, more than the " + std::to_string(kMaxVersesPerChapter) + " a chapter can have"};
}

}  // namespace

void verify_bible_file(const fs::path& file, const std::string& id, const std::string& what) {
  const std::string refused = what + " is not a valid Bible";
  try {
    if (has_side_file_header(file)) throw Refusal{"it is in write-ahead log mode, which a Bible file cannot use"};
    sql::Db db = open_untrusted(file);
    if (!check_schema(db)) throw CommandError(refused + ".");
    try {
      read_meta(db, id, true);
    } catch (const sql::SqliteError& e) {
      if (e.code() != 0) throw;
      throw Refusal{"its table meta has no row with a title and a language"};
    }
    auto check = db.prepare("PRAGMA quick_check(1)");
    if (!(check.step() && !check.is_null(0) && check.text(0) == "ok" && !check.step()))
      throw CommandError(refused + ".");
    check_caps(db);
  } catch (const Refusal& r) {
    throw CommandError(refused + ": " + r.reason + ".");
  } catch (const sql::SqliteError& e) {
    if (e.code() == SQLITE_TOOBIG)
      throw CommandError(refused + ": it holds a value longer than " + kb(kMaxBibleValueBytes) +
                         ", more than any part of a Bible needs.");
    throw CommandError(refused + ".");
  }
}

bool is_valid_bible_file(const fs::path& file, const std::string& id) {
  try {
    verify_bible_file(file, id, "The file");
    return true;
  } catch (const CommandError&) {
    return false;
  }
}

}  // namespace bible_store
