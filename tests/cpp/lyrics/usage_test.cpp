// The song usage record: what counts as a use, the report of a period, its CSV, and removing
// old uses.
#include "lyrics/usage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../temp_dir.h"
#include "core/errors.h"
#include "lyrics/migrate.h"
#include "lyrics/songs.h"

namespace lyrics {
namespace {

using Opt = std::optional<std::string>;
// One constant serves both kinds of absent value, since std::nullopt converts to any
// std::optional: a song without a CCLI number and a use without an event.
constexpr std::nullopt_t kNull = std::nullopt;

// GoogleTest builds a new fixture for each test, so every test starts with its own in-memory
// database, two songs and no recorded uses. The ids come from create_song, so no test has to
// assume their values.
struct UsageTest : ::testing::Test {
  sql::Db db{":memory:"};
  std::int64_t grace = 0, yeshu = 0;
  void SetUp() override {
    create_first_songs_layout(db);
    migrate_songs(db);
    grace = add("Amazing Grace", "22025");
    yeshu = add("\u0d2f\u0d47\u0d36\u0d41", kNull, "ml");
  }
  std::int64_t add(const std::string& title, Opt ccli, const std::string& lang = "en") {
    SongInput in{title, lang, "La", kNull, kNull, kNull};
    in.ccli = std::move(ccli);
    return create_song(db, in);
  }
  // Only CommandError is turned into text; any other exception escapes and fails the test. A call
  // that unexpectedly succeeds gives "(no error)", which shows up plainly in the failed
  // comparison.
  std::string error_of(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const core::CommandError& e) {
      return e.what();
    }
    return "(no error)";
  }
};

// One use per song per event per day, however often it goes live; another event, another
// day or the Songs tab (no event) each count again.
TEST_F(UsageTest, ASongCountsOncePerEventPerDay) {
  // The order of the steps matters, because all run against one database and each expected result
  // depends on the uses already recorded.
  const struct {
    const char* name;
    std::int64_t* song;
    std::optional<std::int64_t> event;
    const char* when;
    bool counted;
  } steps[] = {
      {"first time live", &grace, 7, "2026-03-01 10:05:00", true},
      {"the next verse, same service", &grace, 7, "2026-03-01 10:07:00", false},
      {"sung again at the end", &grace, 7, "2026-03-01 11:55:00", false},
      {"the evening service", &grace, 8, "2026-03-01 18:30:00", true},
      {"from the Songs tab", &grace, kNull, "2026-03-01 19:00:00", true},
      {"from the Songs tab again", &grace, kNull, "2026-03-01 20:00:00", false},
      {"the same event a week later", &grace, 7, "2026-03-08 10:05:00", true},
      {"another song in the same service", &yeshu, 7, "2026-03-01 10:20:00", true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(record_song_use_at(db, *s.song, s.event, s.when), s.counted);
  }
  // Grace reaches 4 from event 7 on 1 March, event 8, the use without an event, and event 7 again
  // on 8 March; the three repeats add nothing.
  EXPECT_EQ(song_usage(db, "2026-03-01", "2026-03-31"),
            (std::vector<UsageRow>{{grace, "Amazing Grace", "22025", 4, "2026-03-08 10:05:00"},
                                   {yeshu, "\u0d2f\u0d47\u0d36\u0d41", kNull, 1, "2026-03-01 10:20:00"}}));
  EXPECT_EQ(error_of([&] { record_song_use_at(db, 999, 7, "2026-03-01 10:00:00"); }),
            "The song is no longer in the library.");
  // No earlier step used event 9, so this counts whatever date the test runs on.
  EXPECT_TRUE(record_song_use(db, yeshu, 9)) << "the command counts today";
}

// The period includes both dates; a use keeps the title and number the song had when shown,
// and the report names a song as it was last shown, even after it was deleted.
TEST_F(UsageTest, TheReportCoversItsDatesAndKeepsWhatWasShown) {
  // The four uses sit one second either side of the period's two edges, on different days and for
  // different events, so the once-per-day rule cannot hide any.
  record_song_use_at(db, grace, 1, "2026-02-28 23:59:59");
  record_song_use_at(db, grace, 2, "2026-03-01 00:00:00");
  // The rename falls between the second and third uses, so the first two carry the old title and
  // number.
  update_song(db, grace, [] {
    SongInput in{"Amazing Grace (My Chains)", "en", "La", kNull, kNull, kNull};
    in.ccli = "4768151";
    return in;
  }());
  record_song_use_at(db, grace, 3, "2026-03-31 23:59:59");
  record_song_use_at(db, grace, 4, "2026-04-01 00:00:00");
  // Deleting before any report is read shows that the reports do not need the song itself.
  delete_song(db, grace);

  // Uses under both titles add up to 2 in a single row, because they share a song id; the later
  // one supplies the title and number.
  EXPECT_EQ(song_usage(db, "2026-03-01", "2026-03-31"),
            (std::vector<UsageRow>{{grace, "Amazing Grace (My Chains)", "4768151", 2, "2026-03-31 23:59:59"}}));
  // The same date at both ends covers that whole day. The old title returns here because the
  // latest use inside this period came before the rename.
  EXPECT_EQ(song_usage(db, "2026-02-28", "2026-02-28"),
            (std::vector<UsageRow>{{grace, "Amazing Grace", "22025", 1, "2026-02-28 23:59:59"}}));
  EXPECT_TRUE(song_usage(db, "2025-01-01", "2025-12-31").empty());

  // Month 13 has the right shape but is still refused. When both dates are bad, as in that row,
  // the first is the one reported.
  const struct {
    const char* from;
    const char* to;
    const char* error;
  } bad[] = {
      {"2026-3-1", "2026-03-31", "The first date must be written as YYYY-MM-DD."},
      {"2026-03-01", "31/03/2026", "The last date must be written as YYYY-MM-DD."},
      {"2026-13-01", "2026-13-31", "The first date must be written as YYYY-MM-DD."},
      {"2026-04-01", "2026-03-01", "The first date of the report comes after its last date."},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.from);
    EXPECT_EQ(error_of([&] { song_usage(db, b.from, b.to); }), b.error);
  }
}

// Columns in a fixed order; a field with a comma, a quote or a line break in quotes (quotes
// doubled); Malayalam as written; a byte-order mark so spreadsheets read it as UTF-8.
TEST_F(UsageTest, TheCsvQuotesWhatNeedsIt) {
  const std::vector<UsageRow> rows = {
      {1, "Holy, Holy, Holy", "1156", 3, "2026-03-29 10:00:00"},
      {2, "The \"Old\" Rugged Cross", kNull, 1, "2026-03-01 10:00:00"},
      {3, "\u0d2f\u0d47\u0d36\u0d41 \u0d0e\u0d7b", "7001", 2, "2026-03-15 18:00:00"},
      {4, "Plain", "12,345", 1, "2026-03-02 09:00:00"},
  };
  // A missing number leaves an empty field between two commas. The escape \xBF ends at the T only
  // because T is not a hex digit; a heading starting with A to F would be swallowed into it.
  EXPECT_EQ(usage_csv(rows),
            "\xEF\xBB\xBFTitle,CCLI number,Times used,Last used\r\n"
            "\"Holy, Holy, Holy\",1156,3,2026-03-29 10:00:00\r\n"
            "\"The \"\"Old\"\" Rugged Cross\",,1,2026-03-01 10:00:00\r\n"
            "\u0d2f\u0d47\u0d36\u0d41 \u0d0e\u0d7b,7001,2,2026-03-15 18:00:00\r\n"
            "Plain,\"12,345\",1,2026-03-02 09:00:00\r\n");
  EXPECT_EQ(usage_csv({}), "\xEF\xBB\xBFTitle,CCLI number,Times used,Last used\r\n");

  cw_test::TempDir dir;
  record_song_use_at(db, grace, 1, "2026-03-01 10:00:00");
  const std::string path = (dir.path() / "usage.csv").string();
  export_song_usage(db, "2026-03-01", "2026-03-31", path);
  // Binary mode keeps the \r\n line ends as stored, so the comparison covers the exact bytes.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), usage_csv(song_usage(db, "2026-03-01", "2026-03-31")));
  // A bare file name is refused despite its .csv ending, as are a full path with another extension
  // and an empty path.
  for (const std::string& where : {std::string("usage.csv"), (dir.path() / "usage.txt").string(), std::string()}) {
    SCOPED_TRACE(where);
    EXPECT_EQ(error_of([&] { export_song_usage(db, "2026-03-01", "2026-03-31", where); }),
              "Choose a place to save a .csv file.");
  }
}

TEST_F(UsageTest, DeletingBeforeADateKeepsThatDay) {
  record_song_use_at(db, grace, 1, "2025-12-31 23:59:59");
  record_song_use_at(db, grace, 2, "2026-01-01 00:00:00");
  record_song_use_at(db, yeshu, 2, "2026-01-02 10:00:00");
  // The result is the number of uses removed: only the one a second before midnight goes, and a
  // repeat finds nothing.
  EXPECT_EQ(delete_song_usage(db, "2026-01-01"), 1);
  EXPECT_EQ(delete_song_usage(db, "2026-01-01"), 0);
  // The size counts songs, not uses; each song has one use left, grace's at the very start of the
  // cutoff day.
  EXPECT_EQ(song_usage(db, "2000-01-01", "2100-12-31").size(), 2u);
  EXPECT_EQ(error_of([&] { delete_song_usage(db, "soon"); }), "The date must be written as YYYY-MM-DD.");
}

}  // namespace
}  // namespace lyrics
