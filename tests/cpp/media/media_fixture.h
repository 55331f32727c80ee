/*
 * Gives the media tests a base class that sets up an in-memory database and a source folder, plus
 * helpers that write input files and report what an import left behind. `SetUp` does not create
 * the media folder, so code under test has to cope with its absence, and `media_files` reads that
 * as empty.
 */
#pragma once
// A fresh events database (only the tables media code touches) and a temporary data folder
// per test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../temp_dir.h"
#include "util/sqlite.h"

namespace media_test {

namespace fs = std::filesystem;

// `media.file` may be null because a row exists before its file name, which contains the row's id,
// can be known.
inline constexpr const char* kSchema = R"sql(
CREATE TABLE events (id INTEGER PRIMARY KEY, name TEXT NOT NULL, date TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, bg_mode TEXT NOT NULL DEFAULT 'inherit', bg_color TEXT,
  bg_media INTEGER, bg_dim INTEGER NOT NULL DEFAULT 0, bg_text TEXT, bg_fit TEXT, theme_id INTEGER,
  template INTEGER NOT NULL DEFAULT 0);
CREATE TABLE event_items (id INTEGER PRIMARY KEY,
  event_id INTEGER NOT NULL REFERENCES events(id) ON DELETE CASCADE, position INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('song', 'bible', 'slide', 'clock', 'timer', 'image', 'video', 'audio')),
  title TEXT, song_id INTEGER, lang TEXT, translations TEXT, book TEXT, chapter INTEGER, verse_start INTEGER,
  verse_end INTEGER, body TEXT, timer_mode TEXT, duration_secs INTEGER, target_time TEXT, clock_format TEXT,
  show_seconds INTEGER, bg_mode TEXT NOT NULL DEFAULT 'inherit', bg_color TEXT, bg_media INTEGER,
  bg_dim INTEGER NOT NULL DEFAULT 0, bg_text TEXT, bg_fit TEXT, transition TEXT, theme_id INTEGER,
  media_id INTEGER, autoplay INTEGER, repeat INTEGER);
CREATE TABLE media (id INTEGER PRIMARY KEY, kind TEXT NOT NULL CHECK (kind IN ('image', 'video', 'audio')),
  name TEXT NOT NULL, file TEXT, thumb TEXT, bytes INTEGER NOT NULL DEFAULT 0, last_used TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
)sql";

struct MediaTest : ::testing::Test {
  sql::Db db{":memory:"};
  cw_test::TempDir tmp{"cw-media"};
  // Initialised in declaration order: `tmp` must stay above `root`, and `root` before the two
  // folders built from it.
  fs::path root = tmp.path(), media_dir = root / "media", src_dir = root / "src";

  void SetUp() override {
    // SQLite leaves foreign keys off by default for a connection; without this the cascade from
    // `events` to `event_items` would not run.
    db.exec("PRAGMA foreign_keys = ON");
    db.exec(kSchema);
    fs::create_directories(src_dir);
  }

  // Writes a source file (head, then zero bytes up to `size` when size > head length).
  fs::path source(const std::string& name, std::string_view head, std::uintmax_t size = 0) {
    const fs::path p = src_dir / name;
    {
      // The block closes the stream, so the head is on disk before the file is resized.
      std::ofstream out(p, std::ios::binary);
      out.write(head.data(), static_cast<std::streamsize>(head.size()));
    }
    // With the 16-byte `kPng` and size 100 this adds 84 zero bytes; the default size 0 leaves the
    // head as it is.
    if (size > head.size()) fs::resize_file(p, size);
    return p;
  }

  // Names of the files in the media folder.
  std::vector<std::string> media_files() const {
    std::vector<std::string> out;
    if (!fs::exists(media_dir)) return out;
    for (const auto& e : fs::directory_iterator(media_dir)) out.push_back(e.path().filename().string());
    // Directory order is unspecified, so sorting makes the list comparable.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::int64_t media_rows() { return db.scalar_int("SELECT count(*) FROM media"); }
};

inline const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(8, '\0');
inline const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(12, '\0');

}  // namespace media_test
