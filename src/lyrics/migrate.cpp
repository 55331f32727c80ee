#include "lyrics/migrate.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lyrics/body.h"
#include "indic/indic.h"
#include "indic/latin_key.h"
#include "util/unicode.h"

namespace lyrics {
namespace {

constexpr const char* kSongsTable = R"sql(
CREATE TABLE songs_new (
  id INTEGER PRIMARY KEY,
  title TEXT NOT NULL,
  lang TEXT NOT NULL CHECK (length(lang) BETWEEN 2 AND 8),
  body TEXT NOT NULL,
  author TEXT,
  video_url TEXT,
  notes TEXT,
  key TEXT,
  updated_at TEXT
);
INSERT INTO songs_new (id, title, lang, body, author, video_url, notes, key, updated_at)
  SELECT id, title, lang, body, author, video_url, notes, key, updated_at FROM songs;
DROP TABLE songs;
ALTER TABLE songs_new RENAME TO songs;
CREATE INDEX IF NOT EXISTS songs_lang ON songs(lang);
)sql";

constexpr const char* kTriggers = R"sql(
DROP TRIGGER IF EXISTS songs_ai;
DROP TRIGGER IF EXISTS songs_ad;
DROP TRIGGER IF EXISTS songs_au;
CREATE TRIGGER songs_ai AFTER INSERT ON songs BEGIN
  INSERT INTO songs_fts (rowid, title, search_text, search_latin)
    VALUES (new.id, new.title, COALESCE(new.search_text, new.body), new.search_latin);
END;
CREATE TRIGGER songs_ad AFTER DELETE ON songs BEGIN
  INSERT INTO songs_fts (songs_fts, rowid, title, search_text, search_latin)
    VALUES ('delete', old.id, old.title, COALESCE(old.search_text, old.body), old.search_latin);
END;
CREATE TRIGGER songs_au AFTER UPDATE ON songs BEGIN
  INSERT INTO songs_fts (songs_fts, rowid, title, search_text, search_latin)
    VALUES ('delete', old.id, old.title, COALESCE(old.search_text, old.body), old.search_latin);
  INSERT INTO songs_fts (rowid, title, search_text, search_latin)
    VALUES (new.id, new.title, COALESCE(new.search_text, new.body), new.search_latin);
END;
)sql";

// Which derivation made the songs' search_latin, and how far a new one has got: `stamp`
// is indic::latin_derivation() of the text being stored, `next_id` the first song still to
// do, NULL when every song is done.
constexpr const char* kDerivedTable =
    "CREATE TABLE IF NOT EXISTS derived (name TEXT PRIMARY KEY, stamp TEXT NOT NULL, next_id INTEGER)";
constexpr const char* kSearchLatin = "search_latin";

// Version 0 files were written without normalisation; compose every title and body.
void normalise_text(sql::Db& db) {
  std::vector<std::pair<std::int64_t, std::pair<std::string, std::string>>> changed;
  auto q = db.prepare("SELECT id, title, body FROM songs");
  while (q.step()) {
    const std::string title = q.text(1), body = q.text(2);
    std::string t = unicode::nfc(title), b = unicode::nfc(body);
    if (t != title || b != body) changed.push_back({q.int64(0), {std::move(t), std::move(b)}});
  }
  auto up = db.prepare("UPDATE songs SET title = ?1, body = ?2 WHERE id = ?3");
  for (const auto& [id, tb] : changed) {
    up.bind(1, tb.first).bind(2, tb.second).bind(3, id);
    up.run();
    up.reset();
  }
}

void recompute_search_text(sql::Db& db) {
  std::vector<std::pair<std::int64_t, std::pair<std::string, std::optional<std::string>>>> rows;
  auto q = db.prepare("SELECT id, title, body FROM songs");
  while (q.step()) {
    const std::string body = q.text(2);
    rows.push_back({q.int64(0), {search_text(body), search_latin(q.text(1), body)}});
  }
  auto up = db.prepare("UPDATE songs SET search_text = ?1, search_latin = ?2 WHERE id = ?3");
  for (const auto& [id, texts] : rows) {
    up.bind(1, texts.first).bind(2, texts.second).bind(3, id);
    up.run();
    up.reset();
  }
  db.run("INSERT OR REPLACE INTO derived (name, stamp, next_id) VALUES (?1, ?2, NULL)", kSearchLatin,
         indic::latin_derivation());
}

