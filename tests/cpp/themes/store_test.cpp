// Theme storage and the five theme commands, on a fresh in-memory events database.
#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"
#include "themes/builtin.h"
#include "themes/store.h"
#include "util/sqlite.h"

namespace {

struct ThemeStoreTest : ::testing::Test {
  sql::Db db{":memory:"};
  void SetUp() override {
    // Only the columns the theme commands touch; the rest of the events schema is not theirs.
    db.exec(
        "CREATE TABLE events (id INTEGER PRIMARY KEY, name TEXT NOT NULL, theme_id INTEGER);"
        "CREATE TABLE event_items (id INTEGER PRIMARY KEY, event_id INTEGER NOT NULL, theme_id INTEGER);");
    themes::seed_themes(db);
  }
  std::string error_of(auto&& fn) {
    try {
      fn();
      return "";
    } catch (const core::CommandError& e) {
      return e.what();
    }
  }
  std::int64_t count(const char* sql) { return db.scalar_int(sql); }
};

ordered_json listed(sql::Db& db) { return ordered_json(themes::list_themes(db)); }

// The listing without the ids, for comparing themes whose ids differ.
ordered_json without_ids(ordered_json rows) {
  for (auto& r : rows) r.erase("id");
  return rows;
}
std::vector<std::int64_t> ids_of(sql::Db& db) {
  std::vector<std::int64_t> out;
  for (const auto& r : themes::list_themes(db)) out.push_back(r.id);
  return out;
}

}  // namespace

