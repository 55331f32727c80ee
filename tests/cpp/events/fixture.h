/*
 * Gives event tests their starting state and short ways to fill it. Events and songs live in two
 * separate SQLite databases, so an item refers to a song by id alone, and resolve() needs both to
 * put a run sheet together.
 */
#pragma once
// Fresh databases per test, migrated by the program's own ladders: an events database
// (with the built-in themes) and a song library, plus a helper to add rows tersely.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/errors.h"
#include "events/events.h"
#include "events/items.h"
#include "events/migrate.h"
#include "events/resolve.h"
#include "lyrics/migrate.h"
#include "lyrics/songs.h"
#include "util/sqlite.h"

namespace events_test {

inline sql::Db fresh_songs() {
  sql::Db songs(":memory:");
  // The song ladder needs the first layout in place before it runs, whereas migrate_events starts
  // from an empty database.
  lyrics::create_first_songs_layout(songs);
  lyrics::migrate_songs(songs);
  return songs;
}

inline sql::Db fresh_events() {
  sql::Db db(":memory:");
  events::migrate_events(db);
  return db;
}

// The message of the CommandError (or other failure) fn throws; "" when it succeeds.
inline std::string error_of(const std::function<void()>& fn) {
  // Turning the exception into text lets one table of cases hold both accepted and refused calls.
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

struct EventsTest : ::testing::Test {
  // GoogleTest builds a new fixture object for each test, so these initialisers run again and no
  // rows carry over.
  sql::Db db = fresh_events();
  sql::Db songs = fresh_songs();

  std::int64_t event(const std::string& name = "Sunday") { return events::create_event(db, {name}); }
  std::int64_t media(const char* kind, const char* name) {
    // Inserts the row directly with a placeholder file name, so no real media file is needed.
    db.run("INSERT INTO media (kind, name, file, bytes) VALUES (?1, ?2, 'x', 1)", std::string(kind), std::string(name));
    return db.last_insert_rowid();
  }
  std::int64_t song(const std::string& title, const std::string& body, std::optional<std::string> key = std::nullopt,
                    std::optional<std::string> author = std::nullopt, const std::string& lang = "en") {
    lyrics::SongInput in;
    in.title = title;
    in.lang = lang;
    in.body = body;
    in.key = key;
    in.author = author;
    return lyrics::create_song(songs, in);
  }
  std::int64_t add(std::int64_t event_id, const json& item) {
    // Going through JSON lets a test name just the fields it cares about.
    return events::add_event_item(db, event_id, item.get<events::ItemInput>());
  }
  std::vector<std::int64_t> positions_of(std::int64_t event_id) {
    std::vector<std::int64_t> ids;
    auto st = db.prepare("SELECT id FROM event_items WHERE event_id = ?1 ORDER BY position");
    st.bind(1, event_id);
    while (st.step()) ids.push_back(st.int64(0));
    return ids;
  }
  std::vector<std::int64_t> raw_positions(std::int64_t event_id) {
    // Reads the stored numbers themselves, which shows gaps or repeats that positions_of,
    // returning ids in order, would hide.
    std::vector<std::int64_t> p;
    auto st = db.prepare("SELECT position FROM event_items WHERE event_id = ?1 ORDER BY position");
    st.bind(1, event_id);
    while (st.step()) p.push_back(st.int64(0));
    return p;
  }
  std::vector<events::ResolvedItem> resolve(std::int64_t event_id, const events::BookNamesFn& books = {}) {
    return events::list_event_items(db, songs, event_id, books);
  }
};

}  // namespace events_test
