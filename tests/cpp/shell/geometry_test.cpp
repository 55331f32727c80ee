#include "shell/geometry.h"

#include <gtest/gtest.h>

namespace {

using shell::Point;
using shell::Screen;

// Two monitors side by side, the right one at scale 2 (a 4K panel next to a 1080p one,
// as a desktop that scales each monitor on its own reports them).
std::vector<Screen> mixed() {
  return {
      {{0, "A", 0, 0, 1920, 1080, true, 1}, {0, 0, 1920, 1080}},
      {{1, "B", 1920, 0, 3840, 2160, false, 2}, {1920, 0, 1920, 1080}},
  };
}

// One monitor at scale 2 as X11 reports it: logical coordinates everywhere.
std::vector<Screen> hidpi() { return {{{0, "A", 0, 0, 3840, 2160, true, 2}, {0, 0, 1920, 1080}}}; }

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

TEST(Geometry, LogicalToPhysicalIsTheInverse) {
  for (const Point p : {Point{0, 0}, Point{1920, 0}, Point{2920, 600}, Point{100, 1000}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    const Point l = shell::logical_point(mixed(), p.x, p.y);
    EXPECT_EQ(shell::physical_point(mixed(), l.x, l.y), p);
  }
}

TEST(Geometry, LengthsAndRects) {
  EXPECT_EQ(shell::logical_length(1920, 2), 960);
  EXPECT_EQ(shell::logical_length(1280, 2), 640);
  EXPECT_EQ(shell::logical_length(1281, 2), 641);  // nearest, half up
  EXPECT_EQ(shell::logical_length(1920, 1), 1920);
  EXPECT_EQ(shell::logical_length(1, 3), 1);        // never zero
  EXPECT_EQ(shell::physical_rect({960, 0, 1920, 1080}, 2), (shell::Rect{1920, 0, 3840, 2160}));
}

}  // namespace
