#include "events/migrate.h"

#include <string>

#include "themes/store.h"

namespace events {
namespace {

constexpr const char* kStep1 = R"sql(
CREATE TABLE events (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  date TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE event_items (
  id INTEGER PRIMARY KEY,
  event_id INTEGER NOT NULL REFERENCES events(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('song', 'bible', 'slide', 'clock', 'timer')),
  title TEXT,
  song_id INTEGER,
  lang TEXT,
  translations TEXT,
  book TEXT,
  chapter INTEGER,
  verse_start INTEGER,
  verse_end INTEGER,
  body TEXT,
  timer_mode TEXT,
  duration_secs INTEGER,
  target_time TEXT,
  clock_format TEXT,
  show_seconds INTEGER
);
CREATE INDEX event_items_event ON event_items(event_id, position);
)sql";

constexpr const char* kStep2 = R"sql(
CREATE TABLE event_items_new (
  id INTEGER PRIMARY KEY,
  event_id INTEGER NOT NULL REFERENCES events(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('song', 'bible', 'slide', 'clock', 'timer')),
  title TEXT,
  song_id INTEGER,
  lang TEXT,
  translations TEXT,
  book TEXT,
  chapter INTEGER,
  verse_start INTEGER,
  verse_end INTEGER,
  body TEXT,
  timer_mode TEXT,
  duration_secs INTEGER,
  target_time TEXT,
  clock_format TEXT,
  show_seconds INTEGER
);
INSERT INTO event_items_new (id, event_id, position, kind, title, song_id, lang, translations, book, chapter,
                             verse_start, verse_end, body)
  SELECT id, event_id, position, kind, title, song_id, lang, translations, book, chapter,
         verse_start, verse_end, body FROM event_items;
DROP TABLE event_items;
ALTER TABLE event_items_new RENAME TO event_items;
CREATE INDEX IF NOT EXISTS event_items_event ON event_items(event_id, position);
)sql";

constexpr const char* kStep3 = R"sql(
ALTER TABLE events ADD COLUMN bg_mode TEXT NOT NULL DEFAULT 'inherit';
ALTER TABLE events ADD COLUMN bg_color TEXT;
ALTER TABLE events ADD COLUMN bg_media INTEGER;
ALTER TABLE events ADD COLUMN bg_dim INTEGER NOT NULL DEFAULT 0;
ALTER TABLE event_items ADD COLUMN bg_mode TEXT NOT NULL DEFAULT 'inherit';
ALTER TABLE event_items ADD COLUMN bg_color TEXT;
ALTER TABLE event_items ADD COLUMN bg_media INTEGER;
ALTER TABLE event_items ADD COLUMN bg_dim INTEGER NOT NULL DEFAULT 0;
)sql";

constexpr const char* kStep8 = R"sql(
CREATE TABLE event_items_new (
  id INTEGER PRIMARY KEY,
  event_id INTEGER NOT NULL REFERENCES events(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('song', 'bible', 'slide', 'clock', 'timer', 'image', 'video', 'audio')),
  title TEXT,
  song_id INTEGER,
  lang TEXT,
  translations TEXT,
  book TEXT,
  chapter INTEGER,
  verse_start INTEGER,
  verse_end INTEGER,
  body TEXT,
  timer_mode TEXT,
  duration_secs INTEGER,
  target_time TEXT,
  clock_format TEXT,
  show_seconds INTEGER,
  bg_mode TEXT NOT NULL DEFAULT 'inherit',
  bg_color TEXT,
  bg_media INTEGER,
  bg_dim INTEGER NOT NULL DEFAULT 0,
  bg_text TEXT,
  bg_fit TEXT,
  transition TEXT,
  theme_id INTEGER,
  media_id INTEGER
);
INSERT INTO event_items_new (id, event_id, position, kind, title, song_id, lang, translations, book, chapter,
                             verse_start, verse_end, body, timer_mode, duration_secs, target_time, clock_format,
                             show_seconds, bg_mode, bg_color, bg_media, bg_dim, bg_text, bg_fit, transition, theme_id)
  SELECT id, event_id, position, kind, title, song_id, lang, translations, book, chapter,
         verse_start, verse_end, body, timer_mode, duration_secs, target_time, clock_format,
         show_seconds, bg_mode, bg_color, bg_media, bg_dim, bg_text, bg_fit, transition, theme_id FROM event_items;
DROP TABLE event_items;
ALTER TABLE event_items_new RENAME TO event_items;
CREATE INDEX IF NOT EXISTS event_items_event ON event_items(event_id, position);
)sql";

constexpr const char* kMediaDefinition = R"sql((
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('image', 'video', 'audio')),
  name TEXT NOT NULL,
  file TEXT,
  thumb TEXT,
  bytes INTEGER NOT NULL DEFAULT 0,
  last_used TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
))sql";

void in_transaction(sql::Db& db, const char* sql_text) {
  sql::Transaction tx(db);
  db.exec(sql_text);
  tx.commit();
}

void migrate_media_table(sql::Db& db) {
  db.exec(std::string("CREATE TABLE IF NOT EXISTS media ") + kMediaDefinition);
  const std::string stored =
      db.scalar_text("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'media'");
  // Older builds allowed only images and videos; widen the kind check once.
  if (stored.find("'audio'") != std::string::npos) return;
  sql::Transaction tx(db);
  db.exec(std::string("CREATE TABLE media_new ") + kMediaDefinition + ";" +
          "INSERT INTO media_new (id, kind, name, file, thumb, bytes, last_used, created_at) "
          "SELECT id, kind, name, file, thumb, bytes, last_used, created_at FROM media;"
          "DROP TABLE media;"
          "ALTER TABLE media_new RENAME TO media;");
  tx.commit();
}

}  // namespace

void migrate_events(sql::Db& db) {
  db.exec("PRAGMA foreign_keys = ON");
  const int v = db.user_version();
  if (v == 0) db.exec(kStep1);
  if (v == 1) in_transaction(db, kStep2);
  if (v <= 2) in_transaction(db, kStep3);
  if (v <= 3) in_transaction(db, "ALTER TABLE events ADD COLUMN bg_text TEXT; ALTER TABLE event_items ADD COLUMN bg_text TEXT;");
  if (v <= 4) db.exec("ALTER TABLE event_items ADD COLUMN transition TEXT");
  if (v <= 5) in_transaction(db, "ALTER TABLE events ADD COLUMN bg_fit TEXT; ALTER TABLE event_items ADD COLUMN bg_fit TEXT;");
  if (v <= 6) in_transaction(db, "ALTER TABLE events ADD COLUMN theme_id INTEGER; ALTER TABLE event_items ADD COLUMN theme_id INTEGER;");
  if (v <= 7) in_transaction(db, kStep8);
  if (v <= 8) db.exec("ALTER TABLE event_items ADD COLUMN autoplay INTEGER");
  if (v <= 9) db.exec("ALTER TABLE event_items ADD COLUMN repeat INTEGER");
  if (v <= 10) db.exec("ALTER TABLE events ADD COLUMN template INTEGER NOT NULL DEFAULT 0");
  migrate_media_table(db);
  themes::seed_themes(db);  // the themes table, with the built-in themes when it is empty
  if (v < kEventsVersion) db.exec("PRAGMA user_version = " + std::to_string(kEventsVersion));
}

}  // namespace events
