#pragma once
// The song library's forward-only schema ladder, keyed on user_version. It runs at
// start-up right after songs.db is opened (any error fails start-up), and on every
// library the seed builder makes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/sqlite.h"

namespace lyrics {

// 3: search text and keys; 4: licence number, copyright and the song usage record.
inline constexpr int kSongsVersion = 4;

// before_upgrade, when given, runs once before a step changes an existing library (a file
// with songs in it at an older version), so the library as it was can be had back.
void migrate_songs(sql::Db& db, const std::function<void()>& before_upgrade = {});

// Writes the first layout the program shipped (user_version 0: the songs and their book
// numbers) into an empty database. The seed builder starts from it and lets the ladder
// take it from there, so a seed has exactly the tables, indexes and triggers a migrated
// library has; tests and benchmarks make their libraries the same way.
void create_first_songs_layout(sql::Db& db);

// The full-text index of songs and the triggers that keep it in step (dropped and made
// again by the ladder).
void create_songs_fts(sql::Db& db);

// Bringing the keyed Latin search text (search_latin) up to date when it was made by
// another derivation than the current one (indic::latin_derivation), or never: a batch
// of songs is read under the library's lock, derived without it (the costly part), and
// stored under it again, with how far the work has got, so song commands wait at most
// for one batch's reads or writes.
struct SearchLatinBatch {
  struct Song {
    std::int64_t id = 0;
    std::string title, body;
    std::optional<std::string> stored, derived;
  };
  std::string stamp;  // the derivation the batch is made with
  std::vector<Song> songs;
  std::int64_t next_id = 0;
  bool last = false;  // no song after these
};
// The next batch of at most `batch` songs, or nothing when every song is current.
std::optional<SearchLatinBatch> read_search_latin_batch(sql::Db& db, std::int64_t batch);
void derive_search_latin(SearchLatinBatch& batch);
void store_search_latin(sql::Db& db, const SearchLatinBatch& batch);
// All three in one go, under the caller's lock; true once every song is current.
bool refresh_search_latin(sql::Db& db, std::int64_t batch);

// The batch start-up uses: long enough to finish a large library in seconds, short enough
// that a song command waiting for the library's lock does not notice (bench/songs).
inline constexpr std::int64_t kSearchRefreshBatch = 50;

}  // namespace lyrics
