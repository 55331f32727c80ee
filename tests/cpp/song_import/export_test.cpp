// OpenLyrics export: the whole library as it ships goes out and comes back as the same songs,
// in a folder or in one zip; and what the export refuses.
#include "song_import/export.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "../app/test_support.h"
#include "core/errors.h"
#include "lyrics/migrate.h"
#include "song_file.h"
#include "song_import/import.h"
#include "song_import/song_file.h"

namespace song_import {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

struct ExportTest : ::testing::Test {
  core::Locked<sql::Db> seed{":memory:"};
  core::Locked<sql::Db> back{":memory:"};
  TempDir dir;

  void SetUp() override {
    seed.with([](sql::Db& db) { seed::build_seed(db, fs::path(CANDLEWICK_SOURCE_DIR) / "tools/songs/library"); });
    back.with([](sql::Db& db) {
      lyrics::create_first_songs_layout(db);
      lyrics::migrate_songs(db);
    });
  }

  static std::vector<lyrics::Song> all(core::Locked<sql::Db>& lib) {
    return lib.with([](sql::Db& db) {
      std::vector<lyrics::Song> out;
      auto q = db.prepare("SELECT id FROM songs ORDER BY title, id");
      while (q.step()) out.push_back(lyrics::get_song(db, q.int64(0), std::nullopt, std::nullopt));
      return out;
    });
  }

  static std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string error_of(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const core::CommandError& e) {
      return e.what();
    }
    return "(no error)";
  }
};

// What a song is to the operator: its fields and its slides as they show (labels, hotkeys,
// lines with their chords, transliteration). The body text itself may differ in where its
// "~" lines stand, which the format does not keep: they are collected after each stanza.
void expect_same_songs(const std::vector<lyrics::Song>& want, const std::vector<lyrics::Song>& got) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].title);
    EXPECT_EQ(got[i].title, want[i].title);
    EXPECT_EQ(got[i].lang, want[i].lang);
    EXPECT_EQ(got[i].author, want[i].author);
    EXPECT_EQ(got[i].original_key, want[i].original_key);
    EXPECT_EQ(got[i].ccli, want[i].ccli);
    EXPECT_EQ(got[i].copyright, want[i].copyright);
    EXPECT_EQ(got[i].slides, want[i].slides);
  }
}

TEST_F(ExportTest, TheSeedLibraryComesBackUnchanged) {
  // Some songs get the licence fields too, with characters XML must escape.
  seed.with([](sql::Db& db) {
    db.exec("UPDATE songs SET ccli = CAST(id * 1001 AS TEXT), copyright = '\u00a9 ' || id || ' <Words> & \"Music\"' "
            "WHERE id % 3 = 0");
  });
  const std::vector<lyrics::Song> want = all(seed);
  ASSERT_GT(want.size(), 70u);

  const fs::path folder = dir / "export";
  EXPECT_EQ(export_songs(seed, std::nullopt, folder.string()), static_cast<std::int64_t>(want.size()));
  const ImportSummary summary = import_songs(back, files_in(folder), std::nullopt);
  EXPECT_TRUE(summary.failed.empty()) << summary.failed.front().path << ": " << summary.failed.front().error;
  EXPECT_TRUE(summary.warnings.empty());
  EXPECT_EQ(summary.imported.size(), want.size());
  expect_same_songs(want, all(back));
}

// The zip holds the same files as the folder, one per song.
TEST_F(ExportTest, AZipHoldsWhatTheFolderWould) {
  const fs::path folder = dir / "folder", zip = dir / "songs.ZIP";
  export_songs(seed, std::nullopt, folder.string());
  EXPECT_GT(export_songs(seed, std::nullopt, zip.string()), 0);

  std::map<std::string, std::string> in_folder, in_zip;
  for (const std::string& p : files_in(folder)) in_folder[fs::path(p).filename().string()] = testing_support::read_file(p);
  std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), archive_read_free);
  archive_read_support_format_zip(a.get());
  ASSERT_EQ(archive_read_open_filename(a.get(), zip.c_str(), 1 << 16), ARCHIVE_OK);
  archive_entry* e = nullptr;
  while (archive_read_next_header(a.get(), &e) == ARCHIVE_OK) {
    std::string text(static_cast<std::size_t>(archive_entry_size(e)), '\0');
    ASSERT_EQ(archive_read_data(a.get(), text.data(), text.size()), static_cast<la_ssize_t>(text.size()));
    in_zip[archive_entry_pathname(e)] = text;
  }
  EXPECT_EQ(in_zip, in_folder);
  EXPECT_FALSE(fs::exists(dir / "songs"));
}

// Chosen songs only, in the order given; titles that make the same file name are told apart;
// a title's slashes and colons do not make folders.
TEST_F(ExportTest, ChosenSongsAndTheirFileNames) {
  std::vector<std::int64_t> ids;
  seed.with([&](sql::Db& db) {
    for (const char* title : {"Grace: a/b", "grace- a-b", "..."}) {
      lyrics::SongInput in{title, "en", "#Refrain @r\nLa [G]la", std::nullopt, std::nullopt, std::nullopt};
      ids.push_back(lyrics::create_song(db, in));
    }
  });
  const fs::path folder = dir / "chosen";
  EXPECT_EQ(export_songs(seed, ids, folder.string()), 3);
  std::vector<std::string> names;
  for (const std::string& p : files_in(folder)) names.push_back(fs::path(p).filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"Grace- a-b.xml", "Song.xml", "grace- a-b (2).xml"}));
  const SongFile back_in = read_openlyrics(testing_support::read_file(folder / "Song.xml"));
  EXPECT_EQ(back_in.title, "...");
  EXPECT_EQ(back_in.body, "#Refrain @r\nLa [G]la");
}

TEST_F(ExportTest, RefusesWhatItCannotWrite) {
  std::ofstream(dir / "a-file") << "x";
  const struct {
    const char* name;
    std::optional<std::vector<std::int64_t>> ids;
    std::string path;
    std::string error;
  } cases[] = {
      {"relative path", std::nullopt, "songs", "Choose a folder or a .zip file to export the songs to."},
      {"empty path", std::nullopt, "", "Choose a folder or a .zip file to export the songs to."},
      {"a song that is gone", std::vector<std::int64_t>{1, 99999}, (dir / "x").string(),
       "A song chosen for export (number 99999) is no longer in the library."},
      {"nothing chosen", std::vector<std::int64_t>{}, (dir / "y").string(), "There are no songs to export."},
      {"a file where the folder should be", std::nullopt, (dir / "a-file").string(),
       "Could not export the songs to " + (dir / "a-file").string() + ": it is not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = error_of([&] { export_songs(seed, c.ids, c.path); });
    EXPECT_EQ(got.substr(0, c.error.size()), c.error);
  }
  EXPECT_FALSE(fs::exists(dir / "x"));
}

}  // namespace
}  // namespace song_import
