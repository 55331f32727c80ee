#include "events/migrate.h"

#include <iterator>
#include <string>

#include "themes/builtin.h"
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

// One rung of the ladder: the statements that take a file at version `from` to version `to`.
struct Step {
  int from, to;
  const char* sql;
  void (*run)(sql::Db&) = nullptr;  // a step that needs more than statements
};

// The built-in theme for streams came after the first eight: files made before it get it
// after their own themes, so every theme they have keeps its id and place.
void add_stream_lower_third(sql::Db& db) { themes::add_builtin_theme(db, themes::kStreamLowerThird); }

// The built-in themes gained the song's copyright line at their foot: a file's built-ins
// that are still as they came get it in place.
void add_copyright_lines(sql::Db& db) { themes::add_copyright_lines(db); }

// A new file starts with step 1, which already makes the version 2 item layout.
constexpr Step kSteps[] = {
    {0, 2, kStep1},
    {1, 2, kStep2},
    {2, 3, kStep3},
    {3, 4, "ALTER TABLE events ADD COLUMN bg_text TEXT; ALTER TABLE event_items ADD COLUMN bg_text TEXT;"},
    {4, 5, "ALTER TABLE event_items ADD COLUMN transition TEXT;"},
    {5, 6, "ALTER TABLE events ADD COLUMN bg_fit TEXT; ALTER TABLE event_items ADD COLUMN bg_fit TEXT;"},
    {6, 7, "ALTER TABLE events ADD COLUMN theme_id INTEGER; ALTER TABLE event_items ADD COLUMN theme_id INTEGER;"},
    {7, 8, kStep8},
    {8, 9, "ALTER TABLE event_items ADD COLUMN autoplay INTEGER;"},
    {9, 10, "ALTER TABLE event_items ADD COLUMN repeat INTEGER;"},
    {10, 11, "ALTER TABLE events ADD COLUMN template INTEGER NOT NULL DEFAULT 0;"},
    {11, 12, nullptr, &add_stream_lower_third},
    {12, 13, nullptr, &add_copyright_lines},
};
static_assert(kSteps[std::size(kSteps) - 1].to == kEventsVersion);

// Takes the file one step up, or says there is no step from its version (it is current,
// or a newer program's). The step and its new user_version commit together: a start
// killed part-way leaves the file at the version before the step or after it, never
// with half a step that the next start would try to make again.
bool climb_one_step(sql::Db& db) {
  sql::Transaction tx(db);
  const int v = db.user_version();
  for (const Step& step : kSteps) {
    if (step.from != v) continue;
    if (step.sql) db.exec(step.sql);
    if (step.run) step.run(db);
    db.exec("PRAGMA user_version = " + std::to_string(step.to));
    tx.commit();
    return true;
  }
  return false;
}

void migrate_media_table(sql::Db& db) {
  db.exec(std::string("CREATE TABLE IF NOT EXISTS media ") + kMediaDefinition);
  const std::string stored =
      db.scalar_text("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'media'");
  // Older builds allowed only images and videos; widen the kind check once.
  if (stored.find("'audio'") != std::string::npos) return;
  db.exec(std::string("CREATE TABLE media_new ") + kMediaDefinition + ";" +
          "INSERT INTO media_new (id, kind, name, file, thumb, bytes, last_used, created_at) "
          "SELECT id, kind, name, file, thumb, bytes, last_used, created_at FROM media;"
          "DROP TABLE media;"
          "ALTER TABLE media_new RENAME TO media;");
}

}  // namespace

void migrate_events(sql::Db& db, const std::function<void()>& before_upgrade) {
  if (before_upgrade && db.user_version() < kEventsVersion && db.has_table("events")) before_upgrade();
  db.exec("PRAGMA foreign_keys = ON");
  while (climb_one_step(db)) {
  }
  // Made in place on files of every version, in one transaction too: a start killed while
  // seeding leaves no themes, so the next start seeds them all, rather than keeping some
  // of them for good.
  sql::Transaction tx(db);
  migrate_media_table(db);
  themes::seed_themes(db);  // the themes table, with the built-in themes when it is empty
  tx.commit();
}

}  // namespace events
