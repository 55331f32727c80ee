/*
 * Carries a background between the console's JSON, its checked form and its six columns. Input
 * goes through from_json, which only looks at presence and types, then store_bg, which has
 * validate_bg apply the rules for the mode before the UPDATE. On the way back read_bg rebuilds the
 * record from a row and to_json writes it out.
 */
#include "events/bg.h"

#include "core/errors.h"
#include "media/media.h"
#include "util/unicode.h"

namespace events {
namespace {

using core::CommandError;

bool is_blank(const std::optional<std::string>& s) { return !s || unicode::trim(*s).empty(); }

}  // namespace

void to_json(ordered_json& j, const Bg& b) {
  j = ordered_json::object();
  j["mode"] = b.mode;
  j["color"] = opt(b.color);
  j["media_id"] = opt(b.media_id);
  j["dim"] = b.dim;
  j["text"] = opt(b.text);
  j["fit"] = opt(b.fit);
}

void from_json(const json& j, Bg& b) {
  // Start from defaults, so a reused object keeps nothing from before; a missing mode throws,
  // unlike the other keys.
  b = Bg{};
  b.mode = j.at("mode").get<std::string>();
  b.color = json_opt<std::string>(j, "color");
  b.media_id = json_opt<std::int64_t>(j, "media_id");
  b.dim = json_opt<std::int64_t>(j, "dim").value_or(0);
  b.text = json_opt<std::string>(j, "text");
  b.fit = json_opt<std::string>(j, "fit");
}

void to_json(ordered_json& j, const EffectiveBg& e) {
  // This call replaces j with a fresh object, so "from" has to be added after it.
  to_json(j, e.bg);
  j["from"] = opt(e.from);
}

Bg read_bg(const sql::Stmt& row, int first) {
  Bg b;
  b.mode = row.text(first);
  b.color = row.opt_text(first + 1);
  b.media_id = row.opt_int64(first + 2);
  b.dim = std::max<std::int64_t>(0, row.int64(first + 3));
  b.text = row.opt_text(first + 4);
  b.fit = row.opt_text(first + 5);
  return b;
}

std::optional<std::string> clean_colour(std::string_view text) {
  std::string c = unicode::trim(text);
  for (auto& ch : c)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  // The length test comes first, so c[0] is not read from an empty string. " #FFAA00 " passes as
  // "#ffaa00"; "#fff" gives nothing.
  if (c.size() != 7 || c[0] != '#') return std::nullopt;
  for (std::size_t i = 1; i < 7; ++i)
    if (!((c[i] >= '0' && c[i] <= '9') || (c[i] >= 'a' && c[i] <= 'f'))) return std::nullopt;
  return c;
}

Bg validate_bg(sql::Db& events, const Bg& in) {
  std::optional<std::string> text;
  // Checked before the mode, so a malformed text colour is refused even for "inherit", which would
  // not keep it.
  if (!is_blank(in.text)) {
    text = clean_colour(*in.text);
    if (!text) throw CommandError("Choose a valid text colour.");
  }
  Bg out;
  // Only the fields that belong to the mode are copied to out; the rest stay null or 0, so storing
  // it clears what an earlier mode left in the row.
  out.mode = in.mode;
  if (in.mode == "inherit") return out;
  if (in.mode == "color") {
    out.color = clean_colour(in.color.value_or(""));
    if (!out.color) throw CommandError("Choose a colour.");
    out.text = text;
    return out;
  }
  if (in.mode == "media") {
    if (!in.media_id) throw CommandError("Choose an image.");
    if (events.scalar_int("SELECT count(*) FROM media WHERE id = ?1", *in.media_id) == 0)
      throw CommandError("That image is no longer in the library.");
    // A negative darkening cannot be stored either; the same message says what is allowed.
    if (in.dim > 80 || in.dim < 0) throw CommandError("Darkening must be between 0 and 80%.");
    const std::string fit = in.fit.value_or("cover");
    if (fit != "cover" && fit != "contain" && fit != "stretch") throw CommandError("Unknown fit option.");
    out.media_id = in.media_id;
    out.dim = in.dim;
    out.text = text;
    out.fit = fit;
    return out;
  }
  throw CommandError("Unknown background type.");
}

void store_bg(sql::Db& events, std::string_view table, std::int64_t id, const Bg& input) {
  const Bg b = validate_bg(events, input);
  // A table name cannot be a bound parameter; choosing between two literals keeps the caller's
  // text out of the SQL, and any name but "events" means event_items.
  const std::string sql = "UPDATE " + std::string(table == "events" ? "events" : "event_items") +
                          " SET bg_mode = ?1, bg_color = ?2, bg_media = ?3, bg_dim = ?4, bg_text = ?5, bg_fit = ?6"
                          " WHERE id = ?7";
  if (events.run(sql, b.mode, b.color, b.media_id, b.dim, b.text, b.fit, id) == 0) throw CommandError("Not found");
  if (b.mode == "media") {
    try {
      media::touch_media(events, *b.media_id);
    } catch (const sql::SqliteError&) {
      // Only the order of the pickers depends on it.
    }
  }
}

}  // namespace events