// The prefix indexes answer a short last word ("the l", "holy sp") from one list instead of
// merging the lists of every word that starts with it.
std::string songs_fts_sql() {
  // The tokenize option is our own constant (no quotes inside), so it can stand in the text.
  return "CREATE VIRTUAL TABLE songs_fts USING fts5(title, search_text, search_latin, content='songs', "
         "content_rowid='id', prefix='1 2', tokenize=\"" + indic::indic_tokenize_option() + "\")";
}

// Indexes that let a search read only small rows: the hits' titles and languages through a
// covering index instead of the large song rows, and a language's songs in title order for
// the blank query. They are added to files of every version this program writes; older
// programs open such files as before.
constexpr const char* kSearchIndexes = R"sql(
CREATE INDEX IF NOT EXISTS songs_hits ON songs(id, lang, title);
CREATE INDEX IF NOT EXISTS songs_lang_title ON songs(lang, title);
CREATE INDEX IF NOT EXISTS songs_title ON songs(title);
DROP INDEX IF EXISTS songs_lang;
)sql";

// Added to files in place, without a new version number. The search statements name
// songs_hits, so every file gets it, a newer program's too (an index changes nothing it
// stores). Files of our version also get the keyed Latin column and its derivation stamp
// (the column starts empty: refresh_search_latin fills it after start-up, so opening a large
// library stays quick), and the full-text table is rebuilt when its definition changed.
void ensure_search_schema(sql::Db& db, bool ours) {
  sql::Transaction tx(db);
  db.exec(kSearchIndexes);
  if (!ours) return tx.commit();
  db.exec(kDerivedTable);
  if (!db.has_column("songs", kSearchLatin)) db.exec("ALTER TABLE songs ADD COLUMN search_latin TEXT");
  std::optional<std::string> fts_sql;
  {
    auto q = db.prepare("SELECT sql FROM sqlite_master WHERE name = 'songs_fts'");
    if (q.step()) fts_sql = q.text(0);
  }
  // Rebuilt when its definition changed (once per change; a 5,000-song library takes about a second).
  // (The index reads search_text, which every version 3 file this program wrote has.)
  if (fts_sql && *fts_sql != songs_fts_sql() && db.has_column("songs", "search_text")) create_songs_fts(db);
  tx.commit();
}

// Version 4: the song's licence number and copyright line, and the record of which songs
// were shown on the screens, for the licence holder's report. A use keeps the title and
// number the song had then, so a song edited or deleted later still reports as it was
// shown; event_id is 0 for a song put live from the Songs tab. The unique key is what makes
// a song count once per event and day however often it goes live.
constexpr const char* kRightsStep = R"sql(
ALTER TABLE songs ADD COLUMN ccli TEXT;
ALTER TABLE songs ADD COLUMN copyright TEXT;
CREATE TABLE song_usage (
  id INTEGER PRIMARY KEY,
  song_id INTEGER NOT NULL,
  title TEXT NOT NULL,
  ccli TEXT,
  event_id INTEGER NOT NULL DEFAULT 0,
  day TEXT NOT NULL,
  used_at TEXT NOT NULL,
  UNIQUE (song_id, event_id, day)
);
CREATE INDEX song_usage_day ON song_usage(day);
)sql";

void upgrade_to_search_schema(sql::Db& db, int v);

}  // namespace

void create_songs_fts(sql::Db& db) {
  db.exec("DROP TABLE IF EXISTS songs_fts;");
  db.exec(songs_fts_sql() + ";");
  db.exec("INSERT INTO songs_fts (songs_fts) VALUES ('rebuild');");
  db.exec(kTriggers);
}

void create_first_songs_layout(sql::Db& db) {
  db.exec(
      "CREATE TABLE songs (id INTEGER PRIMARY KEY, title TEXT NOT NULL, lang TEXT NOT NULL, body TEXT NOT NULL,"
      " author TEXT, video_url TEXT, notes TEXT, key TEXT, updated_at TEXT);"
      "CREATE TABLE book_numbers (song_id INTEGER NOT NULL REFERENCES songs(id), book TEXT NOT NULL,"
      " number TEXT NOT NULL);");
}

