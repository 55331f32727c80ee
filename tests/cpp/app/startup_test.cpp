/*
 * Runs app::start_up on a temporary data folder and a resource folder with a seed library, then
 * judges the result by the files on disk, the log and the returned state. Several tests start
 * twice and plant files or rows in between, so that the second call plays the next launch of the
 * program. The fixture gives each test fresh folders and resets the log at the end. The move of a
 * former data folder is tested apart from start-up, on two folders made for each case.
 */
#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/log.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::make_resource_dir;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// tmp has to stay the first member, because data and resource are built from it in declaration
// order. SetUp creates resource but leaves data missing, so a first start must make it. TearDown
// runs before tmp is destroyed, so the log is reset while its folder still exists.
struct StartupTest : ::testing::Test {
  TempDir tmp;
  fs::path data = tmp / "data";
  fs::path resource = tmp / "resource";
  void SetUp() override { make_resource_dir(resource); }
  void TearDown() override { applog::reset_for_tests(); }
  app::Settings settings() const {
    app::Settings s;
    s.data_dir = data;
    s.resource_dir = resource;
    return s;
  }
};

TEST_F(StartupTest, FirstStartMakesEverything) {
  auto state = app::start_up(settings());
  EXPECT_TRUE(fs::is_regular_file(data / "songs.db"));
  EXPECT_FALSE(fs::exists(data / "songs.db.part"));
  EXPECT_TRUE(fs::is_directory(data / "bibles"));
  EXPECT_TRUE(fs::is_directory(data / "logs"));
  // The seed is a version-0 library, so a 4 here shows that the copy was also migrated. The
  // resource folder holds no events.db, so version 13 and the nine themes come from start_up
  // itself.
  EXPECT_EQ(state->songs.lock()->user_version(), 4);
  EXPECT_EQ(state->events.lock()->user_version(), 13);
  EXPECT_EQ(state->events.lock()->scalar_int("SELECT count(*) FROM themes"), 9);
  const std::string log = read_file(data / "logs" / "candlewick.log");
  EXPECT_NE(log.find(" INFO Candlewick 0.1.0 started on linux "), std::string::npos) << log;
}

TEST_F(StartupTest, ALeftoverPartIsOverwrittenAndAnExistingLibraryNeverReplaced) {
  // write_file creates the data folder too, so this start finds an existing folder with half a
  // copy and no songs.db.
  write_file(data / "songs.db.part", "half a copy");
  app::start_up(settings());
  EXPECT_FALSE(fs::exists(data / "songs.db.part"));
  {
    // The inner scope closes this connection before the next start opens the same file.
    sql::Db songs((data / "songs.db").string());
    songs.exec("INSERT INTO songs (title, lang, body) VALUES ('Mine', 'en', 'my words')");
  }
  app::start_up(settings());
  sql::Db songs((data / "songs.db").string());
  EXPECT_EQ(songs.scalar_int("SELECT count(*) FROM songs WHERE title = 'Mine'"), 1);
}

TEST_F(StartupTest, AMissingSeedFailsWithTheLibraryMessage) {
  fs::remove(resource / "songs.db");
  try {
    app::start_up(settings());
    // FAIL returns from the test, so the checks after the catch are not reached when start_up
    // succeeds.
    FAIL() << "start-up should fail";
  } catch (const app::StartupError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not create your song library: No such file or directory (os error 2)");
  }
  EXPECT_FALSE(fs::exists(data / "songs.db"));
  EXPECT_FALSE(fs::exists(data / "songs.db.part"));
  // The message is in the log although start_up threw, so logging has to be running before the
  // library is copied.
  EXPECT_NE(read_file(data / "logs" / "candlewick.log").find("ERROR Could not create your song library"),
            std::string::npos);
}

