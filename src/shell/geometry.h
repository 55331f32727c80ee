#pragma once
// Physical and logical pixels. Commands speak physical pixels (what a projector has);
// the toolkit places windows in logical pixels, which are physical pixels divided by the
// display's scale factor.
#include <cstdint>
#include <vector>

#include "shell/shell.h"

namespace shell {

// A display in both units: `display` in physical pixels, `logical` as the toolkit has it.
struct Screen {
  Display display;
  Rect logical;
};

struct Point {
  std::int64_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// The display's physical rectangle from its logical one.
Rect physical_rect(const Rect& logical, int scale);
// A physical length in logical pixels, rounded to the nearest (at least 1).
std::int64_t logical_length(std::int64_t physical, int scale);
// The screen whose physical rectangle holds the point, else the first one; null when
// there are none.
const Screen* screen_at(const std::vector<Screen>& screens, std::int64_t x, std::int64_t y);
// A physical point in logical coordinates, measured from the display that holds it (so
// displays of different scales side by side each map their own area).
Point logical_point(const std::vector<Screen>& screens, std::int64_t x, std::int64_t y);
// A logical point in physical coordinates (the inverse of logical_point).
Point physical_point(const std::vector<Screen>& screens, std::int64_t x, std::int64_t y);

}  // namespace shell
