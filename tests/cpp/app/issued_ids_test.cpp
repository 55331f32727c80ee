// Files written before the program recorded the ids it gave out: ids their run sheets and
// themes still name are not given to new songs, pictures or themes after start-up.
#include <gtest/gtest.h>

#include "app/startup.h"
#include "core/log.h"
#include "lyrics/songs.h"
#include "media/import.h"
#include "test_support.h"
#include "themes/store.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::write_file;

TEST(IssuedIds, IdsAnOlderFileStillNamesAreNotGivenOutAgain) {
  TempDir tmp;
  testing_support::make_resource_dir(tmp / "resource");
  app::Settings settings;
  settings.data_dir = tmp / "data";
  settings.resource_dir = tmp / "resource";
  const fs::path data = tmp / "data";
  app::start_up(settings);
  {
    // What a program that kept no record leaves: an event, items and a theme naming a song
    // (9), pictures (12, 14, 30) and a theme (20) that were the newest and are gone.
    sql::Db songs((data / "songs.db").string()), events((data / "events.db").string());
    songs.exec("DROP TABLE IF EXISTS issued_ids");
    events.exec(
        "DROP TABLE IF EXISTS issued_ids;"
        "INSERT INTO events (id, name, bg_media) VALUES (1, 'Old', 14);"
        "INSERT INTO event_items (id, event_id, position, kind, song_id, media_id, theme_id) VALUES"
        "  (1, 1, 0, 'song', 9, NULL, 20), (2, 1, 1, 'image', NULL, 12, NULL);"
        "UPDATE themes SET json = json_set(json, '$.background.media_id', 30) WHERE id = 1;");
  }
  auto state = app::start_up(settings);

  lyrics::SongInput song;
  song.title = "New";
  song.lang = "en";
  song.body = "la";
  EXPECT_EQ(state->songs.with([&](sql::Db& db) { return lyrics::create_song(db, song); }), 10);
  EXPECT_EQ(state->events.with([](sql::Db& db) { return themes::create_theme(db, "New", themes::Theme{}); }), 21);
  const fs::path picture = tmp / "new.png";
  write_file(picture, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(8, '\0'));
  EXPECT_EQ(media::import_file(state->events, state->paths.media, picture, std::nullopt).id, 31);
  applog::reset_for_tests();
}

}  // namespace
