#pragma once
// The `import_songs` command: song files read and added to the library one by one, each
// in its own transaction, with duplicates skipped and each failure kept with its reason.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/locked.h"
#include "util/json.h"
#include "util/sqlite.h"

namespace song_import {

// A song file is a few kilobytes; anything past this is not one and is not read at all.
inline constexpr std::uintmax_t kMaxSongFileBytes = 1024 * 1024;

struct ImportFailure {
  std::string path;
  std::string error;
  bool operator==(const ImportFailure&) const = default;
};
void to_json(ordered_json& j, const ImportFailure& f);

// Something of an imported file that did not come along (SongFile::warnings).
struct ImportWarning {
  std::string path;
  std::string warning;
  bool operator==(const ImportWarning&) const = default;
};
void to_json(ordered_json& j, const ImportWarning& w);

struct ImportSummary {
  std::vector<std::int64_t> imported;   // new song ids, in the order of the paths
  std::vector<std::string> duplicates;  // paths of songs the library already has
  std::vector<ImportFailure> failed;
  std::vector<ImportWarning> warnings;  // of imported songs only, in the order of the paths
};
void to_json(ordered_json& j, const ImportSummary& s);

// Called as each file starts: index counts from 1 up to total.
using Progress = std::function<void(std::size_t index, std::size_t total, const std::string& path)>;

// Reads a song file's bytes, refusing anything that is not a regular file of at most
// kMaxSongFileBytes. Throws core::CommandError.
std::string read_song_bytes(const std::filesystem::path& path);

// What two songs must share to be the same song: lyric text without chords, headers,
// transliteration lines or any white space.
std::string lyrics_key(std::string_view body);

// The id of a song with this title, language and lyrics (lyrics_key), if the library has one.
std::optional<std::int64_t> find_duplicate(sql::Db& songs, std::string_view title, std::string_view lang,
                                           std::string_view body);

// Takes the song library's lock only around each file's database work. `lang` is the
// language for songs whose file neither says nor shows which language they are in.
ImportSummary import_songs(core::Locked<sql::Db>& songs, const std::vector<std::string>& paths,
                           const std::optional<std::string>& lang, const Progress& progress = {});

}  // namespace song_import
