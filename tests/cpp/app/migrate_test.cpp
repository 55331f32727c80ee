/*
 * Brings song and event databases in memory up to date and checks the tables, rows and search
 * index that result. Old files come from fixture scripts, a fresh file is an empty database, and a
 * newer one is imitated by raising user_version. The helpers read a table's columns and the
 * full-text hits, and one shared check pins the final events schema. The tests take 3 as the
 * current version for songs and 11 for events, and expect a file with a higher number to keep it.
 */
#include "app/migrate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "util/unicode.h"

namespace {

using testing_support::fixture_sql;

std::vector<std::string> columns(sql::Db& db, const std::string& table) {
  std::vector<std::string> out;
  auto q = db.prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
  q.bind(1, table);
  while (q.step()) out.push_back(q.text(0));
  return out;
}

// The query is passed on as full-text syntax: double quotes make a phrase, and a star after the
// closing quote makes it a prefix search. Callers have to supply the quotes themselves.
std::vector<std::int64_t> fts_match(sql::Db& db, const std::string& query) {
  std::vector<std::int64_t> out;
  auto q = db.prepare("SELECT rowid FROM songs_fts WHERE songs_fts MATCH ?1 ORDER BY rowid");
  q.bind(1, query);
  while (q.step()) out.push_back(q.int64(0));
  return out;
}

TEST(MigrateSongs, VersionZeroIsComposedRebuiltAndIndexed) {
  sql::Db db(":memory:");
  db.exec(fixture_sql("songs_v0.sql"));
  app::migrate_songs(db);

  EXPECT_EQ(db.user_version(), 3);
  // The fixture stores this title as "Cafe" followed by the combining accent U+0301; the migration
  // joins the two into the single character U+00E9.
  EXPECT_EQ(db.scalar_text("SELECT title FROM songs WHERE id = 1"), "Caf\u00e9 hymn");
  EXPECT_TRUE(unicode::is_nfc(db.scalar_text("SELECT body FROM songs WHERE id = 1")));
  // The search text leaves out headers and chords.
  EXPECT_EQ(db.scalar_text("SELECT search_text FROM songs WHERE id = 1"), "Bl\u00e9ssed morning");
  // Kept columns survive the rebuild.
  EXPECT_EQ(db.scalar_text("SELECT notes FROM songs WHERE id = 1"), "keep me");
  EXPECT_EQ(columns(db, "songs"), (std::vector<std::string>{"id", "title", "lang", "body", "author", "video_url",
                                                            "notes", "key", "updated_at", "search_text",
                                                            "search_latin"}));
  // The composed form is found; the language check is in force now.
  EXPECT_EQ(fts_match(db, "\"caf\u00e9\""), std::vector<std::int64_t>{1});
  EXPECT_EQ(fts_match(db, "\"grace\""), std::vector<std::int64_t>{2});
  // The language 'e' is a single letter, which the rebuilt table's check refuses.
  EXPECT_THROW(db.exec("INSERT INTO songs (title, lang, body) VALUES ('x', 'e', 'y')"), sql::SqliteError);
  EXPECT_TRUE(db.scalar_int("SELECT count(*) FROM sqlite_master WHERE name = 'book_numbers_song'"));
}

TEST(MigrateSongs, VersionTwoKeepsItsTableButGetsSearchTextAndNewIndex) {
  sql::Db db(":memory:");
  db.exec(fixture_sql("songs_v2.sql"));
  // Read before the migration, as the comparison below needs the old text. SQLite adds a new
  // column to the stored statement just before the closing parenthesis, so the expected text is
  // the old one without its last character, plus the two columns and a new parenthesis.
  const std::string table_sql = db.scalar_text("SELECT sql FROM sqlite_master WHERE name = 'songs'");
  app::migrate_songs(db);

  EXPECT_EQ(db.user_version(), 3);
  // Not rebuilt: the stored definition is the old one with search_text and search_latin
  // added at the end.
  EXPECT_EQ(db.scalar_text("SELECT sql FROM sqlite_master WHERE name = 'songs'"),
            table_sql.substr(0, table_sql.size() - 1) + ", search_text TEXT, search_latin TEXT)");
  EXPECT_EQ(db.scalar_text("SELECT search_text FROM songs WHERE id = 1"), "എന്റെ ദൈവം\nente daivam");
  // Whole Malayalam words (the vowel sign and virama stay inside the token) and the Latin spelling.
  EXPECT_EQ(fts_match(db, "\"ദൈവം\""), std::vector<std::int64_t>{1});
  // The word's first letter alone must find nothing. It would match if the tokenizer broke the
  // word at its vowel sign.
  EXPECT_EQ(fts_match(db, "\"ദ\""), std::vector<std::int64_t>{});
  EXPECT_EQ(fts_match(db, "\"daivam\""), std::vector<std::int64_t>{1});
  // The star makes this a prefix search, so a longer word that starts with "morn" is enough.
  EXPECT_EQ(fts_match(db, "\"morn\"*"), std::vector<std::int64_t>{2});
}

TEST(MigrateSongs, TriggersKeepTheIndexInStepAndFallBackToTheBody) {
  sql::Db db(":memory:");
  db.exec(fixture_sql("songs_v2.sql"));
  app::migrate_songs(db);

  // With search_text NULL the insert trigger has only the body to index, which is why "river" is
  // found.
  db.exec("INSERT INTO songs (id, title, lang, body, search_text) VALUES (9, 'Plain', 'en', 'river of life', NULL)");
  EXPECT_EQ(fts_match(db, "\"river\""), std::vector<std::int64_t>{9});
  db.exec("UPDATE songs SET body = 'ocean of love' WHERE id = 9");
  // The update must take the old words out of the index as well as put the new ones in; otherwise
  // song 9 would still answer to "river".
  EXPECT_EQ(fts_match(db, "\"river\""), std::vector<std::int64_t>{});
  EXPECT_EQ(fts_match(db, "\"ocean\""), std::vector<std::int64_t>{9});
  db.exec("DELETE FROM songs WHERE id = 9");
  EXPECT_EQ(fts_match(db, "\"ocean\""), std::vector<std::int64_t>{});
}

// A file this version wrote before the search indexes existed gains them at the next start,
// keeps its version number (so older programs still open it) and finds what it found.
TEST(MigrateSongs, CurrentFilesGainTheSearchIndexesInPlace) {
  sql::Db db(":memory:");
  db.exec(fixture_sql("songs_v2.sql"));
  app::migrate_songs(db);
  const std::string fts_sql = db.scalar_text("SELECT sql FROM sqlite_master WHERE name = 'songs_fts'");
  // Cuts the 14 characters of the prefix option out of the table's own definition. If the option
  // were no longer spelled this way, find would return npos and replace would throw, so the test
  // cannot go on with an unchanged definition.
  const std::string before_prefix = std::string(fts_sql).replace(fts_sql.find("prefix='1 2', "), 14, "");
  // Puts the file back into its earlier state: both indexes gone and the full-text table made
  // again without the prefix option. The 'rebuild' command then refills the index from the songs,
  // since a newly created table starts with no entries.
  db.exec("DROP INDEX songs_hits; DROP INDEX songs_lang_title; DROP TABLE songs_fts; " + before_prefix +
          "; INSERT INTO songs_fts (songs_fts) VALUES ('rebuild');");

  // The file already says version 3, so whatever this second run repairs must come from steps that
  // do not depend on the version number.
  app::migrate_songs(db);
  EXPECT_EQ(db.user_version(), 3);
  EXPECT_EQ(db.scalar_text("SELECT sql FROM sqlite_master WHERE name = 'songs_fts'"), fts_sql);
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM sqlite_master WHERE name IN ('songs_hits', 'songs_lang_title')"), 2);
  EXPECT_EQ(fts_match(db, "\"morn\"*"), std::vector<std::int64_t>{2});
  // The triggers came back with the table.
  db.exec("INSERT INTO songs (id, title, lang, body, search_text) VALUES (9, 'Plain', 'en', 'quokka', 'quokka')");
  EXPECT_EQ(fts_match(db, "\"quo\"*"), std::vector<std::int64_t>{9});
}

// A newer program's file keeps its tables and its full-text index; it only gains the
// index the search statements name.
TEST(MigrateSongs, NewerFilesKeepTheirLayout) {
  sql::Db db(":memory:");
  db.exec(fixture_sql("songs_v2.sql"));
  // Any number above 3 marks the file as newer. The layout is really that of version 2, so a
  // missing search_text column afterwards shows that the upgrade steps were skipped.
  db.exec("PRAGMA user_version = 7");
  const std::string fts_sql = db.scalar_text("SELECT sql FROM sqlite_master WHERE name = 'songs_fts'");
  app::migrate_songs(db);
  EXPECT_EQ(db.user_version(), 7);
  EXPECT_FALSE(db.has_column("songs", "search_text"));
  EXPECT_EQ(db.scalar_text("SELECT sql FROM sqlite_master WHERE name = 'songs_fts'"), fts_sql);
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM sqlite_master WHERE name = 'songs_hits'"), 1);
}

TEST(MigrateSongs, AFailedLadderLeavesNothingBehind) {
  sql::Db db(":memory:");
  db.exec(fixture_sql("songs_v0.sql"));
  // A language the new table's check refuses makes the rebuild fail halfway.
  db.exec("INSERT INTO songs (id, title, lang, body) VALUES (3, 'Bad', 'x', 'body')");
  // The error has to reach the caller, and the version, the title and the columns must all be as
  // before. The title is the telling one: it is in its decomposed form again, so a composed title
  // would mean that part of the work had been kept.
  EXPECT_THROW(app::migrate_songs(db), sql::SqliteError);
  EXPECT_EQ(db.user_version(), 0);
  EXPECT_EQ(db.scalar_text("SELECT title FROM songs WHERE id = 1"), "Cafe\u0301 hymn") << "rolled back";
  EXPECT_FALSE(db.has_column("songs", "search_text"));
}

// These lists are compared with the columns in declared order, so a column added in another place
// fails the test just as a missing one does.
const std::vector<std::string> kEventColumns = {"id", "name", "date", "created_at", "bg_mode", "bg_color",
                                               "bg_media", "bg_dim", "bg_text", "bg_fit", "theme_id", "template"};
const std::vector<std::string> kItemColumns = {
    "id", "event_id", "position", "kind", "title", "song_id", "lang", "translations", "book", "chapter",
    "verse_start", "verse_end", "body", "timer_mode", "duration_secs", "target_time", "clock_format",
    "show_seconds", "bg_mode", "bg_color", "bg_media", "bg_dim", "bg_text", "bg_fit", "transition", "theme_id",
    "media_id", "autoplay", "repeat"};
const std::vector<std::string> kMediaColumns = {"id", "kind", "name", "file", "thumb", "bytes", "last_used",
                                               "created_at"};

// Also adds rows: event 100, one item of each of the eight kinds and one audio entry. The database
// passed in must not already have an event 100, and callers should look up their own rows by id
// afterwards and not count items, events or media.
void expect_current_events_schema(sql::Db& db) {
  EXPECT_EQ(db.user_version(), 11);
  EXPECT_EQ(columns(db, "events"), kEventColumns);
  EXPECT_EQ(columns(db, "event_items"), kItemColumns);
  EXPECT_EQ(columns(db, "media"), kMediaColumns);
  EXPECT_EQ(columns(db, "themes"), (std::vector<std::string>{"id", "name", "json"}));
  EXPECT_TRUE(db.scalar_int("SELECT count(*) FROM sqlite_master WHERE name = 'event_items_event'"));
  // Every kind of item and of media is accepted.
  db.exec("INSERT INTO events (id, name) VALUES (100, 'check')");
  // A kind missing from the table's check makes the insert throw, so a rebuild that kept an older
  // list of kinds fails here.
  for (const char* kind : {"song", "bible", "slide", "clock", "timer", "image", "video", "audio"})
    db.run("INSERT INTO event_items (event_id, position, kind) VALUES (100, 0, ?1)", kind);
  db.exec("INSERT INTO media (kind, name) VALUES ('audio', 'hymn.mp3')");
  EXPECT_THROW(db.exec("INSERT INTO event_items (event_id, position, kind) VALUES (100, 0, 'poem')"),
               sql::SqliteError);
}

TEST(MigrateEvents, FreshFileGetsEverythingAndTheBuiltInThemes) {
  sql::Db db(":memory:");
  app::migrate_events(db);
  expect_current_events_schema(db);
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM themes"), 8);
  EXPECT_EQ(db.scalar_text("SELECT name FROM themes WHERE id = 1"), "Default");
  // Ids are unique, so 8 rows with a lowest id of 1 and a highest of 8 can only be the ids 1 to 8
  // without a gap.
  EXPECT_EQ(db.scalar_int("SELECT min(id) FROM themes"), 1);
  EXPECT_EQ(db.scalar_int("SELECT max(id) FROM themes"), 8);
}

TEST(MigrateEvents, VersionOneKeepsItsRows) {
  sql::Db db(":memory:");
  db.exec(fixture_sql("events_v1.sql"));
  app::migrate_events(db);
  expect_current_events_schema(db);
  // Both tables have bg_mode and bg_dim, so those columns need the table name in front; without it
  // SQLite reports an ambiguous column.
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
  app::migrate_events(db);
  expect_current_events_schema(db);
  // The values read here all differ from each other, so a rebuild that copied one column into
  // another would show up. The media row is checked by its id because items and events refer to
  // media by number.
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

TEST(MigrateEvents, CurrentFileRunsOnlyTheAlwaysSteps) {
  sql::Db db(":memory:");
  app::migrate_events(db);
  // One renamed theme is left of the eight. If the second run added the defaults again or restored
  // theme 1, either the count or the name would change.
  db.exec("DELETE FROM themes WHERE id > 1; UPDATE themes SET name = 'Mine' WHERE id = 1;");
  app::migrate_events(db);
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM themes"), 1) << "a themes table with rows gets no defaults";
  EXPECT_EQ(db.scalar_text("SELECT name FROM themes"), "Mine");
  // One above the current 11, the smallest number that counts as newer.
  db.exec("PRAGMA user_version = 12");
  app::migrate_events(db);
  EXPECT_EQ(db.user_version(), 12) << "a newer file is not moved backwards";
}

TEST(MigrateEvents, DeletingAnEventDeletesItsItems) {
  sql::Db db(":memory:");
  db.exec(fixture_sql("events_v1.sql"));
  app::migrate_events(db);
  db.exec("DELETE FROM events WHERE id = 1");
  // Counts the whole table, so this holds only while all the fixture's items belong to event 1.
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM event_items"), 0);
}

}  // namespace
