#pragma once
// Songs out of the library as OpenLyrics 0.9 files, so a church can take its songs to
// another program: titles, authors, key, CCLI number, copyright, the verses with their
// chords and transliteration lines, each verse's language, and the order they are sung in.
// What the format has no word for (a stanza's own header and hotkey) goes into an attribute
// of this program's namespace, which other programs skip; read_openlyrics reads it back, so
// an export imports as the songs it was made from.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/locked.h"
#include "lyrics/songs.h"
#include "util/sqlite.h"

namespace song_import {

inline constexpr const char* kOpenLyricsNs = "http://openlyrics.info/namespace/2009/song";
inline constexpr const char* kCandlewickNs = "https://candlewick.app/namespace/openlyrics";

// One song as an OpenLyrics document.
std::string openlyrics_document(const lyrics::Song& song);

// A file name for the song: its title without characters file systems refuse, ".xml".
std::string export_file_name(const std::string& title);

// The `export_songs` command: the songs with these ids (all when nothing is given, in id
// order) written as OpenLyrics files into the folder `path` (made when missing), or into
// one zip file when `path` ends in ".zip". Names that two songs would share get " (2)", …
// Answers how many songs were written. Throws core::CommandError naming what is wrong.
std::int64_t export_songs(core::Locked<sql::Db>& songs, const std::optional<std::vector<std::int64_t>>& ids,
                          const std::string& path);

}  // namespace song_import