TEST_F(StartupTest, CorruptOrForeignFilesFailWithoutBeingTouched) {
  const struct {
    const char* name;
    const char* file;
    std::string content;
  } cases[] = {
      {"songs.db not SQLite", "songs.db", std::string(4096, 'x')},
      {"events.db not SQLite", "events.db", std::string(4096, 'y')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case begins without a data folder; otherwise the broken songs.db of the first case
    // would make the second fail for the wrong reason.
    fs::remove_all(data);
    if (std::string(c.file) == "events.db") app::start_up(settings());  // a good songs.db first
    write_file(data / c.file, c.content);
    EXPECT_THROW(app::start_up(settings()), app::StartupError);
    EXPECT_EQ(read_file(data / c.file), c.content);
  }
}

TEST_F(StartupTest, AMissingCrossReferenceDatabaseIsFatal) {
  fs::remove(resource / "crossrefs.sqlite");
  EXPECT_THROW(app::start_up(settings()), app::StartupError);
}

TEST_F(StartupTest, AnUnwritableDataFolderIsFatal) {
  // A data folder below a plain file can never be made, whoever runs the test.
  write_file(tmp / "plain-file", "x");
  // settings() returns a copy, so the changed path stays local to this test.
  auto s = settings();
  s.data_dir = tmp / "plain-file" / "data";
  try {
    app::start_up(s);
    FAIL() << "start-up should fail";
  } catch (const app::StartupError& e) {
    EXPECT_EQ(std::string(e.what()), "Not a directory (os error 20)");
  }
}

TEST_F(StartupTest, UnfinishedImportsAndDownloadsAreCleanedUp) {
  write_file(data / "media" / ".import-12-1.tmp", "x");
  write_file(data / "media" / ".cwtheme-3-0.tmp", "x");
  write_file(data / "media" / "7-thumb.jpg.tmp-31", "x");
  write_file(data / "bibles" / "web.sqlite.part", "x");
  // web has both its file and an .old, so the .old is surplus. kjv has just the .old, which is the
  // last copy left and must be renamed back, not deleted.
  write_file(data / "bibles" / "web.sqlite", "new");
  write_file(data / "bibles" / "web.sqlite.old", "x");
  write_file(data / "bibles" / "kjv.sqlite.old", "moved aside");
  write_file(data / "bibles" / "notes.txt", "keep");
  app::start_up(settings());
  EXPECT_FALSE(fs::exists(data / "media" / ".import-12-1.tmp"));
  EXPECT_FALSE(fs::exists(data / "media" / ".cwtheme-3-0.tmp"));
  EXPECT_FALSE(fs::exists(data / "media" / "7-thumb.jpg.tmp-31"));
  EXPECT_FALSE(fs::exists(data / "bibles" / "web.sqlite.part"));
  EXPECT_FALSE(fs::exists(data / "bibles" / "web.sqlite.old"));
  EXPECT_EQ(read_file(data / "bibles" / "web.sqlite"), "new");
  // A replacement that stopped between moving the installed Bible aside and putting the
  // new one in place: the old file comes back.
  EXPECT_FALSE(fs::exists(data / "bibles" / "kjv.sqlite.old"));
  EXPECT_EQ(read_file(data / "bibles" / "kjv.sqlite"), "moved aside");
  EXPECT_TRUE(fs::exists(data / "bibles" / "notes.txt"));
}

TEST_F(StartupTest, MediaFilesAndRowsAgreeAfterStart) {
  // What a crash can leave: a copy renamed into the folder whose row never committed, and
  // a row whose file was already removed.
  app::start_up(settings());
  {
    sql::Db events((data / "events.db").string());
    // The fixed ids match the file names: row 1 gets its file below, row 2 has none, and 3.png is
    // a file without a row.
    events.exec("INSERT INTO media (id, kind, name, file) VALUES (1, 'image', 'kept', '1.png'), "
                "(2, 'image', 'gone', '2.png')");
  }
  write_file(data / "media" / "1.png", "x");
  write_file(data / "media" / "3.png", "no row");
  // This file has no row either, but its name is not a number like those of the imported files, so
  // it must stay.
  write_file(data / "media" / "holiday.png", "not ours");
  auto state = app::start_up(settings());
  EXPECT_TRUE(fs::exists(data / "media" / "1.png"));
  EXPECT_FALSE(fs::exists(data / "media" / "3.png"));
  EXPECT_TRUE(fs::exists(data / "media" / "holiday.png"));
  EXPECT_EQ(state->events.lock()->scalar_int("SELECT group_concat(id) FROM media"), 1);
}

TEST(MoveFormerData, MovesOnlyWhenTheNewFolderHasNoEvents) {
  const struct {
    const char* name;
    bool data_has_events;
    bool expect_moved;
  } cases[] = {
      {"fresh data folder: both moved", false, true},
      {"data folder already has events.db: nothing moved", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path former = tmp / "old", data = tmp / "new";
    write_file(former / "events.db", "old events");
    write_file(former / "media" / "1.png", "picture");
    if (c.data_has_events) write_file(data / "events.db", "new events");
    app::move_former_data(former, data);
    // In the second case the new folder has no media, yet the picture stays behind: an existing
    // events.db stops the whole move, not just its own file.
    EXPECT_EQ(fs::exists(data / "media" / "1.png"), c.expect_moved);
    EXPECT_EQ(fs::exists(former / "events.db"), !c.expect_moved);
    EXPECT_EQ(read_file(data / "events.db"), c.expect_moved ? "old events" : "new events");
  }
}

}  // namespace
