// The per-version full-text search index: `<search>/<id>.fts`, rebuilt whenever the
// stamp of its Bible (format, revision, verse count) differs from the one stored in it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <charconv>
#include <string_view>
#include <system_error>

#include "bible_store/store.h"
#include "indic/indic.h"
#include "indic/latin_key.h"
#include "indic/translit.h"
#include "util/unicode.h"

namespace bible_store {

std::int64_t verse_number(std::string_view verseid) {
  const auto dot = verseid.rfind('.');
  std::string_view part = dot == std::string_view::npos ? verseid : verseid.substr(dot + 1);
  if (!part.empty() && part.front() == '+') {
    part.remove_prefix(1);
    if (!part.empty() && (part.front() == '-' || part.front() == '+')) return 0;  // "+-3" is no number
  }
  if (part.empty()) return 0;
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
  if (ec != std::errc() || end != part.data() + part.size()) return 0;
  return n;
}

std::string index_text(std::string_view versetext) {
  std::string no_pilcrow;
  no_pilcrow.reserve(versetext.size());
  for (std::size_t i = 0; i < versetext.size(); ++i) {
    if (versetext.compare(i, 2, "\xC2\xB6") == 0) {  // U+00B6 PILCROW SIGN
      ++i;
      continue;
    }
    no_pilcrow += versetext[i];
  }
  std::string joined;
  joined.reserve(no_pilcrow.size());
  for (const auto& word : unicode::split_whitespace(no_pilcrow)) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  return unicode::nfc(joined);
}

std::optional<std::string> index_latin(std::string_view text) {
  const std::string_view code = translit::script_code(text);
  if (code.empty()) return std::nullopt;
  return indic::latin_key(translit::transliterate(text, code));
}

std::string BibleStore::index_stamp(sql::Db& bible) {
  auto rev = bible.prepare("SELECT revision FROM meta LIMIT 1");
  if (!rev.step()) throw sql::SqliteError(0, sql::kNoRows);
  const std::int64_t revision = rev.is_null(0) ? 0 : rev.int64(0);
  const std::int64_t count = bible.scalar_int("SELECT count(*) FROM verses");
  // The derivation of the keyed Latin text is part of the stamp: when the key or a
  // transliteration scheme changes, every index is built again on its next use.
  return "v4:r" + std::to_string(revision) + ":n" + std::to_string(count) + ":" + indic::latin_derivation();
}

namespace {

sql::Db open_index(const fs::path& path) {
  return sql::Db(path.string(), sql::OpenOptions{.read_only = true, .create = false, .untrusted = false});
}

bool index_is_current(const fs::path& path, const std::string& stamp) {
  try {
    sql::Db index = open_index(path);
    auto q = index.prepare("SELECT value FROM info WHERE key='stamp'");
    return q.step() && !q.is_null(0) && q.text(0) == stamp;
  } catch (const sql::SqliteError&) {
    return false;  // missing or unreadable: build it again
  }
}

fs::path with_suffix(fs::path p, std::string_view suffix) {
  p += std::string(suffix);
  return p;
}

// What a build of an index leaves beside it until it finishes: the file being written and
// its rollback journal.
constexpr std::array<std::string_view, 2> kUnfinished = {".tmp", ".tmp-journal"};

void remove_unfinished(const fs::path& target) noexcept {
  std::error_code ignored;
  for (const auto suffix : kUnfinished) fs::remove(with_suffix(target, suffix), ignored);
}

// Every verse's length in words, all columns together (what the ranking divides by), as
// one blob of little-endian 32-bit counts by rowid - 1: the ranking reads it once per
// search instead of looking each matching verse's length up in the index.
void write_lengths(sql::Db& index) {
  std::string blob;
  auto q = index.prepare("SELECT id, sz FROM v_docsize ORDER BY id");
  while (q.step()) {
    const std::int64_t id = q.int64(0);
    if (id < 1 || id > kMaxVersesPerBible) continue;
    const std::string sz = q.blob(1);
    // The column sizes as SQLite varints: 7 bits a byte, high bit set on all but the last.
    std::uint64_t total = 0, value = 0;
    for (const char byte : sz) {
      const auto b = static_cast<unsigned char>(byte);
      value = (value << 7) | (b & 0x7f);
      if (!(b & 0x80)) {
        total += value;
        value = 0;
      }
    }
    const auto tokens = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, UINT32_MAX));
    blob.resize(static_cast<std::size_t>(id) * 4, '\0');
    for (int i = 0; i < 4; ++i) blob[static_cast<std::size_t>(id - 1) * 4 + i] = static_cast<char>(tokens >> (8 * i));
  }
  index.exec("CREATE TABLE lengths (tokens BLOB NOT NULL)");
  auto insert = index.prepare("INSERT INTO lengths (tokens) VALUES (?1)");
  insert.bind_blob(1, blob.data(), blob.size());
  insert.run();
}

