#pragma once
// Resolving a run sheet for display: each stored item with its display title, subtitle,
// "missing" flag and the background and theme in force for it.
//
// Locks: the caller holds the events connection, then the song library connection (the
// one order every command that needs both takes them in). Book names come through a
// lookup that may take a Bible version's connection lock; those locks come last.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "events/bg.h"
#include "util/json.h"
#include "util/sqlite.h"

namespace bible_store {
class BibleStore;
}

namespace events {

// Display names of one version's books by book code.
using BookNames = std::unordered_map<std::string, std::string>;
// The book names of a version, or nothing when it is not installed (or unreadable).
// Called at most once per version and resolution.
using BookNamesFn = std::function<std::optional<BookNames>(const std::string& version)>;

// The lookup the program uses: the Bible store's book lists (Malayalam names included).
// Takes each version's connection lock while it reads.
BookNamesFn store_book_names(bible_store::BibleStore& store);

struct ResolvedItem {
  std::int64_t id = 0;
  std::string kind;
  std::string title;
  std::string subtitle;
  bool missing = false;
  std::optional<std::int64_t> song_id;
  std::vector<std::string> translations;
  std::optional<std::string> book;
  std::optional<std::int64_t> chapter, verse_start, verse_end;
  std::optional<std::string> body;
  std::optional<std::string> custom_title;
  std::optional<std::string> lang;
  std::optional<std::string> timer_mode;
  std::optional<std::int64_t> duration_secs;
  std::optional<std::string> target_time, clock_format;
  bool show_seconds = false;
  std::optional<std::int64_t> media_id;
  bool autoplay = true;
  bool repeat = false;
  Bg bg;
  std::optional<EffectiveBg> eff;
  std::optional<std::string> transition;
  std::optional<std::int64_t> theme_id;
  std::optional<std::int64_t> theme_eff;
};
void to_json(ordered_json& j, const ResolvedItem& r);

// "Countdown 5:00", "Countdown 1:30:00", "Countdown to 10:30", "Stopwatch".
std::string timer_text(const std::optional<std::string>& mode, const std::optional<std::int64_t>& duration_secs,
                       const std::optional<std::string>& target_time);

// The run sheet of an event in position order; empty for an event that does not exist.
// Never fails for a missing song, media record, Bible version or book.
std::vector<ResolvedItem> list_event_items(sql::Db& events, sql::Db& songs, std::int64_t event_id,
                                           const BookNamesFn& book_names);

}  // namespace events