TEST_F(ThemeStoreTest, NewDatabaseListsTheNineBuiltinThemesInOrder) {
  const auto rows = listed(db);
  const auto builtins = themes::builtin_themes();
  ASSERT_EQ(rows.size(), 9u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(builtins[i].first);
    EXPECT_EQ(rows[i]["id"], static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(rows[i]["name"], builtins[i].first);
    EXPECT_EQ(rows[i]["theme"], builtins[i].second);
  }
  EXPECT_EQ(rows[7]["name"], "Stage display");
  EXPECT_EQ(rows[8]["name"], "Lower third for streams");
  // Seeding a table that has rows adds nothing.
  themes::seed_themes(db);
  EXPECT_EQ(count("SELECT count(*) FROM themes"), 9);
}

TEST_F(ThemeStoreTest, BrokenStoredThemesAreListedAsDefaultWithoutRewriting) {
  const struct {
    const char* what;
    const char* json;
  } cases[] = {
      {"not JSON", "{"},
      {"wrong type", R"({"weight":"bold"})"},
      {"fails validation", R"({"line_height":9})"},
      {"not an object", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db.run("UPDATE themes SET json = ?1 WHERE id = 2", std::string(c.json));
    const auto rows = listed(db);
    EXPECT_EQ(rows[1]["id"], 2);
    EXPECT_EQ(rows[1]["name"], "Boxed");
    EXPECT_EQ(rows[1]["theme"], ordered_json(themes::Theme{}));
    EXPECT_EQ(db.scalar_text("SELECT json FROM themes WHERE id = 2"), c.json);
  }
}

TEST_F(ThemeStoreTest, CreateStoresTheNormalisedRecord) {
  themes::Theme t;
  t.color = " #ABCDEF ";
  t.layers[0].children[0].color = "";
  const auto id = themes::create_theme(db, "  Cafe\xcc\x81 ", t);
  EXPECT_EQ(id, 10);
  EXPECT_EQ(db.scalar_text("SELECT name FROM themes WHERE id = 10"), "Caf\xc3\xa9");
  const auto stored = json::parse(db.scalar_text("SELECT json FROM themes WHERE id = 10"));
  EXPECT_EQ(stored["color"], "#abcdef");
  EXPECT_TRUE(stored["layers"][0]["children"][0]["color"].is_null());
  // Every key is written, so the stored text is the full record.
  EXPECT_EQ(stored.size(), 10u);
  // Names need not be unique.
  EXPECT_EQ(themes::create_theme(db, "Default", themes::Theme{}), 11);
}

TEST_F(ThemeStoreTest, RefusalsWriteNothing) {
  themes::Theme bad;
  bad.line_height = 3;
  const auto before = listed(db);
  EXPECT_EQ(error_of([&] { themes::create_theme(db, "  ", themes::Theme{}); }), "Give the theme a name.");
  EXPECT_EQ(error_of([&] { themes::create_theme(db, "X", bad); }), "Line spacing must be between 1 and 2.5.");
  EXPECT_EQ(error_of([&] { themes::update_theme(db, 1, "X", bad); }), "Line spacing must be between 1 and 2.5.");
  EXPECT_EQ(error_of([&] { themes::update_theme(db, 1, "", themes::Theme{}); }), "Give the theme a name.");
  EXPECT_EQ(error_of([&] { themes::update_theme(db, 99, "X", themes::Theme{}); }), "Theme not found");
  EXPECT_EQ(listed(db), before);
}

TEST_F(ThemeStoreTest, UpdateOverwritesNameAndTheme) {
  themes::Theme t;
  t.align = "left";
  themes::update_theme(db, 3, "Mine", t);
  const auto rows = listed(db);
  EXPECT_EQ(rows[2]["name"], "Mine");
  EXPECT_EQ(rows[2]["theme"]["align"], "left");
  EXPECT_EQ(rows.size(), 9u);
}

TEST_F(ThemeStoreTest, DeleteClearsReferencesAndKeepsTheLastTheme) {
  db.exec(
      "INSERT INTO events (id, name, theme_id) VALUES (1, 'a', 2), (2, 'b', 3);"
      "INSERT INTO event_items (id, event_id, theme_id) VALUES (1, 1, 2), (2, 1, 3), (3, 2, NULL);");
  themes::delete_theme(db, 2);
  EXPECT_EQ(count("SELECT count(*) FROM themes WHERE id = 2"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM events WHERE theme_id IS NULL"), 1);
  EXPECT_EQ(count("SELECT theme_id FROM events WHERE id = 2"), 3);
  EXPECT_EQ(count("SELECT count(*) FROM event_items WHERE theme_id IS NULL"), 2);
  EXPECT_EQ(count("SELECT theme_id FROM event_items WHERE id = 2"), 3);

  // A missing id deletes nothing and succeeds.
  themes::delete_theme(db, 99);
  EXPECT_EQ(count("SELECT count(*) FROM themes"), 8);

  db.exec("DELETE FROM themes WHERE id <> 1");
  EXPECT_EQ(error_of([&] { themes::delete_theme(db, 1); }), "Keep at least one theme.");
  db.exec("DELETE FROM themes");
  EXPECT_EQ(error_of([&] { themes::delete_theme(db, 1); }), "Keep at least one theme.");
}

TEST_F(ThemeStoreTest, DeleteIsAllOrNothing) {
  // An items table that refuses the change makes the whole delete fail: the theme and the
  // event's reference both stay.
  db.exec(
      "INSERT INTO events (id, name, theme_id) VALUES (1, 'a', 2);"
      "INSERT INTO event_items (id, event_id, theme_id) VALUES (1, 1, 2);"
      "CREATE TRIGGER refuse BEFORE UPDATE ON event_items BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  EXPECT_THROW(themes::delete_theme(db, 2), sql::SqliteError);
  EXPECT_EQ(count("SELECT count(*) FROM themes WHERE id = 2"), 1);
  EXPECT_EQ(count("SELECT theme_id FROM events WHERE id = 1"), 2);
}

TEST_F(ThemeStoreTest, ResetRestoresTheBuiltinsAndClearsEveryReference) {
  const auto fresh = listed(db);
  themes::create_theme(db, "Extra", themes::Theme{});
  themes::update_theme(db, 1, "Renamed", themes::Theme{});
  themes::delete_theme(db, 4);
  db.exec(
      "INSERT INTO events (id, name, theme_id) VALUES (1, 'a', 10), (2, 'b', 1);"
      "INSERT INTO event_items (id, event_id, theme_id) VALUES (1, 1, 2), (2, 2, 77);");
  themes::reset_themes(db);
  EXPECT_EQ(without_ids(listed(db)), without_ids(fresh));
  // New ids, above every id given out before (the created "Extra" had 10).
  EXPECT_EQ(ids_of(db), (std::vector<std::int64_t>{11, 12, 13, 14, 15, 16, 17, 18, 19}));
  EXPECT_EQ(count("SELECT count(*) FROM events WHERE theme_id IS NOT NULL"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM event_items WHERE theme_id IS NOT NULL"), 0);
}

TEST_F(ThemeStoreTest, ResetGivesNoBuiltinTheIdOfARowAnOlderVersionWrote) {
  // An older version wrote its themes without noting their ids as issued, its own themes
  // among them: ids up to 12, the newest one's unknown to the record.
  db.exec("DROP TABLE issued_ids; DELETE FROM themes;");
  for (const int id : {3, 7, 12})
    db.run("INSERT INTO themes (id, name, json) VALUES (?1, 'Old', '{}')", static_cast<std::int64_t>(id));
  themes::reset_themes(db);
  EXPECT_EQ(ids_of(db), (std::vector<std::int64_t>{13, 14, 15, 16, 17, 18, 19, 20, 21}));
  EXPECT_EQ(themes::create_theme(db, "Next", themes::Theme{}), 22);
}

TEST_F(ThemeStoreTest, ADeletedThemesIdIsNotGivenToTheNextTheme) {
  // Something that still names the deleted theme (a display's chosen theme, a page left
  // open) must find it gone, not find the next theme in its place.
  const std::int64_t newest = themes::create_theme(db, "Newest", themes::Theme{});
  EXPECT_EQ(newest, 10);
  themes::delete_theme(db, newest);
  EXPECT_EQ(themes::create_theme(db, "Next", themes::Theme{}), 11);
}
