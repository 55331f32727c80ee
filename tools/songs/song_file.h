#pragma once
// The seed song library is kept as one plain text file per song:
//
//   title: Amazing Grace
//   author: John Newton (1779)
//   key: G
//   ---
//   #Verse 1
//   [G]Amazing grace! how [C]sweet the [G]sound
//
// Header lines "name: value" up to a line "---", then the body in the song body format.
// title is required; author and key are optional; lang defaults to the name of the
// folder the file sits in (library/en/..., library/ml/...).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lyrics/songs.h"
#include "util/sqlite.h"

namespace seed {

// Reads one song file; lang is the default language. Throws std::runtime_error naming
// the problem (unknown header, no "---" line, missing title).
lyrics::SongInput parse_song_file(std::string_view text, const std::string& lang);

// Every *.txt file under library, in path order (so song ids are the same on every build).
std::vector<std::filesystem::path> song_files(const std::filesystem::path& library);

// Fills db (an empty database) with the song library at the current schema version:
// the tables of the oldest seed layout, brought up by the program's own ladder, then
// every song saved the way the song editor saves it. Answers the number of songs.
std::size_t build_seed(sql::Db& db, const std::filesystem::path& library);

}  // namespace seed
