/*
 * Turns the stored rows of an event into items ready to show. list_event_items reads the event's
 * own background and theme, then walks the rows in order, copies the columns, works out the
 * background and theme in force, and hands each item to describe for its title and subtitle.
 * describe gets names from other tables and from the Bible lists through one Lookups object that
 * lives for the whole call. A background carries on from item to item, while a theme does not.
 * Records that are gone become placeholder titles or stored codes instead of errors.
 */
#include "events/resolve.h"

#include <cstdio>

#include "bible/books.h"
#include "bible_store/store.h"
#include "util/strings.h"

namespace events {
namespace {

std::vector<std::string> split_commas(const std::optional<std::string>& text) {
  std::vector<std::string> out;
  if (!text) return out;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text->find(',', start);
    // After the last comma the count is npos minus start, which substr cuts to the end of the
    // text. For "A,B" the first round takes "A" and moves start to 2, the second takes "B" and
    // stops.
    out.push_back(text->substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string first_line(const std::optional<std::string>& body) {
  if (!body) return "";
  // Without a line break find gives npos, and substr then takes the whole body.
  std::string line = body->substr(0, body->find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

const char* media_label(const std::string& kind) {
  return kind == "image" ? "Image" : kind == "video" ? "Video" : "Audio";
}

// Per-call caches, so each song, media record and book list is read once.
class Lookups {
 public:
  // Both statements are prepared once and run again for each id. The book lookup is held by
  // reference, so the caller's function must outlive this object.
  Lookups(sql::Db& events, sql::Db& songs, const BookNamesFn& books)
      : m_song(songs.prepare("SELECT title, lang FROM songs WHERE id = ?1")),
        m_media(events.prepare("SELECT name FROM media WHERE id = ?1")),
        m_books(books) {}

  struct Song {
    std::string title, lang;
  };
  // A song that is not found is cached as an empty optional, so several items with the same
  // deleted song cost one query. The returned reference stays valid while more songs are added,
  // because unordered_map does not move its elements.
  const std::optional<Song>& song(std::int64_t id) {
    auto it = m_songs.find(id);
    if (it != m_songs.end()) return it->second;
    std::optional<Song> s;
    // SQLite refuses to bind to a statement that is still mid-run, hence the reset before binding.
    // The second one ends the read as soon as the values are copied out.
    m_song.reset();
    m_song.bind(1, id);
    if (m_song.step()) s = Song{m_song.text(0), m_song.text(1)};
    m_song.reset();
    return m_songs.emplace(id, std::move(s)).first->second;
  }

  // Asks the database on each call and keeps no copy of the answer. An empty result means the
  // record is gone.
  std::optional<std::string> media_name(std::int64_t id) {
    m_media.reset();
    m_media.bind(1, id);
    std::optional<std::string> name;
    if (m_media.step()) name = m_media.text(0);
    m_media.reset();
    return name;
  }

  // A failed or empty lookup is cached like a good one, so m_books runs once per version however
  // many items use it. A code that is not in the list is returned as it is.
  std::string book_name(const std::string& version, const std::string& code) {
    auto it = m_book_lists.find(version);
    if (it == m_book_lists.end()) {
      std::optional<BookNames> names;
      if (m_books) {
        try {
          names = m_books(version);
        } catch (const std::exception&) {
          // An unreadable Bible falls back to the stored code like a missing one.
        }
      }
      it = m_book_lists.emplace(version, std::move(names)).first;
    }
    if (it->second) {
      const auto found = it->second->find(code);
      if (found != it->second->end()) return found->second;
    }
    return code;
  }

 private:
  sql::Stmt m_song, m_media;
  const BookNamesFn& m_books;
  std::unordered_map<std::int64_t, std::optional<Song>> m_songs;
  std::unordered_map<std::string, std::optional<BookNames>> m_book_lists;
};

// Needs the stored fields of r filled in and sets title, subtitle and, for lost songs and media,
// the missing flag. Songs and Bible passages take no custom title. The text after " · " in a
// subtitle is also what the text export prints in brackets, so changing its form changes that
// output too.
void describe(ResolvedItem& r, Lookups& look) {
  const std::string& k = r.kind;
  if (k == "song") {
    // Two things can be absent: the id, which leaves the pointer null, and the song behind it,
    // which leaves the optional empty.
    const auto* song = r.song_id ? &look.song(*r.song_id) : nullptr;
    if (song && *song) {
      r.title = (*song)->title;
      r.subtitle = "Song · " + (*song)->lang;
      // Replaces the language stored with the item by the song's own.
      r.lang = (*song)->lang;
    } else {
      r.title = "(song was deleted)";
      r.subtitle = "Song";
      r.missing = true;
    }
  } else if (k == "bible") {
    const std::string code = r.book.value_or("");
    // The first version chosen decides the language of the book name; the others appear only in
    // the subtitle.
    const std::string name = r.translations.empty() ? code : look.book_name(r.translations.front(), code);
    const std::string head = name + " " + std::to_string(r.chapter.value_or(1));
    // A range is shown only when the verses differ: chapter 3 with verses 16 and 18 gives
    // "3:16–18", with 16 twice "3:16", and with no verse just "3".
    if (r.verse_start && r.verse_end && *r.verse_end != *r.verse_start)
      r.title = head + ":" + std::to_string(*r.verse_start) + "\u2013" + std::to_string(*r.verse_end);
    else if (r.verse_start)
      r.title = head + ":" + std::to_string(*r.verse_start);
    else
      r.title = head;
    r.subtitle = "Bible · " + strings::join(r.translations, " + ");
  } else if (k == "slide") {
    r.title = r.custom_title ? *r.custom_title : first_line(r.body);
    r.subtitle = "Text slide";
  } else if (k == "clock") {
    r.title = r.custom_title.value_or("Clock");
    r.subtitle = "Clock · " + r.clock_format.value_or("24h");
  } else if (k == "timer") {
    const std::string text = timer_text(r.timer_mode, r.duration_secs, r.target_time);
    r.title = r.custom_title.value_or(text);
    r.subtitle = "Timer · " + text;
  } else if (k == "image" || k == "video" || k == "audio") {
    const auto name = r.media_id ? look.media_name(*r.media_id) : std::nullopt;
    r.subtitle = media_label(k);
    if (name) {
      // A custom title replaces the file's name only while the record exists; a deleted file shows
      // the placeholder even if a title was set.
      r.title = r.custom_title.value_or(*name);
    } else {
      r.title = std::string("(") + (k == "image" ? "image" : k == "video" ? "video" : "audio") + " was deleted)";
      r.missing = true;
    }
  } else {
    // Kinds outside the list cannot be stored (the table checks them); show what there is.
    r.title = r.custom_title.value_or("");
    r.subtitle = k;
  }
}

}  // namespace

BookNamesFn store_book_names(bible_store::BibleStore& store) {
  // Captures the store by reference, so it must outlive the returned function.
  return [&store](const std::string& version) -> std::optional<BookNames> {
    // Tells a version that is not installed, which gives nothing, from an installed one whose list
    // may be empty.
    if (!store.version(version)) return std::nullopt;
    BookNames names;
    for (auto& b : bible::bible_books(store, version)) names.emplace(std::move(b.usfm), std::move(b.name));
    return names;
  };
}

void to_json(ordered_json& j, const ResolvedItem& r) {
  // An ordered_json object keeps insertion order, so the keys are written out in the order set
  // below.
  j = ordered_json::object();
  j["id"] = r.id;
  j["kind"] = r.kind;
  j["title"] = r.title;
  j["subtitle"] = r.subtitle;
  j["missing"] = r.missing;
  j["song_id"] = opt(r.song_id);
  j["translations"] = r.translations;
  j["book"] = opt(r.book);
  j["chapter"] = opt(r.chapter);
  j["verse_start"] = opt(r.verse_start);
  j["verse_end"] = opt(r.verse_end);
  j["body"] = opt(r.body);
  j["custom_title"] = opt(r.custom_title);
  j["lang"] = opt(r.lang);
  j["timer_mode"] = opt(r.timer_mode);
  j["duration_secs"] = opt(r.duration_secs);
  j["target_time"] = opt(r.target_time);
  j["clock_format"] = opt(r.clock_format);
  j["show_seconds"] = r.show_seconds;
  j["media_id"] = opt(r.media_id);
  j["autoplay"] = r.autoplay;
  j["repeat"] = r.repeat;
  j["bg"] = r.bg;
  j["eff"] = opt(r.eff);
  j["transition"] = opt(r.transition);
  j["theme_id"] = opt(r.theme_id);
  j["theme_eff"] = opt(r.theme_eff);
}

std::string timer_text(const std::optional<std::string>& mode, const std::optional<std::int64_t>& duration_secs,
                       const std::optional<std::string>& target_time) {
  // An absent mode equals neither text, so it falls through to "Stopwatch", as "up" does.
  if (mode == "until") return "Countdown to " + target_time.value_or("");
  if (mode == "down") {
    // A missing or negative duration counts as 0 and gives "0:00". From an hour up the hours get
    // their own field: 3725 seconds give "1:02:05".
    const std::int64_t s = std::max<std::int64_t>(0, duration_secs.value_or(0));
    char buf[64];
    if (s < 3600)
      std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    else
      std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                    static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return std::string("Countdown ") + buf;
  }
  return "Stopwatch";
}

std::vector<ResolvedItem> list_event_items(sql::Db& events, sql::Db& songs, std::int64_t event_id,
                                           const BookNamesFn& book_names) {
  Bg event_bg;
  std::optional<std::int64_t> event_theme;
  {
    auto st = events.prepare(std::string("SELECT ") + kBgColumns + ", theme_id FROM events WHERE id = ?1");
    st.bind(1, event_id);
    if (st.step()) {
      event_bg = read_bg(st, 0);
      // The background columns fill 0 to 5, which puts theme_id at 6. A change to kBgColumns moves
      // this index.
      event_theme = st.opt_int64(6);
    }
  }
  std::optional<EffectiveBg> current;
  // The empty second field marks the background as the event's own; an item's background carries
  // that item's id there.
  if (event_bg.mode != "inherit") current = EffectiveBg{event_bg, std::nullopt};

  Lookups look(events, songs, book_names);
  // The reads below go by column number, so the order here and there must agree. The background
  // columns come last, starting at 21. Sorting by id after position keeps the order fixed if two
  // rows share a position.
  auto st = events.prepare(
      "SELECT id, kind, title, song_id, lang, translations, book, chapter, verse_start, verse_end, body, timer_mode, "
      "duration_secs, target_time, clock_format, show_seconds, media_id, autoplay, repeat, transition, theme_id, " +
      std::string(kBgColumns) + " FROM event_items WHERE event_id = ?1 ORDER BY position, id");
  st.bind(1, event_id);
  std::vector<ResolvedItem> out;
  while (st.step()) {
    ResolvedItem r;
    r.id = st.int64(0);
    r.kind = st.text(1);
    r.custom_title = st.opt_text(2);
    r.song_id = st.opt_int64(3);
    r.lang = st.opt_text(4);
    r.translations = split_commas(st.opt_text(5));
    r.book = st.opt_text(6);
    r.chapter = st.opt_int64(7);
    r.verse_start = st.opt_int64(8);
    r.verse_end = st.opt_int64(9);
    r.body = st.opt_text(10);
    r.timer_mode = st.opt_text(11);
    r.duration_secs = st.opt_int64(12);
    r.target_time = st.opt_text(13);
    r.clock_format = st.opt_text(14);
    r.show_seconds = st.opt_int64(15).value_or(0) != 0;
    r.media_id = st.opt_int64(16);
    // A NULL autoplay means on, whereas NULL for show_seconds and repeat means off.
    r.autoplay = st.opt_int64(17).value_or(1) != 0;
    r.repeat = st.opt_int64(18).value_or(0) != 0;
    r.transition = st.opt_text(19);
    r.theme_id = st.opt_int64(20);
    r.bg = read_bg(st, 21);

    // An item's own background applies from that item onward until another replaces it. With a red
    // event and items set to inherit, blue, inherit, the result is red, blue, blue. current has to
    // change before it is copied into eff.
    if (r.bg.mode != "inherit") current = EffectiveBg{r.bg, r.id};
    r.eff = current;
    // Decided afresh for each item: its own theme, or else the event's, whatever the item before
    // it used.
    r.theme_eff = r.theme_id ? r.theme_id : event_theme;
    describe(r, look);
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace events