void write_index(sql::Db& bible, const fs::path& tmp, const std::string& stamp) {
  sql::Db index(tmp.string());
  // The file being built is thrown away after any failure, so its journal need never
  // reach the disk, where a killed build would leave it behind.
  index.exec("PRAGMA journal_mode=MEMORY");
  index.exec(
      "CREATE TABLE info (key TEXT PRIMARY KEY, value TEXT); "
      "CREATE VIRTUAL TABLE v USING fts5(text, latin, book UNINDEXED, chapter UNINDEXED, verse UNINDEXED, "
      "tokenize=\"porter unicode61 tokenchars '" +
      indic::indic_tokenchars() +
      "'\", "
      // The last word of a query is a prefix; a short one ("the", "an") would otherwise
      // merge the lists of every word it begins at each search.
      "prefix='1 2 3');");
  sql::Transaction tx(index);
  auto read = bible.prepare(
      "SELECT book, chapter, verseid, COALESCE(versetexts, '') FROM verses ORDER BY canon_order");
  auto insert = index.prepare("INSERT INTO v (text, latin, book, chapter, verse) VALUES (?1, ?2, ?3, ?4, ?5)");
  std::int64_t keyed = 0;
  std::int64_t count = 0;
  while (read.step()) {
    ++count;
    const std::string text = index_text(read.text(3));
    const std::optional<std::string> latin = index_latin(text);
    if (latin) ++keyed;
    insert.bind(1, text).bind(2, latin).bind(3, read.text(0)).bind(4, read.int64(1)).bind(5, verse_number(read.text(2)));
    insert.run();
    insert.reset();
  }
  write_lengths(index);
  index.run("INSERT INTO info VALUES ('stamp', ?1)", stamp);
  // How many verses have keyed Latin text: none in a Bible in Latin letters, whose
  // searches then leave the empty column alone.
  index.run("INSERT INTO info VALUES ('latin', ?1)", std::to_string(keyed));
  // The search reads how many verses the index holds to tell a word that carries no
  // weight (found in more than half of them) without counting.
  index.run("INSERT INTO info VALUES ('verses', ?1)", std::to_string(count));
  tx.commit();
}

void rebuild_index(sql::Db& bible, const fs::path& search_dir, const fs::path& target, const std::string& stamp) {
  std::error_code ec;
  fs::create_directories(search_dir, ec);
  if (ec) throw files::IoError(files::os_message(ec));
  const fs::path tmp = with_suffix(target, ".tmp");
  remove_unfinished(target);  // a journal left beside a new file would be rolled back into it
  try {
    write_index(bible, tmp, stamp);  // the index connection is closed when this returns
    fs::rename(tmp, target, ec);
    if (ec) throw files::IoError(files::os_message(ec));
  } catch (...) {
    remove_unfinished(target);
    throw;
  }
}

}  // namespace

sql::Db BibleStore::open_search_index(const std::string& id) {
  ConnectionPtr conn = connection(id);
  const fs::path target = m_search_dir / (id + ".fts");
  {
    // Search lock first, then the version's connection lock: never the other way round.
    std::lock_guard search(m_search_mutex);
    conn->with([&](sql::Db& bible) {
      const std::string stamp = index_stamp(bible);
      if (!index_is_current(target, stamp)) rebuild_index(bible, m_search_dir, target, stamp);
    });
  }
  // The caller's own connection; the file is only ever replaced by a rename, so a
  // rebuild by a later search cannot disturb it.
  return open_index(target);
}

void BibleStore::remove_search_index(const std::string& id) {
  std::lock_guard search(m_search_mutex);
  const fs::path target = m_search_dir / (id + ".fts");
  std::error_code ignored;
  fs::remove(target, ignored);
  remove_unfinished(target);
}

}  // namespace bible_store
