#include "app/migrate.h"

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

}  // namespace

void create_songs_fts(sql::Db& db) {
  db.exec("DROP TABLE IF EXISTS songs_fts;");
  // The tokenize option is our own constant (no quotes inside), so it can stand in the text.
  db.exec("CREATE VIRTUAL TABLE songs_fts USING fts5(title, search_text, content='songs', content_rowid='id', "
          "tokenize=\"" + util::indic_tokenize_option() + "\");");
  db.exec("INSERT INTO songs_fts (songs_fts) VALUES ('rebuild');");
  db.exec(kTriggers);
}

void migrate_songs(sql::Db& db) {
  db.exec("CREATE INDEX IF NOT EXISTS book_numbers_song ON book_numbers(song_id)");
  const int v = db.user_version();
  if (v > 2) return;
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
    db.exec("PRAGMA user_version = 3");
    tx.commit();
  }
  db.exec("PRAGMA foreign_keys = ON");
}

}  // namespace app
