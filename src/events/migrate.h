#pragma once
// The events database's forward-only schema ladder, keyed on user_version: events and
// their run-sheet items, the media table and the themes (with the built-in themes when
// there are none). It runs at start-up right after events.db is opened; any error fails
// start-up.
#include <functional>

#include "util/sqlite.h"

namespace events {

inline constexpr int kEventsVersion = 13;

// before_upgrade, when given, runs once before a step changes an existing file (one with
// events in it at an older version), so the file as it was can be had back.
void migrate_events(sql::Db& db, const std::function<void()>& before_upgrade = {});

}  // namespace events
