/*
 * Stores events and templates as rows of one table, told apart by the template flag, and turns
 * them into records for the console. Incoming names and dates go through the two clean functions
 * before any statement runs, so a rejected value leaves the database untouched. Rows come back as
 * EventSummary, which to_json writes out. Deleting and copying also touch event_items, so each
 * does its work inside one transaction. No state is kept here between calls; everything lives
 * behind the connection passed in.
 */
#include "events/events.h"

#include <cstdio>
#include <ctime>

#include "core/errors.h"
#include "util/unicode.h"

namespace events {

using core::CommandError;

// A missing name throws from at(). The date is reset first so that a reused EventInput cannot keep
// its earlier day.
void from_json(const json& j, EventInput& e) {
  e.name = j.at("name").get<std::string>();
  e.date.reset();
  if (const auto it = j.find("date"); it != j.end() && !it->is_null()) e.date = it->get<std::string>();
}

// Absent values are written as null rather than left out, so each record has the same keys.
void to_json(ordered_json& j, const EventSummary& e) {
  j = ordered_json::object();
  j["id"] = e.id;
  j["name"] = e.name;
  j["date"] = e.date ? ordered_json(*e.date) : ordered_json(nullptr);
  j["items"] = e.items;
  j["bg"] = e.bg;
  j["theme_id"] = e.theme_id ? ordered_json(*e.theme_id) : ordered_json(nullptr);
  j["template"] = e.template_;
}

std::string local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

std::string clean_event_name(const std::string& name) {
  std::string clean = unicode::nfc(unicode::trim(name));
  if (clean.empty()) throw CommandError("Give the event a name.");
  return clean;
}

std::string clean_event_date(const std::string& date) {
  static const char* const kMessage = "Give the date as year-month-day, for example 2027-01-03.";
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The length test comes first because it makes indexes 4 and 7 valid. The trailing %c must stay
  // unmatched, hence exactly 3 conversions.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-' ||
      std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3)
    throw CommandError(kMessage);
  // sscanf skips blanks and takes signs, so "2027- 1-03" gets past it with month 1; this loop
  // rejects the blank at index 5.
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (date[i] < '0' || date[i] > '9') throw CommandError(kMessage);
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month range is tested before kDays[m - 1] is read. 2028-02-29 passes (28 + 1 days), while
  // 1900-02-29 fails because 1900 is not divisible by 400.
  if (y < 1900 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap ? 1 : 0))
    throw CommandError(kMessage);
  return date;
}

std::vector<EventSummary> list_events(sql::Db& events, bool templates) { return list_events_on(events, templates, local_today()); }

// With today 2026-03-10, events on 03-01, 03-15, 03-08 and 03-10 come out as 03-10, 03-15, 03-08,
// 03-01. For templates ?1 is 1, so both CASE terms are the same for every row and only the date
// and id order them.
std::vector<EventSummary> list_events_on(sql::Db& events, bool templates, const std::string& today) {
  // Text dates in ISO form compare as days.
  auto st = events.prepare(std::string("SELECT e.id, e.name, e.date, "
                                       "(SELECT count(*) FROM event_items i WHERE i.event_id = e.id), ") +
                           kBgColumns +
                           ", e.theme_id, e.template FROM events e WHERE e.template = ?1 "
                           "ORDER BY e.date IS NULL, "
                           "CASE WHEN ?1 = 0 AND e.date >= ?2 THEN 0 ELSE 1 END, "
                           "CASE WHEN ?1 = 0 AND e.date >= ?2 THEN e.date END ASC, "
                           "e.date DESC, e.id DESC");
  st.bind(1, templates ? 1 : 0);
  st.bind(2, today);
  std::vector<EventSummary> out;
  while (st.step()) {
    EventSummary e;
    e.id = st.int64(0);
    e.name = st.text(1);
    e.date = st.opt_text(2);
    e.items = st.int64(3);
    // The background takes columns 4 to 9, so the theme is at 10 and the flag at 11; a change to
    // kBgColumns shifts both.
    e.bg = read_bg(st, 4);
    e.theme_id = st.opt_int64(10);
    e.template_ = st.int64(11) != 0;
    out.push_back(std::move(e));
  }
  return out;
}

