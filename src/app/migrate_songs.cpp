#include "app/migrate.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lyrics/body.h"
#include "util/indic.h"
#include "util/unicode.h"

namespace app {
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
  INSERT INTO songs_fts (rowid, title, search_text)
    VALUES (new.id, new.title, COALESCE(new.search_text, new.body));
END;
CREATE TRIGGER songs_ad AFTER DELETE ON songs BEGIN
  INSERT INTO songs_fts (songs_fts, rowid, title, search_text)
    VALUES ('delete', old.id, old.title, COALESCE(old.search_text, old.body));
END;
CREATE TRIGGER songs_au AFTER UPDATE ON songs BEGIN
  INSERT INTO songs_fts (songs_fts, rowid, title, search_text)
    VALUES ('delete', old.id, old.title, COALESCE(old.search_text, old.body));
  INSERT INTO songs_fts (rowid, title, search_text)
    VALUES (new.id, new.title, COALESCE(new.search_text, new.body));
END;
)sql";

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
  std::vector<std::pair<std::int64_t, std::string>> rows;
  auto q = db.prepare("SELECT id, body FROM songs");
  while (q.step()) rows.emplace_back(q.int64(0), lyrics::search_text(q.text(1)));
  auto up = db.prepare("UPDATE songs SET search_text = ?1 WHERE id = ?2");
  for (const auto& [id, text] : rows) {
    up.bind(1, text).bind(2, id);
    up.run();
    up.reset();
  }
}

// The prefix indexes answer a short last word ("the l", "holy sp") from one list instead of
// merging the lists of every word that starts with it.
std::string songs_fts_sql() {
  // The tokenize option is our own constant (no quotes inside), so it can stand in the text.
  return "CREATE VIRTUAL TABLE songs_fts USING fts5(title, search_text, content='songs', content_rowid='id', "
         "prefix='1 2', tokenize=\"" + util::indic_tokenize_option() + "\")";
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

// The search statements name songs_hits, so every file gets it, a newer program's too (an
// index changes nothing it stores); the full-text table is only rebuilt in files of our version.
void ensure_search_schema(sql::Db& db, bool ours) {
  sql::Transaction tx(db);
  db.exec(kSearchIndexes);
  if (!ours) return tx.commit();
  std::optional<std::string> fts_sql;
  {
    auto q = db.prepare("SELECT sql FROM sqlite_master WHERE name = 'songs_fts'");
    if (q.step()) fts_sql = q.text(0);
  }
  // Rebuilt when its definition changed (once per change; a 5,000-song library takes about a second).
  if (fts_sql && *fts_sql != songs_fts_sql()) create_songs_fts(db);
  tx.commit();
}

}  // namespace

void create_songs_fts(sql::Db& db) {
  db.exec("DROP TABLE IF EXISTS songs_fts;");
  db.exec(songs_fts_sql() + ";");
  db.exec("INSERT INTO songs_fts (songs_fts) VALUES ('rebuild');");
  db.exec(kTriggers);
}

void migrate_songs(sql::Db& db) {
  db.exec("CREATE INDEX IF NOT EXISTS book_numbers_song ON book_numbers(song_id)");
  const int v = db.user_version();
  if (v >= kSongsVersion) return ensure_search_schema(db, v == kSongsVersion);
  db.exec("PRAGMA foreign_keys = OFF");
  {
    sql::Transaction tx(db);
    if (v == 0) normalise_text(db);
    db.exec("DROP TRIGGER IF EXISTS songs_ai; DROP TRIGGER IF EXISTS songs_ad; DROP TRIGGER IF EXISTS songs_au;"
            "DROP TABLE IF EXISTS songs_fts;");
    if (v <= 1) db.exec(kSongsTable);
    if (!db.has_column("songs", "search_text")) db.exec("ALTER TABLE songs ADD COLUMN search_text TEXT");
    recompute_search_text(db);
    create_songs_fts(db);
    db.exec(kSearchIndexes);
    db.exec("PRAGMA user_version = " + std::to_string(kSongsVersion));
    tx.commit();
  }
  db.exec("PRAGMA foreign_keys = ON");
}

}  // namespace app
