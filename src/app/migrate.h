#pragma once
// Forward-only schema ladders of the program's two databases, keyed on user_version.
// Both run at start-up right after the file is opened; any error fails start-up.
#include <cstdint>

#include "util/sqlite.h"

namespace app {

inline constexpr int kSongsVersion = 3;
inline constexpr int kEventsVersion = 11;

void migrate_songs(sql::Db& db);
void migrate_events(sql::Db& db);

// The full-text index of songs and the triggers that keep it in step (dropped and made
// again by the song ladder; also used by the seed builder).
void create_songs_fts(sql::Db& db);

// Derives the keyed Latin search text (lyrics::search_latin) again for the next `batch`
// songs when it was made by another derivation than the current one (or never), and
// records how far it got; true once every song is current. A library opened by a newer
// build is brought up to date by calling this until it answers true, one short
// transaction at a time, so song commands wait at most one batch.
bool refresh_search_latin(sql::Db& db, std::int64_t batch);

}  // namespace app
