/*
 * Converts lengths, rectangles and points between physical and logical pixels. The point functions
 * pick a screen, take the offset from its origin in one unit, scale it and add the origin in the
 * other; with no screens the point comes back unchanged. A scale below 1 counts as 1, so no
 * division is by zero.
 */
#include "shell/geometry.h"

namespace shell {

namespace {

// The right and bottom edges are exclusive, so a point on the seam of two adjoining displays
// belongs to one only.
bool contains(const Rect& r, std::int64_t x, std::int64_t y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// Floor division, so points left of or above a display's origin map consistently.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  // Division truncates toward zero: -3 / 2 gives -1, which is lowered to -2 here.
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

Rect physical_rect(const Rect& logical, int scale) {
  const std::int64_t s = scale < 1 ? 1 : scale;
  return {logical.x * s, logical.y * s, logical.width * s, logical.height * s};
}

std::int64_t logical_length(std::int64_t physical, int scale) {
  const std::int64_t s = scale < 1 ? 1 : scale;
  // Half the scale is added to round: 5 at scale 2 gives (5 + 1) / 2 = 3.
  const std::int64_t v = (physical + s / 2) / s;
  return v < 1 ? 1 : v;
}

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

}  // namespace shell
