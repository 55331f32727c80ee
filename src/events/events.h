#pragma once
// Events and templates (table `events`). Every function expects the caller to hold the
// events connection's lock for the whole call (the command table's on_events adapter).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "events/bg.h"
#include "util/json.h"
#include "util/sqlite.h"

namespace events {

// What the console sends to create or edit an event: its name and, optionally, its day
// ("YYYY-MM-DD"; a new event without one is dated today, an edit without one keeps it).
struct EventInput {
  std::string name;
  std::optional<std::string> date = std::nullopt;
};
void from_json(const json& j, EventInput& e);

struct EventSummary {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> date;
  std::int64_t items = 0;
  Bg bg;
  std::optional<std::int64_t> theme_id;
  bool template_ = false;
};
// Keys: id, name, date, items, bg, theme_id, template.
void to_json(ordered_json& j, const EventSummary& e);

// Today's local calendar day, "YYYY-MM-DD".
std::string local_today();

// Trimmed and NFC; throws "Give the event a name." when nothing is left.
std::string clean_event_name(const std::string& name);

// A calendar day as "YYYY-MM-DD" (years 1900 to 9999); throws
// "Give the date as year-month-day, for example 2027-01-03." for anything else.
std::string clean_event_date(const std::string& date);

// Templates or events (never both). Events: the ones on `today` or later first, soonest
// first (the service being planned is at the top), then past ones, newest first; undated
// last, then newest id. Templates: newest date first, undated last, then newest id.
std::vector<EventSummary> list_events(sql::Db& events, bool templates);
// The same, with the day that counts as today given (tests).
std::vector<EventSummary> list_events_on(sql::Db& events, bool templates, const std::string& today);
std::int64_t create_event(sql::Db& events, const EventInput& event);
void update_event(sql::Db& events, std::int64_t id, const EventInput& event);
// The event and its run sheet; a missing id is no error.
void delete_event(sql::Db& events, std::int64_t id);
// Copies an event or template with its background, theme and every item, as an event or
// as a template. Serves Duplicate, Save as template and Use template.
std::int64_t copy_event(sql::Db& events, std::int64_t id, const std::string& name, bool as_template);

void set_event_background(sql::Db& events, std::int64_t id, const Bg& background);
void set_event_theme(sql::Db& events, std::int64_t id, const std::optional<std::int64_t>& theme_id);

// Throws "That theme no longer exists." unless the id names a stored theme.
void check_theme_exists(sql::Db& events, std::int64_t theme_id);

}  // namespace events
