/*
 * Checks what the item dialogs send and keeps the event_items rows in order. Adding and updating
 * both pass the input through validate_item, then bind the resulting columns with write_columns,
 * so a rejected item never reaches the table. Positions count up from 0 within an event: adding
 * appends, removing closes the gap, and moving swaps two neighbours. Background, theme and
 * transition have setters of their own, and updating an item leaves them and its position alone.
 */
#include "events/items.h"

#include "core/errors.h"
#include "events/events.h"
#include "media/media.h"
#include "util/unicode.h"
#include "util/strings.h"

namespace events {
namespace {

using core::CommandError;

// An absent flag stays NULL instead of becoming 0, so list_event_items can apply its own default,
// which is true for autoplay.
std::optional<std::int64_t> as_int(const std::optional<bool>& b) {
  if (!b) return std::nullopt;
  return *b ? 1 : 0;
}

// The standard unsigned reading of a short decimal field: an optional "+", then digits.
std::optional<unsigned> read_unsigned(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  // The callers pass two characters, so n cannot go above 99 and cannot overflow.
  unsigned n = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

// Replaces the joined version list and checks the reference. Only lower bounds and order are
// tested here: chapter 1 or more, verse 1 or more, and a last verse not before the first. A single
// verse may come with no last verse or with the same number twice.
void validate_bible(const ItemInput& in, ItemColumns& out) {
  const auto& tr = in.translations;
  if (!tr || tr->empty() || tr->size() > 3) throw CommandError("Choose one to three Bible versions.");
  std::string joined;
  for (const auto& t : *tr) {
    // The versions are stored as one comma-joined string and split at commas on reading, so a
    // comma inside a name would turn it into two versions.
    if (t.find(',') != std::string::npos || unicode::trim(t).empty()) throw CommandError("Invalid Bible version.");
    if (!joined.empty()) joined += ',';
    joined += t;
  }
  out.translations = joined;
  if (!in.book || unicode::trim(*in.book).empty()) throw CommandError("Choose a book.");
  if (!in.chapter || *in.chapter < 1) throw CommandError("Choose a chapter.");
  if (in.verse_start) {
    if (*in.verse_start < 1) throw CommandError("Verse numbers start at 1.");
    if (in.verse_end && *in.verse_end < *in.verse_start) throw CommandError("The last verse comes before the first.");
  } else if (in.verse_end) {
    throw CommandError("Give the first verse too.");
  }
}

// Stores the cleaned body and language in place of the raw ones copied earlier. Line breaks are
// unified and the ends trimmed before the empty test, so a body of blank lines is refused.
void validate_slide(const ItemInput& in, ItemColumns& out) {
  std::string body = unicode::nfc(unicode::trim(unicode::crlf_to_lf(in.body.value_or(""))));
  if (body.empty()) throw CommandError("Type the text for the slide.");
  out.body = std::move(body);
  // Only an absent language becomes "en"; an empty one fails the length test. " EN " is stored as
  // "en".
  const std::string lang = strings::ascii_lower(unicode::trim(in.lang.value_or("en")));
  bool ok = lang.size() >= 2 && lang.size() <= 8;
  for (const char c : lang) ok = ok && ((c >= 'a' && c <= 'z') || c == '-');
  if (!ok) throw CommandError("Choose a language.");
  out.lang = lang;
}

// Each mode demands just its own field: "up" needs nothing, "until" a target time, "down" a
// duration. The upper limit of 86400 is 24 × 3600 seconds and is itself allowed. An absent mode
// ends at the last error.
void validate_timer(const ItemInput& in) {
  const std::string mode = in.timer_mode.value_or("");
  if (mode == "up") return;
  if (mode == "until") {
    if (!in.target_time || !is_valid_target_time(*in.target_time))
      throw CommandError("Enter the time as HH:MM, for example 10:30.");
    return;
  }
  if (mode == "down") {
    if (!in.duration_secs || *in.duration_secs < 1 || *in.duration_secs > 86400)
      throw CommandError("Set a time between 1 second and 24 hours.");
    return;
  }
  throw CommandError("Choose a timer type.");
}

void check_media_kind(sql::Db& events, const std::string& kind, std::int64_t media_id) {
  auto st = events.prepare("SELECT kind FROM media WHERE id = ?1");
  st.bind(1, media_id);
  // A missing record and a record of another kind get the same answer, so an image's id cannot be
  // stored in a video item. The step has to succeed before the column is read.
  if (!st.step() || st.text(0) != kind) throw CommandError("That file is not in the library any more.");
}

// Binds 18 consecutive parameters, and the order must match both statements that use it: ?3 to ?20
// in the insert, ?1 to ?18 in the update. A new column has to be added here and in both SQL texts
// at the same place, or the later values land in the wrong columns.
void write_columns(sql::Stmt& st, const ItemColumns& c, int first) {
  int i = first;
  st.bind(i++, c.kind);
  st.bind(i++, c.title);
  st.bind(i++, c.song_id);
  st.bind(i++, c.lang);
  st.bind(i++, c.translations);
  st.bind(i++, c.book);
  st.bind(i++, c.chapter);
  st.bind(i++, c.verse_start);
  st.bind(i++, c.verse_end);
  st.bind(i++, c.body);
  st.bind(i++, c.timer_mode);
  st.bind(i++, c.duration_secs);
  st.bind(i++, c.target_time);
  st.bind(i++, c.clock_format);
  st.bind(i++, c.show_seconds);
  st.bind(i++, c.media_id);
  st.bind(i++, c.autoplay);
  st.bind(i++, c.repeat);
}

struct Place {
  std::int64_t event_id;
  std::int64_t position;
};

// The database's own no-such-row error for a missing item.
Place read_place(sql::Db& events, std::int64_t id) {
  auto st = events.prepare("SELECT event_id, position FROM event_items WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) throw sql::SqliteError(0, sql::kNoRows);
  return {st.int64(0), st.int64(1)};
}

// Runs after the item is already stored, so a database error here must not make a successful add
// look failed. Exceptions of other types still pass through.
void touch_quietly(sql::Db& events, std::int64_t media_id) {
  try {
    media::touch_media(events, media_id);
  } catch (const sql::SqliteError&) {
    // Only the order of the pickers depends on it.
  }
}

}  // namespace

void from_json(const json& j, ItemInput& item) {
  // Clears the target first, so an object that is used again keeps nothing from its previous
  // content.
  item = ItemInput{};
  // The one required key: at() throws when it is absent.
  item.kind = j.at("kind").get<std::string>();
  item.title = json_opt<std::string>(j, "title");
  item.song_id = json_opt<std::int64_t>(j, "song_id");
  item.translations = json_opt<std::vector<std::string>>(j, "translations");
  item.book = json_opt<std::string>(j, "book");
  item.chapter = json_opt<std::int64_t>(j, "chapter");
  item.verse_start = json_opt<std::int64_t>(j, "verse_start");
  item.verse_end = json_opt<std::int64_t>(j, "verse_end");
  item.body = json_opt<std::string>(j, "body");
  item.lang = json_opt<std::string>(j, "lang");
  item.timer_mode = json_opt<std::string>(j, "timer_mode");
  item.duration_secs = json_opt<std::int64_t>(j, "duration_secs");
  item.target_time = json_opt<std::string>(j, "target_time");
  item.clock_format = json_opt<std::string>(j, "clock_format");
  item.show_seconds = json_opt<bool>(j, "show_seconds");
  item.media_id = json_opt<std::int64_t>(j, "media_id");
  item.autoplay = json_opt<bool>(j, "autoplay");
  item.repeat = json_opt<bool>(j, "repeat");
}

bool is_valid_target_time(std::string_view t) {
  // The fixed length and colon make both substr calls below valid. "09:30" passes, "9:30" is too
  // short, and "24:00" fails on the hour.
  if (t.size() != 5 || t[2] != ':') return false;
  const auto h = read_unsigned(t.substr(0, 2));
  const auto m = read_unsigned(t.substr(3, 2));
  return h && m && *h <= 23 && *m <= 59;
}

// Copies every input field first, then lets the branch for the kind check its own fields and
// overwrite those it cleans or fills in. The media check is the one that reads the database.
ItemColumns validate_item(sql::Db& events, const ItemInput& in) {
  // Columns a kind does not use are stored as the dialog sent them.
  ItemColumns out;
  out.kind = in.kind;
  if (in.title) {
    std::string t = unicode::nfc(unicode::trim(*in.title));
    // A title of nothing but spaces is stored as NULL, so the resolver falls back to its own
    // title, such as the media file's name.
    if (!t.empty()) out.title = std::move(t);
  }
  out.song_id = in.song_id;
  if (in.translations) {
    std::string joined;
    for (std::size_t i = 0; i < in.translations->size(); ++i) joined += (i ? "," : "") + (*in.translations)[i];
    out.translations = joined;
  }
  out.book = in.book;
  out.chapter = in.chapter;
  out.verse_start = in.verse_start;
  out.verse_end = in.verse_end;
  out.body = in.body;
  out.lang = in.lang;
  out.timer_mode = in.timer_mode;
  out.duration_secs = in.duration_secs;
  out.target_time = in.target_time;
  out.clock_format = in.clock_format;
  out.show_seconds = as_int(in.show_seconds);
  out.media_id = in.media_id;
  out.autoplay = as_int(in.autoplay);
  out.repeat = as_int(in.repeat);

  const std::string& k = in.kind;
  if (k == "song") {
    // Only the presence of an id is checked, as the connection passed in is the events one. A song
    // that is gone shows up later as a missing item.
    if (!in.song_id) throw CommandError("Choose a song.");
  } else if (k == "bible") {
    validate_bible(in, out);
  } else if (k == "slide") {
    validate_slide(in, out);
  } else if (k == "clock") {
    // Clocks are stored with their defaults written out: "24h", and seconds off when the flag is
    // absent.
    out.clock_format = in.clock_format.value_or("24h");
    if (out.clock_format != "24h" && out.clock_format != "12h") throw CommandError("Choose 12-hour or 24-hour time.");
    if (!out.show_seconds) out.show_seconds = 0;
  } else if (k == "timer") {
    validate_timer(in);
  } else if (k == "image" || k == "video" || k == "audio") {
    if (!in.media_id)
      throw CommandError(k == "image"   ? "Choose an image from the library."
                         : k == "video" ? "Choose a video from the library."
                                        : "Choose an audio file from the library.");
    check_media_kind(events, k, *in.media_id);
  } else {
    // Reached for a kind not named above, so a new kind needs a branch here before it can be
    // stored.
    throw CommandError("Unknown item type.");
  }
  return out;
}

std::int64_t add_event_item(sql::Db& events, std::int64_t event_id, const ItemInput& item) {
  const ItemColumns c = validate_item(events, item);
  // One past the highest position, or 0 for an event with no items: after positions 0, 1 and 2 the
  // new item gets 3.
  const std::int64_t position =
      events.scalar_int("SELECT COALESCE(MAX(position) + 1, 0) FROM event_items WHERE event_id = ?1", event_id);
  auto st = events.prepare(
      "INSERT INTO event_items (event_id, position, kind, title, song_id, lang, translations, book, chapter, "
      "verse_start, verse_end, body, timer_mode, duration_secs, target_time, clock_format, show_seconds, media_id, "
      "autoplay, repeat, bg_mode) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, 'inherit')");
  st.bind(1, event_id);
  st.bind(2, position);
  write_columns(st, c, 3);
  st.run();
  // Read before touch_quietly runs further statements on the same connection.
  const std::int64_t id = events.last_insert_rowid();
  if (c.media_id) touch_quietly(events, *c.media_id);
  return id;
}

void update_event_item(sql::Db& events, std::int64_t id, const ItemInput& item) {
  const ItemColumns c = validate_item(events, item);
  auto st = events.prepare(
      "UPDATE event_items SET kind = ?1, title = ?2, song_id = ?3, lang = ?4, translations = ?5, book = ?6, "
      "chapter = ?7, verse_start = ?8, verse_end = ?9, body = ?10, timer_mode = ?11, duration_secs = ?12, "
      "target_time = ?13, clock_format = ?14, show_seconds = ?15, media_id = ?16, autoplay = ?17, repeat = ?18 "
      "WHERE id = ?19");
  write_columns(st, c, 1);
  st.bind(19, id);
  st.run();
  // SQLite counts the rows an UPDATE matched even when their values stay the same, so 0 means
  // there is no such id and not that nothing changed.
  if (events.changes() == 0) throw CommandError("Item not found");
}

void remove_event_item(sql::Db& events, std::int64_t id) {
  sql::Transaction tx(events);
  // The event and position must be read before the delete, since they are gone with the row.
  // Removing position 1 from 0, 1, 2, 3 then moves 2 and 3 down to 1 and 2. The transaction keeps
  // the delete and the shift together.
  const Place p = read_place(events, id);
  events.run("DELETE FROM event_items WHERE id = ?1", id);
  events.run("UPDATE event_items SET position = position - 1 WHERE event_id = ?1 AND position > ?2", p.event_id,
             p.position);
  tx.commit();
}

void move_event_item(sql::Db& events, std::int64_t id, std::int64_t delta) {
  sql::Transaction tx(events);
  const Place p = read_place(events, id);
  // Only the sign of delta counts: at position 2, a delta of 5 gives 3 and a delta of -5 gives 1.
  // Zero leaves the target equal to the position, and nothing is written.
  const std::int64_t target = p.position + (delta > 0) - (delta < 0);
  if (target != p.position) {
    auto st = events.prepare("SELECT id FROM event_items WHERE event_id = ?1 AND position = ?2 AND id <> ?3 LIMIT 1");
    st.bind(1, p.event_id).bind(2, target).bind(3, id);
    // With no neighbour at the target the item is at an end and stays put. Otherwise the two trade
    // positions, both updates in one transaction so that no two items are left sharing a place.
    if (st.step()) {
      const std::int64_t other = st.int64(0);
      events.run("UPDATE event_items SET position = ?1 WHERE id = ?2", p.position, other);
      events.run("UPDATE event_items SET position = ?1 WHERE id = ?2", target, id);
    }
  }
  tx.commit();
}

void set_item_background(sql::Db& events, std::int64_t id, const Bg& background) {
  store_bg(events, "event_items", id, background);
}

void set_item_theme(sql::Db& events, std::int64_t id, const std::optional<std::int64_t>& theme_id) {
  // Checked before the update, so an unknown theme is reported ahead of an unknown item. No theme
  // id clears the column, and the item then shows the event's theme.
  if (theme_id) check_theme_exists(events, *theme_id);
  if (events.run("UPDATE event_items SET theme_id = ?1 WHERE id = ?2", theme_id, id) == 0)
    throw CommandError("Not found");
}

void set_item_transition(sql::Db& events, std::int64_t id, const std::optional<std::string>& transition) {
  static constexpr std::string_view kNames[] = {"none", "fade", "slide", "slideleft", "slideright", "zoom"};
  // The match is exact and case-sensitive. An absent transition skips the test and stores NULL.
  if (transition && std::find(std::begin(kNames), std::end(kNames), *transition) == std::end(kNames))
    throw CommandError("Unknown transition.");
  if (events.run("UPDATE event_items SET transition = ?1 WHERE id = ?2", transition, id) == 0)
    throw CommandError("Not found");
}

}  // namespace events
