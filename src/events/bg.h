#pragma once
// Backgrounds of events and run-sheet items: the `Bg` record the console sends and gets
// back, its six stored columns (bg_mode, bg_color, bg_media, bg_dim, bg_text, bg_fit), and
// the effective background an item shows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/sqlite.h"

namespace events {

// A record field that may be absent or null.
template <class T>
std::optional<T> json_opt(const json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  return it->get<T>();
}

struct Bg {
  std::string mode = "inherit";  // inherit, color or media
  std::optional<std::string> color;
  std::optional<std::int64_t> media_id;
  std::int64_t dim = 0;
  std::optional<std::string> text;
  std::optional<std::string> fit;
  bool operator==(const Bg&) const = default;
};
// Keys: mode, color, media_id, dim, text, fit.
void to_json(ordered_json& j, const Bg& b);
// From the console: `mode` is required, the rest may be absent or null.
void from_json(const json& j, Bg& b);

// The background in force for an item, and where it comes from: the id of the item that
// sets it, or nothing when it is the event's.
struct EffectiveBg {
  Bg bg;
  std::optional<std::int64_t> from;
  bool operator==(const EffectiveBg&) const = default;
};
void to_json(ordered_json& j, const EffectiveBg& e);

// The six columns, starting at `first`, of a row read with kBgColumns.
inline constexpr const char* kBgColumns = "bg_mode, bg_color, bg_media, bg_dim, bg_text, bg_fit";
Bg read_bg(const sql::Stmt& row, int first);

// "#" and six hexadecimal digits after trimming and lower-casing, or nothing.
std::optional<std::string> clean_colour(std::string_view text);

// Checks a background the console sent and answers the row to store (see the table of
// what each mode keeps). Throws CommandError with the operator's message.
Bg validate_bg(sql::Db& events, const Bg& input);

// Validates and stores a background on one row of `table` ("events" or "event_items").
// Throws CommandError("Not found") when the row does not exist. A picture set as
// background is marked as used.
void store_bg(sql::Db& events, std::string_view table, std::int64_t id, const Bg& input);

}  // namespace events
