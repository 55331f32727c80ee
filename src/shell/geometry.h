#pragma once
// Physical and logical pixels. Commands speak physical pixels (what a projector has);
// the toolkit places windows in logical pixels, which are physical pixels divided by the
// display's scale factor.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// ---- the console's place across starts ------------------------------------------------
// Where the console was when the program ended, in logical pixels: its rectangle while not
// maximised, whether it was maximised, and the display it was on (by name and rectangle).
struct ConsolePlace {
  Rect rect;
  bool maximized = false;
  std::string display_name;
  Rect display;
  bool operator==(const ConsolePlace&) const = default;
};

// The saved form (a small JSON object) and back; nullopt for anything that is not a whole,
// sane record (the console then opens as on a first start).
std::string console_place_json(const ConsolePlace& place);
std::optional<ConsolePlace> parse_console_place(std::string_view text);
// Where the console opens. The saved place when its display is still there (the same name
// and rectangle), moved and shrunk as needed to lie on that display; otherwise centred on
// the primary display (the first one when none is primary) at the saved size, or at
// width x height on a first start, shrunk to fit. The maximised state comes along either way.
ConsolePlace restore_console_place(const std::optional<ConsolePlace>& saved, const std::vector<Screen>& screens,
                                   std::int64_t width, std::int64_t height);

}  // namespace shell
