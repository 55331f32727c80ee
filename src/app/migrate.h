#pragma once
// Forward-only schema ladders of the program's two databases, keyed on user_version.
// Both run at start-up right after the file is opened; any error fails start-up.
#include "util/sqlite.h"

namespace app {

inline constexpr int kSongsVersion = 3;
inline constexpr int kEventsVersion = 11;

void migrate_songs(sql::Db& db);
void migrate_events(sql::Db& db);

// The full-text index of songs and the triggers that keep it in step (dropped and made
// again by the song ladder; also used by the seed builder).
void create_songs_fts(sql::Db& db);

}  // namespace app
