// The song library's ladder from each older layout, and what it leaves alone.
#include "lyrics/migrate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../db_fixtures.h"
#include "util/unicode.h"

namespace lyrics {
namespace {

using cw_test::fixture_sql;
using cw_test::table_columns;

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
  migrate_songs(db);

  EXPECT_EQ(db.user_version(), kSongsVersion);
  EXPECT_EQ(db.scalar_text("SELECT title FROM songs WHERE id = 1"), "Caf\u00e9 hymn");
  EXPECT_TRUE(unicode::is_nfc(db.scalar_text("SELECT body FROM songs WHERE id = 1")));
  // The search text leaves out headers and chords.
  EXPECT_EQ(db.scalar_text("SELECT search_text FROM songs WHERE id = 1"), "Bl\u00e9ssed morning");
  // Kept columns survive the rebuild.
  EXPECT_EQ(db.scalar_text("SELECT notes FROM songs WHERE id = 1"), "keep me");
  EXPECT_EQ(table_columns(db, "songs"), (std::vector<std::string>{"id", "title", "lang", "body", "author", "video_url",
                                                            "notes", "key", "updated_at", "search_text",
                                                            "search_latin", "ccli", "copyright"}));
  // The composed form is found; the language check is in force now.
  EXPECT_EQ(fts_match(db, "\"caf\u00e9\""), std::vector<std::int64_t>{1});
  EXPECT_EQ(fts_match(db, "\"grace\""), std::vector<std::int64_t>{2});
  EXPECT_THROW(db.exec("INSERT INTO songs (title, lang, body) VALUES ('x', 'e', 'y')"), sql::SqliteError);
  EXPECT_TRUE(db.scalar_int("SELECT count(*) FROM sqlite_master WHERE name = 'book_numbers_song'"));
}

TEST(MigrateSongs, VersionTwoKeepsItsTableButGetsSearchTextAndNewIndex) {
  sql::Db db(":memory:");
  db.exec(fixture_sql("songs_v2.sql"));
  const std::string table_sql = db.scalar_text("SELECT sql FROM sqlite_master WHERE name = 'songs'");
  migrate_songs(db);

  EXPECT_EQ(db.user_version(), kSongsVersion);
  // Not rebuilt: the stored definition is the old one with search_text and search_latin
  // added at the end.
  EXPECT_EQ(db.scalar_text("SELECT sql FROM sqlite_master WHERE name = 'songs'"),
            table_sql.substr(0, table_sql.size() - 1) +
                ", search_text TEXT, search_latin TEXT, ccli TEXT, copyright TEXT)");
  EXPECT_EQ(db.scalar_text("SELECT search_text FROM songs WHERE id = 1"), "എന്റെ ദൈവം\nente daivam");
  // Whole Malayalam words (the vowel sign and virama stay inside the token) and the Latin spelling.
  EXPECT_EQ(fts_match(db, "\"ദൈവം\""), std::vector<std::int64_t>{1});
  EXPECT_EQ(fts_match(db, "\"ദ\""), std::vector<std::int64_t>{});
  EXPECT_EQ(fts_match(db, "\"daivam\""), std::vector<std::int64_t>{1});
  EXPECT_EQ(fts_match(db, "\"morn\"*"), std::vector<std::int64_t>{2});
}

TEST(MigrateSongs, TriggersKeepTheIndexInStepAndFallBackToTheBody) {
  sql::Db db(":memory:");
  db.exec(fixture_sql("songs_v2.sql"));
  migrate_songs(db);

  db.exec("INSERT INTO songs (id, title, lang, body, search_text) VALUES (9, 'Plain', 'en', 'river of life', NULL)");
  EXPECT_EQ(fts_match(db, "\"river\""), std::vector<std::int64_t>{9});
  db.exec("UPDATE songs SET body = 'ocean of love' WHERE id = 9");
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
  migrate_songs(db);
  const std::string fts_sql = db.scalar_text("SELECT sql FROM sqlite_master WHERE name = 'songs_fts'");
  const std::string before_prefix = std::string(fts_sql).replace(fts_sql.find("prefix='1 2', "), 14, "");
  db.exec("DROP INDEX songs_hits; DROP INDEX songs_lang_title; DROP TABLE songs_fts; " + before_prefix +
          "; INSERT INTO songs_fts (songs_fts) VALUES ('rebuild');");

  migrate_songs(db);
  EXPECT_EQ(db.user_version(), kSongsVersion);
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
  db.exec("PRAGMA user_version = 7");
  const std::string fts_sql = db.scalar_text("SELECT sql FROM sqlite_master WHERE name = 'songs_fts'");
  migrate_songs(db);
  EXPECT_EQ(db.user_version(), 7);
  EXPECT_FALSE(db.has_column("songs", "search_text"));
  EXPECT_EQ(db.scalar_text("SELECT sql FROM sqlite_master WHERE name = 'songs_fts'"), fts_sql);
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM sqlite_master WHERE name = 'songs_hits'"), 1);
}

// A file of version 3 (as the program before the licence fields left it) takes only the
// last step: its songs and search index stay as they were, it gains the two song fields and
// the usage table, and the backup hook runs once before that step.
TEST(MigrateSongs, VersionThreeGainsTheRightsFieldsAndTheUsageTable) {
  sql::Db db(":memory:");
  db.exec(fixture_sql("songs_v3.sql"));
  int backups = 0;
  migrate_songs(db, [&] { ++backups; });
  EXPECT_EQ(backups, 1);
  EXPECT_EQ(db.user_version(), 4);
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM songs WHERE ccli IS NULL AND copyright IS NULL"), 3);
  EXPECT_EQ(fts_match(db, "\"morning\""), std::vector<std::int64_t>{3});
  EXPECT_EQ(table_columns(db, "song_usage"),
            (std::vector<std::string>{"id", "song_id", "title", "ccli", "event_id", "day", "used_at"}));
  // One use per song, event and day is the table's own rule.
  db.exec("INSERT INTO song_usage (song_id, title, event_id, day, used_at) VALUES (1, 'a', 5, '2026-01-04', 'x')");
  EXPECT_THROW(db.exec("INSERT INTO song_usage (song_id, title, event_id, day, used_at) VALUES (1, 'a', 5, "
                       "'2026-01-04', 'y')"),
               sql::SqliteError);
  migrate_songs(db, [&] { ++backups; });
  EXPECT_EQ(backups, 1) << "a current file is not backed up again";
}

// The step and its version number are one transaction: a step that fails part-way (here the
// usage table is already there) leaves the file at version 3 with no new column.
TEST(MigrateSongs, AFailedRightsStepLeavesVersionThree) {
  sql::Db db(":memory:");
  db.exec(fixture_sql("songs_v3.sql"));
  db.exec("CREATE TABLE song_usage (id INTEGER PRIMARY KEY)");
  EXPECT_THROW(migrate_songs(db), sql::SqliteError);
  EXPECT_EQ(db.user_version(), 3);
  EXPECT_FALSE(db.has_column("songs", "ccli"));
}

TEST(MigrateSongs, AFailedLadderLeavesNothingBehind) {
  sql::Db db(":memory:");
  db.exec(fixture_sql("songs_v0.sql"));
  // A language the new table's check refuses makes the rebuild fail halfway.
  db.exec("INSERT INTO songs (id, title, lang, body) VALUES (3, 'Bad', 'x', 'body')");
  EXPECT_THROW(migrate_songs(db), sql::SqliteError);
  EXPECT_EQ(db.user_version(), 0);
  EXPECT_EQ(db.scalar_text("SELECT title FROM songs WHERE id = 1"), "Cafe\u0301 hymn") << "rolled back";
  EXPECT_FALSE(db.has_column("songs", "search_text"));
}

}  // namespace
}  // namespace lyrics