void migrate_songs(sql::Db& db, const std::function<void()>& before_upgrade) {
  const int v = db.user_version();
  if (v < kSongsVersion && before_upgrade && db.has_table("songs")) before_upgrade();
  db.exec("CREATE INDEX IF NOT EXISTS book_numbers_song ON book_numbers(song_id)");
  if (v >= kSongsVersion) return ensure_search_schema(db, v == kSongsVersion);
  if (v < 3) upgrade_to_search_schema(db, v);
  else ensure_search_schema(db, true);  // a version 3 file as this program leaves them
  // Each step commits together with its version number, so a start killed part-way finds
  // the file at the step before and takes it again.
  {
    sql::Transaction tx(db);
    db.exec(kRightsStep);
    db.exec("PRAGMA user_version = 4");
    tx.commit();
  }
}

namespace {

void upgrade_to_search_schema(sql::Db& db, int v) {
  db.exec("PRAGMA foreign_keys = OFF");
  {
    sql::Transaction tx(db);
    if (v == 0) normalise_text(db);
    db.exec("DROP TRIGGER IF EXISTS songs_ai; DROP TRIGGER IF EXISTS songs_ad; DROP TRIGGER IF EXISTS songs_au;"
            "DROP TABLE IF EXISTS songs_fts;");
    if (v <= 1) db.exec(kSongsTable);
    if (!db.has_column("songs", "search_text")) db.exec("ALTER TABLE songs ADD COLUMN search_text TEXT");
    if (!db.has_column("songs", kSearchLatin)) db.exec("ALTER TABLE songs ADD COLUMN search_latin TEXT");
    db.exec(kDerivedTable);
    recompute_search_text(db);
    create_songs_fts(db);
    db.exec(kSearchIndexes);
    db.exec("PRAGMA user_version = 3");
    tx.commit();
  }
  db.exec("PRAGMA foreign_keys = ON");
}

}  // namespace

std::optional<SearchLatinBatch> read_search_latin_batch(sql::Db& db, std::int64_t batch) {
  const std::string current = indic::latin_derivation();
  std::optional<std::string> stamp;
  std::optional<std::int64_t> next_id;
  {
    auto q = db.prepare("SELECT stamp, next_id FROM derived WHERE name = ?1");
    q.bind(1, std::string(kSearchLatin));
    if (q.step()) {
      stamp = q.text(0);
      if (!q.is_null(1)) next_id = q.int64(1);
    }
  }
  if (stamp == current && !next_id) return std::nullopt;

  SearchLatinBatch out;
  out.stamp = current;
  auto q = db.prepare("SELECT id, title, body, search_latin FROM songs WHERE id >= ?1 ORDER BY id LIMIT ?2");
  q.bind(1, stamp == current ? *next_id : 0).bind(2, batch);
  while (q.step()) out.songs.push_back({q.int64(0), q.text(1), q.text(2), q.opt_text(3), std::nullopt});
  out.last = static_cast<std::int64_t>(out.songs.size()) < batch;
  out.next_id = out.songs.empty() ? 0 : out.songs.back().id + 1;
  return out;
}

void derive_search_latin(SearchLatinBatch& batch) {
  for (auto& song : batch.songs) song.derived = search_latin(song.title, song.body);
}

void store_search_latin(sql::Db& db, const SearchLatinBatch& batch) {
  sql::Transaction tx(db);
  // Only rows whose text changes: rewriting one would only churn the index. A song edited
  // since the batch was read already has its new text from update_song.
  auto up = db.prepare("UPDATE songs SET search_latin = ?1 WHERE id = ?2 AND title = ?3 AND body = ?4");
  for (const auto& song : batch.songs) {
    if (song.derived == song.stored) continue;
    up.bind(1, song.derived).bind(2, song.id).bind(3, song.title).bind(4, song.body);
    up.run();
    up.reset();
  }
  if (batch.last)
    db.run("INSERT OR REPLACE INTO derived (name, stamp, next_id) VALUES (?1, ?2, NULL)", kSearchLatin, batch.stamp);
  else
    db.run("INSERT OR REPLACE INTO derived (name, stamp, next_id) VALUES (?1, ?2, ?3)", kSearchLatin, batch.stamp,
           batch.next_id);
  tx.commit();
}

bool refresh_search_latin(sql::Db& db, std::int64_t batch) {
  auto b = read_search_latin_batch(db, batch);
  if (!b) return true;
  derive_search_latin(*b);
  store_search_latin(db, *b);
  return b->last;
}

}  // namespace lyrics
