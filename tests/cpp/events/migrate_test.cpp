// The events database's ladder from each older version, and what it leaves alone.
#include "events/migrate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../db_fixtures.h"
#include "themes/builtin.h"
#include "util/json.h"

namespace events {
namespace {

using cw_test::fixture_sql;
using cw_test::table_columns;

const std::vector<std::string> kEventColumns = {"id", "name", "date", "created_at", "bg_mode", "bg_color",
                                               "bg_media", "bg_dim", "bg_text", "bg_fit", "theme_id", "template"};
const std::vector<std::string> kItemColumns = {
    "id", "event_id", "position", "kind", "title", "song_id", "lang", "translations", "book", "chapter",
    "verse_start", "verse_end", "body", "timer_mode", "duration_secs", "target_time", "clock_format",
    "show_seconds", "bg_mode", "bg_color", "bg_media", "bg_dim", "bg_text", "bg_fit", "transition", "theme_id",
    "media_id", "autoplay", "repeat"};
const std::vector<std::string> kMediaColumns = {"id", "kind", "name", "file", "thumb", "bytes", "last_used",
                                               "created_at"};

void expect_current_events_schema(sql::Db& db) {
  EXPECT_EQ(db.user_version(), 13);
  EXPECT_EQ(table_columns(db, "events"), kEventColumns);
  EXPECT_EQ(table_columns(db, "event_items"), kItemColumns);
  EXPECT_EQ(table_columns(db, "media"), kMediaColumns);
  EXPECT_EQ(table_columns(db, "themes"), (std::vector<std::string>{"id", "name", "json"}));
  EXPECT_TRUE(db.scalar_int("SELECT count(*) FROM sqlite_master WHERE name = 'event_items_event'"));
  // Every kind of item and of media is accepted.
  db.exec("INSERT INTO events (id, name) VALUES (100, 'check')");
  for (const char* kind : {"song", "bible", "slide", "clock", "timer", "image", "video", "audio"})
    db.run("INSERT INTO event_items (event_id, position, kind) VALUES (100, 0, ?1)", kind);
  db.exec("INSERT INTO media (kind, name) VALUES ('audio', 'hymn.mp3')");
  EXPECT_THROW(db.exec("INSERT INTO event_items (event_id, position, kind) VALUES (100, 0, 'poem')"),
               sql::SqliteError);
}

TEST(MigrateEvents, FreshFileGetsEverythingAndTheBuiltInThemes) {
  sql::Db db(":memory:");
  migrate_events(db);
  expect_current_events_schema(db);
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM themes"), 9);
  EXPECT_EQ(db.scalar_text("SELECT name FROM themes WHERE id = 1"), "Default");
  EXPECT_EQ(db.scalar_text("SELECT name FROM themes WHERE id = 9"), "Lower third for streams");
  EXPECT_EQ(db.scalar_int("SELECT min(id) FROM themes"), 1);
  EXPECT_EQ(db.scalar_int("SELECT max(id) FROM themes"), 9);
}

// A file from before the stream lower third existed: its themes (the first eight built-ins
// as the operator left them, and one of their own) keep their ids and order, and the new
// built-in comes after all of them; a file whose themes table is still empty gets all nine.
TEST(MigrateEvents, VersionElevenGetsTheStreamLowerThirdAfterItsOwnThemes) {
  struct Case {
    const char* name;
    const char* change;  // on a version 11 file with the eight first built-ins
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"kept and edited themes", "UPDATE themes SET name = 'Ours' WHERE id = 2; DELETE FROM themes WHERE id = 5;"
                                 "INSERT INTO themes (id, name, json) VALUES (12, 'Mine', '{}');",
       {"Default", "Ours", "Lower third", "Lower third on green screen", "Bible, two versions",
        "Songs with transliteration", "Stage display", "Mine", "Lower third for streams"}},
      {"no themes yet", "DELETE FROM themes;",
       {"Default", "Boxed", "Lower third", "Lower third on green screen", "Side panel", "Bible, two versions",
        "Songs with transliteration", "Stage display", "Lower third for streams"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sql::Db db(":memory:");
    migrate_events(db);
    db.exec("DELETE FROM themes WHERE name = 'Lower third for streams'; PRAGMA user_version = 11;");
    db.exec(c.change);
    std::vector<std::int64_t> ids_before;
    for (auto q = db.prepare("SELECT id FROM themes ORDER BY id"); q.step();) ids_before.push_back(q.int64(0));
    migrate_events(db);
    EXPECT_EQ(db.user_version(), kEventsVersion);
    std::vector<std::string> names;
    std::vector<std::int64_t> ids;
    for (auto q = db.prepare("SELECT id, name FROM themes ORDER BY id"); q.step();) {
      ids.push_back(q.int64(0));
      names.push_back(q.text(1));
    }
    EXPECT_EQ(names, c.names);
    if (ids_before.empty()) continue;
    ASSERT_EQ(ids.size(), ids_before.size() + 1);
    EXPECT_EQ(std::vector<std::int64_t>(ids.begin(), ids.end() - 1), ids_before) << "the ids a file had stay";
    EXPECT_GT(ids.back(), ids_before.back());
    migrate_events(db);
    EXPECT_EQ(db.scalar_int("SELECT count(*) FROM themes WHERE name = 'Lower third for streams'"), 1)
        << "a later start adds it no second time";
  }
}

// A file from before the built-ins had the copyright line: those still as they came get it
// in place (same id, name and place); one the operator edited, a renamed one and one of
// their own do not; a second start changes nothing more.
TEST(MigrateEvents, VersionTwelveGivesUntouchedBuiltInsTheCopyrightLine) {
  sql::Db db(":memory:");
  migrate_events(db);
  // Back to a version 12 file: every built-in without its copyright line, as that version wrote them.
  for (const auto& [name, theme] : themes::builtin_theme_records()) {
    themes::Theme before = theme;
    if (!before.layers.empty() && before.layers.back().kind == "copyright") before.layers.pop_back();
    db.run("UPDATE themes SET json = ?1 WHERE name = ?2", ordered_json(before).dump(), name);
  }
  db.exec("PRAGMA user_version = 12");
  const auto first_layer_colour = [&](std::int64_t id, const char* colour) {
    auto j = json::parse(db.scalar_text("SELECT json FROM themes WHERE id = ?1", id));
    j["layers"][0]["color"] = colour;
    db.run("UPDATE themes SET json = ?1 WHERE id = ?2", j.dump(), id);
  };
  first_layer_colour(2, "#ff0000");                             // Boxed, edited
  db.exec("UPDATE themes SET name = 'Ours' WHERE id = 3");      // Lower third, renamed
  db.exec("INSERT INTO themes (id, name, json) VALUES (20, 'Default', '{\"layers\": []}')");  // their own
  // A stored row that is not JSON at all is left alone too.
  db.exec("INSERT INTO themes (id, name, json) VALUES (21, 'Side panel', 'not json')");
  const std::string before_ids = db.scalar_text("SELECT group_concat(id || ':' || name, ',') FROM themes ORDER BY id");

  migrate_events(db);
  EXPECT_EQ(db.user_version(), kEventsVersion);
  EXPECT_EQ(db.scalar_text("SELECT group_concat(id || ':' || name, ',') FROM themes ORDER BY id"), before_ids);
  const auto has_line = [&](std::int64_t id) {
    return db.scalar_text("SELECT json FROM themes WHERE id = ?1", id).find("\"kind\":\"copyright\"") != std::string::npos;
  };
  const auto builtins = themes::builtin_themes();
  EXPECT_EQ(db.scalar_text("SELECT json FROM themes WHERE id = 1"), builtins[0].second.dump());
  EXPECT_TRUE(has_line(4)) << "Lower third on green screen";
  EXPECT_TRUE(has_line(9)) << "Lower third for streams";
  for (const std::int64_t id : {2, 3, 8, 20, 21}) EXPECT_FALSE(has_line(id)) << id;
  EXPECT_EQ(db.scalar_text("SELECT json FROM themes WHERE id = 21"), "not json");
  const std::string after = db.scalar_text("SELECT group_concat(json, '|') FROM themes ORDER BY id");
  migrate_events(db);
  EXPECT_EQ(db.scalar_text("SELECT group_concat(json, '|') FROM themes ORDER BY id"), after);
}

TEST(MigrateEvents, VersionOneKeepsItsRows) {
  sql::Db db(":memory:");
  db.exec(fixture_sql("events_v1.sql"));
  migrate_events(db);
  expect_current_events_schema(db);
  auto q = db.prepare("SELECT kind, title, song_id, book, chapter, verse_start, event_items.bg_mode, event_items.bg_dim, "
                      "events.template "
                      "FROM event_items JOIN events ON events.id = event_items.event_id WHERE event_items.id = 2");
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.text(0), "bible");
  EXPECT_EQ(q.text(1), "John 3:16");
  EXPECT_TRUE(q.is_null(2));
  EXPECT_EQ(q.text(3), "JHN");
  EXPECT_EQ(q.int64(4), 3);
  EXPECT_EQ(q.int64(5), 16);
  EXPECT_EQ(q.text(6), "inherit");
  EXPECT_EQ(q.int64(7), 0);
  EXPECT_EQ(q.int64(8), 0);
}

TEST(MigrateEvents, VersionSevenRebuildsItemsAndTheOldMediaTable) {
  sql::Db db(":memory:");
  db.exec(fixture_sql("events_v7.sql"));
  migrate_events(db);
  expect_current_events_schema(db);
  auto q = db.prepare("SELECT timer_mode, duration_secs, bg_color, transition, bg_fit, theme_id, media_id "
                      "FROM event_items WHERE id = 1");
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.text(0), "countdown");
  EXPECT_EQ(q.int64(1), 300);
  EXPECT_EQ(q.text(2), "#112233");
  EXPECT_EQ(q.text(3), "fade");
  EXPECT_EQ(q.text(4), "contain");
  EXPECT_EQ(q.int64(5), 3);
  EXPECT_TRUE(q.is_null(6));
  EXPECT_EQ(db.scalar_text("SELECT name FROM media WHERE id = 5"), "Sunrise");
  EXPECT_EQ(db.scalar_int("SELECT bytes FROM media WHERE id = 5"), 1234);
  EXPECT_EQ(db.scalar_int("SELECT theme_id FROM events WHERE id = 1"), 2);
}

TEST(MigrateEvents, AStepThatFailsLeavesTheFileAtTheVersionBeforeIt) {
  // A version 1 file whose events already have the column step 6 adds: that step fails,
  // the steps before it stay made, and once the column is gone the next start goes on
  // from there instead of making the earlier steps again.
  sql::Db db(":memory:");
  db.exec(fixture_sql("events_v1.sql"));
  db.exec("ALTER TABLE events ADD COLUMN bg_fit TEXT");
  EXPECT_THROW(migrate_events(db), sql::SqliteError);
  EXPECT_EQ(db.user_version(), 5);
  EXPECT_FALSE(db.has_column("event_items", "bg_fit"));
  db.exec("ALTER TABLE events DROP COLUMN bg_fit");
  migrate_events(db);
  expect_current_events_schema(db);
  EXPECT_EQ(db.scalar_text("SELECT title FROM event_items WHERE id = 2"), "John 3:16");
}

TEST(MigrateEvents, CurrentFileRunsOnlyTheAlwaysSteps) {
  sql::Db db(":memory:");
  migrate_events(db);
  db.exec("DELETE FROM themes WHERE id > 1; UPDATE themes SET name = 'Mine' WHERE id = 1;");
  migrate_events(db);
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM themes"), 1) << "a themes table with rows gets no defaults";
  EXPECT_EQ(db.scalar_text("SELECT name FROM themes"), "Mine");
  db.exec("PRAGMA user_version = " + std::to_string(kEventsVersion + 1));
  migrate_events(db);
  EXPECT_EQ(db.user_version(), kEventsVersion + 1) << "a newer file is not moved backwards";
}

TEST(MigrateEvents, DeletingAnEventDeletesItsItems) {
  sql::Db db(":memory:");
  db.exec(fixture_sql("events_v1.sql"));
  migrate_events(db);
  db.exec("DELETE FROM events WHERE id = 1");
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM event_items"), 0);
}

}  // namespace
}  // namespace events