std::int64_t create_event(sql::Db& events, const EventInput& event) {
  const std::string name = clean_event_name(event.name);
  const std::string date = event.date ? clean_event_date(*event.date) : local_today();
  events.run("INSERT INTO events (name, date, bg_mode, template) VALUES (?1, ?2, 'inherit', 0)", name, date);
  return events.last_insert_rowid();
}

void update_event(sql::Db& events, std::int64_t id, const EventInput& event) {
  const std::string name = clean_event_name(event.name);
  const std::optional<std::string> date = event.date ? std::optional(clean_event_date(*event.date)) : std::nullopt;
  // Without a date the statement leaves that column alone, so an edit cannot clear a stored day.
  const int changed = date ? events.run("UPDATE events SET name = ?1, date = ?2 WHERE id = ?3", name, *date, id)
                           : events.run("UPDATE events SET name = ?1 WHERE id = ?2", name, id);
  if (changed == 0) throw CommandError("Event not found");
}

void delete_event(sql::Db& events, std::int64_t id) {
  // The items would go by the foreign key's cascade; deleting them here as well keeps a
  // connection that was opened without foreign keys from leaving orphans.
  sql::Transaction tx(events);
  events.run("DELETE FROM event_items WHERE event_id = ?1", id);
  events.run("DELETE FROM events WHERE id = ?1", id);
  tx.commit();
}

std::int64_t copy_event(sql::Db& events, std::int64_t id, const std::string& name, bool as_template) {
  const std::string clean = clean_event_name(name);
  sql::Transaction tx(events);
  // A missing source makes the SELECT yield no row, so nothing is inserted and the count is 0. The
  // copy is dated today, not on the source's day.
  if (events.run(std::string("INSERT INTO events (name, date, ") + kBgColumns +
                     ", theme_id, template) SELECT ?1, ?2, " + kBgColumns +
                     ", theme_id, ?3 FROM events WHERE id = ?4",
                 clean, local_today(), as_template ? 1 : 0, id) == 0)
    throw CommandError("Event not found");  // the transaction rolls back
  // Read before the items are inserted, since those inserts change the last row id.
  const std::int64_t copy = events.last_insert_rowid();
  // One list serves both INSERT and SELECT, which keeps the columns paired. A column added to
  // event_items must be added here too, or copies silently lose its value.
  static constexpr const char* kItemColumns =
      "position, kind, title, song_id, lang, translations, book, chapter, verse_start, verse_end, body, "
      "timer_mode, duration_secs, target_time, clock_format, show_seconds, "
      "bg_mode, bg_color, bg_media, bg_dim, bg_text, bg_fit, transition, theme_id, media_id, autoplay, repeat";
  events.run(std::string("INSERT INTO event_items (event_id, ") + kItemColumns + ") SELECT ?1, " + kItemColumns +
                 " FROM event_items WHERE event_id = ?2 ORDER BY position, id",
             copy, id);
  tx.commit();
  return copy;
}

void set_event_background(sql::Db& events, std::int64_t id, const Bg& background) {
  store_bg(events, "events", id, background);
}

void check_theme_exists(sql::Db& events, std::int64_t theme_id) {
  if (events.scalar_int("SELECT count(*) FROM themes WHERE id = ?1", theme_id) == 0)
    throw CommandError("That theme no longer exists.");
}

void set_event_theme(sql::Db& events, std::int64_t id, const std::optional<std::int64_t>& theme_id) {
  // The theme_id column has no foreign key, so the database itself would accept an unknown id. An
  // absent theme skips the check.
  if (theme_id) check_theme_exists(events, *theme_id);
  if (events.run("UPDATE events SET theme_id = ?1 WHERE id = ?2", theme_id, id) == 0)
    throw CommandError("Not found");
}

}  // namespace events
