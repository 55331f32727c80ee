#pragma once
// Which songs were shown on the screens, for the licence holder's report: one use per song
// per event per day, kept in songs.db's song_usage table (the songs.db ladder, version 4).
// Every function expects the caller to hold the song library connection's lock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/sqlite.h"

namespace lyrics {

struct UsageRow {
  std::int64_t song_id = 0;
  std::string title;                // as the song was titled when last shown
  std::optional<std::string> ccli;  // its licence number then
  std::int64_t uses = 0;
  std::string last_used;  // "YYYY-MM-DD HH:MM:SS", local time
  bool operator==(const UsageRow&) const = default;
};
void to_json(ordered_json& j, const UsageRow& r);

// Counts a use of the song at `when` ("YYYY-MM-DD HH:MM:SS", local time) in the event
// (nothing: shown from the Songs tab). True when it was counted, false when the song was
// already counted for that event that day. Throws core::CommandError when the song is not
// in the library.
bool record_song_use_at(sql::Db& songs, std::int64_t song_id, const std::optional<std::int64_t>& event_id,
                        const std::string& when);
// The `record_song_use` command: the same, now.
bool record_song_use(sql::Db& songs, std::int64_t song_id, const std::optional<std::int64_t>& event_id);

// The `song_usage` command: each song used from `from` to `to` (dates YYYY-MM-DD, both
// included), the most used first, then by title.
std::vector<UsageRow> song_usage(sql::Db& songs, const std::string& from, const std::string& to);

// The report as CSV (RFC 4180: CRLF line ends, fields with a comma, quote or line break in
// quotes, quotes doubled), UTF-8 with a byte-order mark so spreadsheet programs read
// Malayalam and Tamil titles as written.
std::string usage_csv(const std::vector<UsageRow>& rows);
// The `export_song_usage` command: the report of the period written to `path` (a .csv file).
void export_song_usage(sql::Db& songs, const std::string& from, const std::string& to, const std::string& path);

// The `delete_song_usage` command: removes every use before the date (YYYY-MM-DD, that day
// kept). Answers how many were removed.
std::int64_t delete_song_usage(sql::Db& songs, const std::string& before);

}  // namespace lyrics
