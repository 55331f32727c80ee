#pragma once
// The song library: the `songs` table of songs.db with its full-text index. Every
// function here expects the caller to hold the song library connection's lock for the
// whole call (the command table's on_songs adapter does).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lyrics/body.h"
#include "util/json.h"
#include "util/sqlite.h"

namespace lyrics {

// What the editor sends to create or update a song. When stanzas is present it replaces body.
struct SongInput {
  std::string title;
  std::string lang;
  std::string body;
  std::optional<std::vector<StanzaInput>> stanzas;
  std::optional<std::string> author;
  std::optional<std::string> key;
  // The song's licence number with the licensing body (digits as written) and its
  // copyright line, shown on the screens with the lyrics.
  std::optional<std::string> ccli = std::nullopt;
  std::optional<std::string> copyright = std::nullopt;
};
void from_json(const json& j, SongInput& s);

struct SongHit {
  std::int64_t id;
  std::string title;
  std::string lang;
  bool operator==(const SongHit&) const = default;
};
void to_json(ordered_json& j, const SongHit& h);

struct Song {
  std::int64_t id;
  std::string title;
  std::string lang;
  std::string body;  // as stored, never transposed
  std::optional<std::string> author;
  std::optional<std::string> key;           // after the key change
  std::optional<std::string> original_key;  // as stored
  std::vector<Slide> slides;
  std::optional<std::string> ccli = std::nullopt;
  std::optional<std::string> copyright = std::nullopt;
};
void to_json(ordered_json& j, const Song& s);

// The FTS5 MATCH expression for what the operator typed (indic/fts_query.h): every word
// quoted (inner quotes doubled) so nothing typed is read as query syntax, the last word a
// prefix, the query bounded. Nothing when no word was typed.
std::optional<std::string> fts_query(std::string_view typed);
// What search_songs matches: fts_query's words in the title and search text, and for a
// query typed in Latin letters also their Latin keys in the keyed Latin text
// (search_latin), so "sthothram", "stothram" and "sthotram" find the same songs.
std::optional<std::string> song_match_expression(std::string_view typed);

std::vector<std::string> song_languages(sql::Db& songs);
// Sizes the connection's page cache to the library (within bounds); called once it is open.
void size_cache_to_library(sql::Db& songs);

// How a search answers: at most `hits` songs. The songs whose title begins with the query
// come first (its words at the start of the title, or their Latin keys at the start of an
// Indian-script title's). When at most `ranked` songs match, everything is in bm25 order
// (the title weighing five times the lyrics), title starts lifted to the front. A query that
// matches more is not ranked: title starts, then the other title matches (the first `hits`
// in id order), each in title order, then the songs that match only in their lyrics in id
// order.
struct SearchLimits {
  std::int64_t hits = 10000;
  std::int64_t ranked = 2000;
};
std::vector<SongHit> search_songs(sql::Db& songs, const std::string& query, const std::optional<std::string>& lang);
std::vector<SongHit> search_songs_within(sql::Db& songs, const std::string& query, const std::optional<std::string>& lang,
                                         const SearchLimits& limits);
Song get_song(sql::Db& songs, std::int64_t id, const std::optional<std::int64_t>& max_lines,
              const std::optional<std::int64_t>& transpose);
std::int64_t create_song(sql::Db& songs, const SongInput& song);
void update_song(sql::Db& songs, std::int64_t id, const SongInput& song);
void delete_song(sql::Db& songs, std::int64_t id);

}  // namespace lyrics
