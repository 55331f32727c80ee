/*
 * Checks the arithmetic that places windows on displays: conversion between physical and logical
 * pixels, and the choice of where the console window reopens. Everything runs on hand-made
 * `Screen` lists, so no real display is needed. The saved window place is also taken through its
 * JSON form and back, and damaged text must be turned down.
 */
#include "shell/geometry.h"

#include <gtest/gtest.h>

namespace {

using shell::Point;
using shell::Screen;

// Two monitors side by side, the right one at scale 2 (a 4K panel next to a 1080p one,
// as a desktop that scales each monitor on its own reports them).
std::vector<Screen> mixed() {
  // The first group holds physical values and the scale, the second the logical rectangle. Both
  // keep the origin 1920; only the size is divided, 3840x2160 by 2 giving 1920x1080.
  return {
      {{0, "A", 0, 0, 1920, 1080, true, 1}, {0, 0, 1920, 1080}},
      {{1, "B", 1920, 0, 3840, 2160, false, 2}, {1920, 0, 1920, 1080}},
  };
}

// One monitor at scale 2 as X11 reports it: logical coordinates everywhere.
std::vector<Screen> hidpi() { return {{{0, "A", 0, 0, 3840, 2160, true, 2}, {0, 0, 1920, 1080}}}; }

// Only the offset within a display is scaled, not the display's origin. For (2920, 600) on B the
// offset is (1000, 600), halved to (500, 300), which gives (2420, 300).
TEST(Geometry, PhysicalToLogical) {
  const struct {
    std::string name;
    std::vector<Screen> screens;
    Point physical;
    Point want;
  } cases[] = {
      {"scale 1 origin", mixed(), {0, 0}, {0, 0}},
      {"scale 1 inside", mixed(), {100, 50}, {100, 50}},
      {"scale 2 display origin", mixed(), {1920, 0}, {1920, 0}},
      {"scale 2 inside halves the offset", mixed(), {1920 + 1000, 600}, {1920 + 500, 300}},
      {"scale 2 single display", hidpi(), {1280, 720}, {640, 360}},
      {"odd pixel rounds down", hidpi(), {1281, 721}, {640, 360}},
      {"no screens: unchanged", {}, {7, 8}, {7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shell::logical_point(c.screens, c.physical.x, c.physical.y), c.want);
  }
}

// Holds for offsets that divide evenly by the scale, as these do: an odd pixel is rounded down, so
// 1281 at scale 2 would become 640 and come back as 1280.
TEST(Geometry, LogicalToPhysicalIsTheInverse) {
  for (const Point p : {Point{0, 0}, Point{1920, 0}, Point{2920, 600}, Point{100, 1000}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    const Point l = shell::logical_point(mixed(), p.x, p.y);
    EXPECT_EQ(shell::physical_point(mixed(), l.x, l.y), p);
  }
}

// Lengths round to nearest where points round down: 1281 / 2 = 640.5 gives 641. `physical_rect`
// multiplies the origin as well, so x 960 becomes 1920.
TEST(Geometry, LengthsAndRects) {
  EXPECT_EQ(shell::logical_length(1920, 2), 960);
  EXPECT_EQ(shell::logical_length(1280, 2), 640);
  EXPECT_EQ(shell::logical_length(1281, 2), 641);  // nearest, half up
  EXPECT_EQ(shell::logical_length(1920, 1), 1920);
  EXPECT_EQ(shell::logical_length(1, 3), 1);        // never zero
  EXPECT_EQ(shell::physical_rect({960, 0, 1920, 1080}, 2), (shell::Rect{1920, 0, 3840, 2160}));
}

}  // namespace

namespace {

using shell::ConsolePlace;

// All scales are 1, so physical and logical values agree. The monitor above has negative y, from
// -1440 up to 0.
std::vector<shell::Screen> desk() {
  // A laptop (primary) with a projector to its right, and a monitor above.
  return {
      {{0, "Built-in", 0, 0, 1920, 1080, true, 1}, {0, 0, 1920, 1080}},
      {{1, "Projector", 1920, 0, 1280, 720, false, 1}, {1920, 0, 1280, 720}},
      {{2, "Monitor", 0, -1440, 2560, 1440, false, 1}, {0, -1440, 2560, 1440}},
  };
}

TEST(ConsolePlace, ComesBackOnItsDisplayOrCentredOnThePrimary) {
  const ConsolePlace on_monitor{{100, -1300, 1400, 900}, false, "Monitor", {0, -1440, 2560, 1440}};
  // Centring halves the spare room: (1920 - 1200) / 2 = 360 and (1080 - 760) / 2 = 160. Moving
  // back onto a display shifts the window just enough: the projector ends at x 3200, so a width of
  // 1000 allows x 2200 at most. A saved display counts as present only when both its name and its
  // rectangle match, and the maximised flag survives a change of display.
  const struct {
    const char* what;
    std::optional<ConsolePlace> saved;
    std::vector<shell::Screen> screens;
    ConsolePlace want;
  } cases[] = {
      {"first start: default size, centred on the primary", std::nullopt, desk(),
       {{360, 160, 1200, 760}, false, "Built-in", {0, 0, 1920, 1080}}},
      {"its display is there: where it was", on_monitor, desk(), on_monitor},
      {"maximised comes back maximised",
       ConsolePlace{{1950, 10, 1000, 600}, true, "Projector", {1920, 0, 1280, 720}}, desk(),
       {{1950, 10, 1000, 600}, true, "Projector", {1920, 0, 1280, 720}}},
      {"partly off its display: moved onto it",
       ConsolePlace{{2500, 400, 1000, 600}, false, "Projector", {1920, 0, 1280, 720}}, desk(),
       {{2200, 120, 1000, 600}, false, "Projector", {1920, 0, 1280, 720}}},
      {"its display is gone: centred on the primary at its size", on_monitor,
       {desk()[0], desk()[1]}, {{260, 90, 1400, 900}, false, "Built-in", {0, 0, 1920, 1080}}},
      {"a display of that name elsewhere is another display", on_monitor,
       {desk()[0], {{2, "Monitor", 1920, 0, 2560, 1440, false, 1}, {1920, 0, 2560, 1440}}},
       {{260, 90, 1400, 900}, false, "Built-in", {0, 0, 1920, 1080}}},
      {"too big for the primary: shrunk to it",
       ConsolePlace{{0, -1440, 2560, 1440}, true, "Gone", {0, -1440, 2560, 1440}}, desk(),
       {{0, 0, 1920, 1080}, true, "Built-in", {0, 0, 1920, 1080}}},
      {"no primary: the first display",
       std::nullopt, {{{0, "A", 1920, 0, 1280, 720, false, 1}, {1920, 0, 1280, 720}}},
       {{1960, 0, 1200, 720}, false, "A", {1920, 0, 1280, 720}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shell::restore_console_place(c.saved, c.screens, 1200, 760), c.want);
  }
}

// The name has non-ASCII letters and quotes, so the round trip depends on correct escaping. The
// damaged forms cover cut-off text, a zero width, a wrong type, a missing display, numbers out of
// range and deep nesting. 99999999 would fit an int, yet it is refused too. Each must give an
// empty optional; an escaping exception would fail the test.
TEST(ConsolePlace, SavedFormRoundTripsAndDamageIsIgnored) {
  const ConsolePlace place{{-5, 20, 1400, 900}, true, "Ünïcode \"name\"", {-1920, 0, 1920, 1080}};
  EXPECT_EQ(shell::parse_console_place(shell::console_place_json(place)), place);
  const std::string whole = shell::console_place_json(place);
  for (const std::string& bad : {
           std::string(),
           std::string("not json"),
           whole.substr(0, whole.size() / 2),
           std::string(R"({"x":0,"y":0,"width":0,"height":10,"maximized":false,"display":{"x":0,"y":0,"width":1,"height":1,"name":""}})"),
           std::string(R"({"x":0,"y":0,"width":10,"height":10,"maximized":"yes","display":{"x":0,"y":0,"width":1,"height":1,"name":""}})"),
           std::string(R"({"x":0,"y":0,"width":10,"height":10,"maximized":false})"),
           std::string(R"({"x":1e30,"y":0,"width":10,"height":10,"maximized":false,"display":{"x":0,"y":0,"width":1,"height":1,"name":""}})"),
           std::string(R"({"x":99999999,"y":0,"width":10,"height":10,"maximized":false,"display":{"x":0,"y":0,"width":1,"height":1,"name":""}})"),
           std::string(R"([1,2,3])"),
           std::string(5000, '['),
       }) {
    SCOPED_TRACE(bad.substr(0, 60));
    EXPECT_FALSE(shell::parse_console_place(bad).has_value());
  }
}

}  // namespace
