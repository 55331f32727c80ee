/*
 * Converts points, lengths and rectangles between physical pixels and logical units, and turns the
 * console's place into JSON and back. Point conversions first find the screen containing the
 * point, then scale the offset from that screen's origin, so screens with different scales can sit
 * side by side. A stored place goes through parse_console_place, which rejects malformed text, and
 * then restore_console_place, which fits it to the screens present now. Nothing here keeps state
 * between calls.
 */
#include "shell/geometry.h"

#include <algorithm>

#include "util/json.h"

namespace shell {

namespace {

// Right and bottom edges are excluded, so a point on the border of two adjoining displays belongs
// to one only.
bool contains(const Rect& r, std::int64_t x, std::int64_t y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// Floor division, so points left of or above a display's origin map consistently.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  // Division truncates toward zero, so a negative inexact quotient needs one less: -3 / 2 gives
  // -1, corrected to -2.
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

// A scale below 1 counts as 1, as in the other conversions, where it also prevents division by
// zero.
Rect physical_rect(const Rect& logical, int scale) {
  const std::int64_t s = scale < 1 ? 1 : scale;
  return {logical.x * s, logical.y * s, logical.width * s, logical.height * s};
}

std::int64_t logical_length(std::int64_t physical, int scale) {
  const std::int64_t s = scale < 1 ? 1 : scale;
  // Adding half the scale rounds to the nearest unit: 1081 at scale 2 gives 541.
  const std::int64_t v = (physical + s / 2) / s;
  return v < 1 ? 1 : v;
}

// Matches against physical bounds. The pointer refers into `screens`, so it is valid only while
// that vector lives unchanged; a point outside them all gets the first screen, and null means the
// list is empty.
const Screen* screen_at(const std::vector<Screen>& screens, std::int64_t x, std::int64_t y) {
  for (const auto& s : screens) {
    const Rect r{s.display.x, s.display.y, s.display.width, s.display.height};
    if (contains(r, x, y)) return &s;
  }
  return screens.empty() ? nullptr : &screens.front();
}

Point logical_point(const std::vector<Screen>& screens, std::int64_t x, std::int64_t y) {
  const Screen* s = screen_at(screens, x, y);
  if (s == nullptr) return {x, y};
  const std::int64_t scale = s->display.scale < 1 ? 1 : s->display.scale;
  return {s->logical.x + floor_div(x - s->display.x, scale), s->logical.y + floor_div(y - s->display.y, scale)};
}

Point physical_point(const std::vector<Screen>& screens, std::int64_t x, std::int64_t y) {
  const Screen* hit = nullptr;
  for (const auto& s : screens)
    if (contains(s.logical, x, y)) hit = hit ? hit : &s;
  if (hit == nullptr) hit = screens.empty() ? nullptr : &screens.front();
  if (hit == nullptr) return {x, y};
  const std::int64_t scale = hit->display.scale < 1 ? 1 : hit->display.scale;
  return {hit->display.x + (x - hit->logical.x) * scale, hit->display.y + (y - hit->logical.y) * scale};
}

namespace {

ordered_json rect_json(const Rect& r) { return ordered_json{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}; }

// A rectangle of at most a few displays' span: anything else is a damaged file.
std::optional<Rect> rect_of(const json& j) {
  constexpr std::int64_t kFar = 1 << 20;
  if (!j.is_object()) return std::nullopt;
  Rect r;
  for (auto [name, field] : {std::pair{"x", &r.x}, {"y", &r.y}, {"width", &r.width}, {"height", &r.height}}) {
    const auto it = j.find(name);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    *field = it->get<std::int64_t>();
    // The bound also keeps later sums such as x + width far from overflow.
    if (*field < -kFar || *field > kFar) return std::nullopt;
  }
  if (r.width < 1 || r.height < 1) return std::nullopt;
  return r;
}

// The rectangle of the given size on the display, as near to where it was as fits.
Rect fit_on(const Rect& display, Rect r) {
  // Shrinking comes first: std::clamp needs its upper bound not below its lower one. On a display
  // 1920 wide at 0, x 1800 with width 800 moves to 1120.
  r.width = std::min(r.width, display.width);
  r.height = std::min(r.height, display.height);
  r.x = std::clamp(r.x, display.x, display.x + display.width - r.width);
  r.y = std::clamp(r.y, display.y, display.y + display.height - r.height);
  return r;
}

}  // namespace

std::string console_place_json(const ConsolePlace& place) {
  ordered_json j = rect_json(place.rect);
  j["maximized"] = place.maximized;
  ordered_json d = rect_json(place.display);
  d["name"] = place.display_name;
  j["display"] = d;
  return j.dump(2) + "\n";
}

std::optional<ConsolePlace> parse_console_place(std::string_view text) {
  if (text.size() > 4096 || !json_depth_within(text)) return std::nullopt;
  // With exceptions off, bad JSON yields a discarded value, which the is_object test rejects.
  const json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  const auto rect = rect_of(j);
  const auto display = j.contains("display") ? rect_of(j["display"]) : std::nullopt;
  const auto max = j.find("maximized");
  if (!rect || !display || max == j.end() || !max->is_boolean()) return std::nullopt;
  const auto name = j["display"].find("name");
  if (name == j["display"].end() || !name->is_string()) return std::nullopt;
  return ConsolePlace{*rect, max->get<bool>(), name->get<std::string>(), *display};
}

ConsolePlace restore_console_place(const std::optional<ConsolePlace>& saved, const std::vector<Screen>& screens,
                                   std::int64_t width, std::int64_t height) {
  ConsolePlace out;
  out.rect = {0, 0, width, height};
  if (saved) {
    out.rect.width = saved->rect.width;
    out.rect.height = saved->rect.height;
    out.maximized = saved->maximized;
  }
  if (screens.empty()) return saved ? *saved : out;
  if (saved) {
    // Both name and logical bounds must match; a display since moved or resized falls through to
    // centring.
    for (const auto& s : screens)
      if (s.display.name == saved->display_name && s.logical == saved->display) {
        out.rect = fit_on(s.logical, saved->rect);
        out.display_name = s.display.name;
        out.display = s.logical;
        return out;
      }
  }
  const auto primary = std::find_if(screens.begin(), screens.end(), [](const Screen& s) { return s.display.primary; });
  const Screen& home = primary == screens.end() ? screens.front() : *primary;
  const Rect& d = home.logical;
  const std::int64_t w = std::min(out.rect.width, d.width), h = std::min(out.rect.height, d.height);
  // Centres the saved or default size, capped to the display: 1280x800 on 1920x1080 at the origin
  // lands at 320, 140.
  out.rect = {d.x + (d.width - w) / 2, d.y + (d.height - h) / 2, w, h};
  out.display_name = home.display.name;
  out.display = d;
  return out;
}

}  // namespace shell
