#pragma once
// Run-sheet items (table `event_items`). Every function expects the caller to hold the
// events connection's lock for the whole call, so the read-then-write steps of adding,
// removing and moving cannot interleave.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "events/bg.h"
#include "util/json.h"
#include "util/sqlite.h"

namespace events {

// What the item dialogs send. All optional but kind; JSON null counts as absent.
struct ItemInput {
  std::string kind;
  std::optional<std::string> title;
  std::optional<std::int64_t> song_id;
  std::optional<std::vector<std::string>> translations;
  std::optional<std::string> book;
  std::optional<std::int64_t> chapter;
  std::optional<std::int64_t> verse_start;
  std::optional<std::int64_t> verse_end;
  std::optional<std::string> body;
  std::optional<std::string> lang;
  std::optional<std::string> timer_mode;
  std::optional<std::int64_t> duration_secs;
  std::optional<std::string> target_time;
  std::optional<std::string> clock_format;
  std::optional<bool> show_seconds;
  std::optional<std::int64_t> media_id;
  std::optional<bool> autoplay;
  std::optional<bool> repeat;
};
void from_json(const json& j, ItemInput& item);

// The 18 columns an ItemInput writes, cleaned and checked.
struct ItemColumns {
  std::string kind;
  std::optional<std::string> title;
  std::optional<std::int64_t> song_id;
  std::optional<std::string> translations;  // joined with ","
  std::optional<std::string> book;
  std::optional<std::int64_t> chapter, verse_start, verse_end;
  std::optional<std::string> body, lang, timer_mode;
  std::optional<std::int64_t> duration_secs;
  std::optional<std::string> target_time, clock_format;
  std::optional<std::int64_t> show_seconds;
  std::optional<std::int64_t> media_id;
  std::optional<std::int64_t> autoplay, repeat;
};

// Checks an item by its kind (first failure wins) and answers what to store. Throws
// CommandError with the dialog's message.
ItemColumns validate_item(sql::Db& events, const ItemInput& item);

// "HH:MM" with hours 0-23 and minutes 0-59.
bool is_valid_target_time(std::string_view text);

std::int64_t add_event_item(sql::Db& events, std::int64_t event_id, const ItemInput& item);
void update_event_item(sql::Db& events, std::int64_t id, const ItemInput& item);
void remove_event_item(sql::Db& events, std::int64_t id);
// One place down (delta > 0) or up (delta < 0); at either end nothing happens.
void move_event_item(sql::Db& events, std::int64_t id, std::int64_t delta);
void set_item_background(sql::Db& events, std::int64_t id, const Bg& background);
void set_item_theme(sql::Db& events, std::int64_t id, const std::optional<std::int64_t>& theme_id);
void set_item_transition(sql::Db& events, std::int64_t id, const std::optional<std::string>& transition);

}  // namespace events
