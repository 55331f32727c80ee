#pragma once
// The theme record: how live content looks on a screen. A theme is a stack of positioned
// layers plus the default text style they inherit, the theme's own background and the
// slide transition. Stored as JSON in the `themes` table; every key is optional when
// read (missing keys take the defaults below) and every key is written, in this order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace themes {

struct Background {
  std::string mode = "inherit";
  std::string color = "#000000";
  std::string color2 = "#16427a";
  std::int64_t angle = 180;
  std::optional<std::int64_t> media_id;
  std::string fit = "cover";
  std::int64_t dim = 0;
};

struct Layer {
  std::string id;
  std::string name;
  std::string kind = "shape";
  bool visible = true;
  bool locked = false;
  double x = 10, y = 10, w = 20, h = 20;
  std::int64_t opacity = 100;
  std::int64_t rotation = 0;
  std::optional<std::string> font;
  std::optional<std::int64_t> weight;
  std::optional<std::string> color;
  std::optional<std::string> align;
  std::optional<std::string> valign;
  std::optional<std::string> shadow;
  std::optional<double> line_height;
  std::string size_mode = "fixed";
  double size = 6;
  bool shrink = true;
  std::int64_t scale = 100;
  std::string fill_mode = "solid";
  std::string fill = "#1c6dd0";
  std::string fill2 = "#0b1d3a";
  std::int64_t angle = 180;
  std::int64_t fill_opacity = 100;
  std::int64_t radius = 0;
  std::optional<std::string> border_color;
  std::int64_t border_width = 0;
  std::string border_style = "solid";
  std::string box_shadow = "none";
  double pad = 0;
  std::string text;
  std::string layout = "row";
  bool hide_when_empty = true;
  std::string shape = "rectangle";
  std::optional<std::int64_t> media_id;
  std::string fit = "contain";
  std::string clock_format = "24h";
  bool show_seconds = false;
  std::string source = "item";
  std::string next_lines = "full";
  // The slides of a song a copyright layer shows on: "first", "last", "every" or "never".
  std::string copyright_on = "last";
  std::string direction = "column";
  double gap = 1;
  std::int64_t grow = 1;
  std::vector<Layer> children;
};

// The layers a theme gets when its JSON has no `layers` key: the Default theme's text group
// (a theme written before the copyright line existed stays without one).
std::vector<Layer> default_layers();
// The song's copyright line at the foot of the screen, small and a little faint, on the last
// slide of a song, where licences ask for it. Every built-in theme for the congregation ends
// with it; it comes after their other layers, so those keep the ids and order older versions
// wrote.
Layer copyright_layer();

struct Theme {
  std::string font = "sans";
  std::int64_t weight = 500;
  std::string color = "#ffffff";
  std::string align = "center";
  std::string shadow = "soft";
  double line_height = 1.5;
  std::string transition = "fade";
  std::int64_t transition_ms = 250;
  Background background;
  std::vector<Layer> layers = default_layers();
};

// Decoding: missing keys take their defaults, unknown keys are ignored, a value of the
// wrong JSON type throws json::type_error (so the command bridge reports it as a bad
// argument). Children nested deeper than any valid theme allows are refused the same way,
// so hostile input cannot run the decoder out of stack.
void from_json(const json& j, Theme& t);
void from_json(const json& j, Background& b);
void from_json(const json& j, Layer& l);
Theme decode_theme(const json& j);

// Serialisation: every key in record order, absent optionals as null.
void to_json(ordered_json& j, const Theme& t);
void to_json(ordered_json& j, const Background& b);
void to_json(ordered_json& j, const Layer& l);

// Checks a theme in the fixed order and normalises it in place (trimmed, lower-case
// colours, blank optional colours as null, NFC names and texts). The first failure
// throws core::CommandError with the operator-facing message.
void validate(Theme& t);

// A theme's name: trimmed and NFC; "Give the theme a name." when nothing is left.
std::string normalise_theme_name(const std::string& name);

// Calls fn on every image-layer picture reference (top level and group members) in order.
template <class F>
void for_each_image_ref(Theme& t, F&& fn) {
  for (auto& l : t.layers) {
    if (l.kind == "image") fn(l.media_id);
    for (auto& c : l.children)
      if (c.kind == "image") fn(c.media_id);
  }
}

}  // namespace themes
