/*
 * Checks the commands that open, place, identify and close windows, by running them against a fake
 * window system and comparing the calls, window state, timers and events they leave behind. The
 * fixture gives each test a fresh fake with three displays and calls watch_screens before the test
 * body runs. Commands reach the fake through its overrides; those that change a window log the
 * call first and then change the stored state. The placement tests need no fake: they pass
 * displays in and compare the rectangle that comes out.
 */
#include "windows/windows.h"

#include <gtest/gtest.h>

#include <map>

#include "core/errors.h"

namespace {

using shell::Display;
using shell::Rect;

// A window system in memory: every window call is written to `calls` in order, so tests
// see what a command asked for and in which order. Everything runs on the test thread.
class FakeShell final : public shell::Shell {
 public:
  struct Win {
    shell::WindowOptions win_opts;
    Rect rect;
    bool fullscreen = false, shown = false;
  };
  std::vector<Display> screens;
  // Sorted by label, so the label lists built from it come out in alphabetical order, not in the
  // order of opening.
  std::map<std::string, Win> wins;
  std::vector<std::string> calls;
  // An event sent to one window is stored as "label>event", so a comparison with the bare event
  // name also shows that it went out through emit.
  std::vector<std::pair<std::string, ordered_json>> emitted;
  // Nothing here fires by itself: a test runs the callbacks by hand. Entries stay after they have
  // run, so the size counts all timers started so far.
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
  std::string fail_on;  // a call name that throws a window error

  void run_on_main(std::function<void()> fn) override { fn(); }
  bool on_main_thread() const override { return true; }
  void run_after(std::chrono::milliseconds d, std::function<void()> fn) override { timers.emplace_back(d, fn); }
  void emit(const std::string& e, const ordered_json& p) override { emitted.emplace_back(e, p); }
  void emit_to(const std::string& l, const std::string& e, const ordered_json& p) override {
    emitted.emplace_back(l + ">" + e, p);
  }
  void set_menu(std::vector<shell::Menu>, std::function<void(const std::string&)>) override {}

  // The user closing a window with the title bar's close button.
  void user_closes(const std::string& label) {
    // Erased before the notification, so code that reacts to it no longer finds the window.
    wins.erase(label);
    notify_destroyed(label);
  }

 protected:
  void record(const std::string& call) {
    // Logged before the possible throw, so a call that fails is still the last entry in the list.
    calls.push_back(call);
    // Matches the start of the logged line: "move" fails "move out-0 0,0", while "fullscreen"
    // would not fail "unfullscreen out-0". The empty check is needed because an empty prefix
    // matches any call.
    if (!fail_on.empty() && call.rfind(fail_on, 0) == 0) throw core::ShellError("window system says no");
  }
  Win& at(const std::string& label) {
    auto it = wins.find(label);
    if (it == wins.end()) throw core::ShellError("no window " + label);
    return it->second;
  }
  bool ensure_window_impl(const shell::WindowOptions& s) override {
    // An existing window is left as it is and nothing is logged, which is how tests tell reuse
    // from creation: no second "create" line.
    if (wins.count(s.label)) return false;
    record("create " + s.label + " " + s.page + " \"" + s.title + "\"");
    // A new window starts at 0,0, hidden and not full screen, with the size from its options. If
    // record throws, no window is stored.
    wins[s.label] = Win{s, {0, 0, s.width, s.height}};
    return true;
  }
  bool has_window_impl(const std::string& l) override { return wins.count(l) > 0; }
  std::vector<std::string> window_labels_impl() override {
    std::vector<std::string> out;
    for (const auto& [l, w] : wins) out.push_back(l);
    return out;
  }
  void set_fullscreen_impl(const std::string& l, bool on) override {
    record(std::string(on ? "fullscreen " : "unfullscreen ") + l);
    at(l).fullscreen = on;
  }
  void move_window_impl(const std::string& l, std::int64_t x, std::int64_t y) override {
    record("move " + l + " " + std::to_string(x) + "," + std::to_string(y));
    at(l).rect.x = x;
    at(l).rect.y = y;
  }
  void resize_window_impl(const std::string& l, std::int64_t w, std::int64_t h) override {
    record("resize " + l + " " + std::to_string(w) + "x" + std::to_string(h));
    at(l).rect.width = w;
    at(l).rect.height = h;
  }
  void show_window_impl(const std::string& l) override {
    record("show " + l);
    at(l).shown = true;
  }
  void focus_window_impl(const std::string& l) override {
    record("focus " + l);
    // Called for its throw alone: focusing a window that does not exist is an error.
    at(l);
  }
  void close_window_impl(const std::string& l) override {
    // Closing a window that is gone is silent and leaves no log line, unlike moving or showing
    // one, which throws.
    if (!wins.count(l)) return;
    record("close " + l);
    // A close by command ends in the same notification as a close by the user. If record throws
    // first, the window stays open.
    user_closes(l);
  }
  std::optional<Rect> window_rect_impl(const std::string& l) override {
    if (!wins.count(l)) return std::nullopt;
    return wins.at(l).rect;
  }
  std::vector<Display> displays_impl() override { return screens; }
};

// The displays cover the awkward cases: the second is smaller than 1920x1080, and the third has no
// name and lies left of the primary one, so its x is negative.
std::vector<Display> three_displays() {
  return {
      {0, "Built-in", 0, 0, 1920, 1080, true, 1},
      {1, "Projector", 1920, 0, 1366, 768, false, 1},
      {2, "", -1280, 0, 1280, 1024, false, 1},
  };
}

struct WindowsTest : ::testing::Test {
  FakeShell shell;
  void SetUp() override {
    shell.screens = three_displays();
    windows::watch_screens(shell);
  }
  // Returns the message of what fn throws, or an empty string when it throws nothing, so comparing
  // with "" asserts success.
  std::string error_of(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

TEST(ScreenLabel, OnlyOutputAndStreamWindows) {
  // Accepted are "out-" followed by digits alone and exactly "out-stream". Case, a leading space
  // or anything after the number or the word makes the label fail.
  const struct {
    const char* label;
    bool want;
  } cases[] = {
      {"out-0", true}, {"out-12", true}, {"out-stream", true},
      {"out-", false}, {"out-x", false}, {"out-1a", false}, {"out--1", false}, {"OUT-1", false},
      {"out-stream2", false}, {"id-0", false}, {"main", false}, {"", false}, {" out-1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(windows::is_screen_label(c.label), c.want);
  }
}

// The size is a third of the display, rounded down, and half of what remains is added to the
// display's corner. For the display at -1280,-100: 1280 / 3 = 426, (1280 - 426) / 2 = 427, so x =
// -853; 1024 / 3 = 341, (1024 - 341) / 2 gives 341, so y = 241.
TEST(Placement, IdentifyWindowIsAThirdCentred) {
  const struct {
    Display d;
    Rect want;
  } cases[] = {
      {{0, "", 0, 0, 1920, 1080, true, 1}, {640, 360, 640, 360}},
      // 1366 / 3 = 455; (1366 - 455) / 2 = 455.5 → 455; (768 - 256) / 2 = 256
      {{1, "", 1920, 0, 1366, 768, false, 1}, {2375, 256, 455, 256}},
      // a display left of the primary one: offsets stay relative to its own corner
      {{2, "", -1280, -100, 1280, 1024, false, 1}, {-853, 241, 426, 341}},
      {{3, "", 0, 0, 3840, 2160, false, 2}, {1280, 720, 1280, 720}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.d.width) + "x" + std::to_string(c.d.height));
    EXPECT_EQ(windows::identify_rect(c.d), c.want);
  }
}

// The size asked for is kept even when the display is smaller; then the offset is held at 0
// instead of going negative. On 2560x1440 at 1920,0 the offsets are (2560 - 1920) / 2 = 320 and
// (1440 - 1080) / 2 = 180, giving 2240,180.
TEST(Placement, CentredWindowKeepsItsCornerOnTheDisplay) {
  const struct {
    Display d;
    Rect want;
  } cases[] = {
      {{0, "", 0, 0, 1920, 1080, true, 1}, {0, 0, 1920, 1080}},
      {{1, "", 1920, 0, 2560, 1440, false, 1}, {2240, 180, 1920, 1080}},
      {{2, "", 0, 0, 3840, 2160, false, 2}, {960, 540, 1920, 1080}},
      {{3, "", 1920, 0, 1281, 721, false, 1}, {1920, 0, 1920, 1080}},  // larger than the display
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.d.width) + "x" + std::to_string(c.d.height));
    EXPECT_EQ(windows::centred_rect(c.d, 1920, 1080), c.want);
  }
}

TEST_F(WindowsTest, ListMonitorsGivesRecordsInListOrder) {
  const ordered_json got = windows::list_monitors(shell);
  ASSERT_EQ(got.size(), 3u);
  // Comparing the dumped text also fixes the order of the keys, which ordered_json keeps as
  // inserted.
  EXPECT_EQ(got[0].dump(), R"({"index":0,"name":"Built-in","width":1920,"height":1080,"x":0,"y":0,"primary":true})");
  EXPECT_EQ(got[1]["name"], "Projector");
  // A display without a name gets one from its number counted from 1: index 2 becomes "Display 3".
  EXPECT_EQ(got[2].dump(), R"({"index":2,"name":"Display 3","width":1280,"height":1024,"x":-1280,"y":0,"primary":false})");
}

TEST_F(WindowsTest, OpenScreenRejectsBadLabelsAndUnknownPositions) {
  // Position 0,0 is a real display's corner, so the refusal can come from the label alone.
  for (const char* label : {"main", "id-0", "out-", "out-a", ""}) {
    SCOPED_TRACE(label);
    EXPECT_EQ(error_of([&] { windows::open_screen(shell, label, 0, 0); }), "Invalid screen name.");
  }
  // Both coordinates must equal a display's corner. 1,0 lies on the built-in display and 1920,1 on
  // the projector, yet both are refused.
  for (const auto& [x, y] : {std::pair{1, 0}, {1920, 1}, {0, 1080}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(error_of([&] { windows::open_screen(shell, "out-1", x, y); }),
              "That screen is not connected any more. Refresh the list.");
  }
  // Both checks come before the first window call, so a refused command leaves no half-made
  // window.
  EXPECT_TRUE(shell.wins.empty());
  EXPECT_TRUE(shell.calls.empty());
}

TEST_F(WindowsTest, OpenScreenGoesFullScreenOnTheChosenDisplay) {
  windows::open_screen(shell, "out-1", 1920, 0);
  // Showing comes last, so a new window is not visible before it is in place and full screen. The
  // list has no "focus" line either.
  EXPECT_EQ(shell.calls, (std::vector<std::string>{
                             "create out-1 output.html \"Candlewick Output\"",
                             "unfullscreen out-1",
                             "move out-1 1920,0",
                             "fullscreen out-1",
                             "show out-1",
                         }));
  // Shown without the keyboard, which stays with the console; a click may still give it.
  EXPECT_FALSE(shell.wins.at("out-1").win_opts.focus_on_map);
  EXPECT_TRUE(shell.wins.at("out-1").win_opts.accept_focus);
}

TEST_F(WindowsTest, OpenScreenTwiceMovesTheSameWindow) {
  windows::open_screen(shell, "out-1", 1920, 0);
  shell.calls.clear();
  windows::open_screen(shell, "out-1", -1280, 0);
  EXPECT_EQ(shell.wins.size(), 1u);
  // The window is still full screen from the first call, so it has to leave that state before it
  // moves to the other display.
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"unfullscreen out-1", "move out-1 -1280,0", "fullscreen out-1",
                                                   "show out-1"}));
}

TEST_F(WindowsTest, OpenScreenStopsAtTheFirstWindowError) {
  shell.fail_on = "move";
  EXPECT_EQ(error_of([&] { windows::open_screen(shell, "out-0", 0, 0); }), "window system says no");
  EXPECT_EQ(shell.calls.back(), "move out-0 0,0");
  // The window stays, created but hidden; at() would throw here if it had been removed.
  EXPECT_FALSE(shell.wins.at("out-0").shown);
}

TEST_F(WindowsTest, ClosingTouchesOnlyScreens) {
  shell::WindowOptions main{"main", "index.html", "Candlewick"};
  shell.ensure_window(main);
  windows::open_screen(shell, "out-0", 0, 0);
  windows::open_screen(shell, "out-2", -1280, 0);
  windows::open_stream_window(shell);
  windows::identify_screens(shell);

  windows::close_screen(shell, "id-1");  // not a screen: left alone
  windows::close_screen(shell, "main");
  windows::close_screen(shell, "out-7");  // not open: nothing happens
  // main, out-0, out-2, out-stream and three identify windows make seven, so none of the three
  // calls above closed anything.
  EXPECT_EQ(shell.wins.size(), 7u);

  windows::close_screen(shell, "out-2");
  EXPECT_FALSE(shell.wins.count("out-2"));

  windows::close_all_screens(shell);
  std::vector<std::string> left;
  for (const auto& [l, w] : shell.wins) left.push_back(l);
  EXPECT_EQ(left, (std::vector<std::string>{"id-0", "id-1", "id-2", "main"}));
}

TEST_F(WindowsTest, ScreenClosedForEveryDestroyedScreenHoweverItClosed) {
  windows::open_screen(shell, "out-0", 0, 0);
  windows::open_screen(shell, "out-1", 1920, 0);
  windows::open_stream_window(shell);
  windows::identify_screens(shell);
  shell.ensure_window({"main", "index.html", "Candlewick"});

  shell.user_closes("out-1");              // the title bar's close button
  windows::close_screen(shell, "out-0");    // a command
  windows::close_all_screens(shell);       // Escape in an output window
  // The callbacks must not start timers themselves: run_after would grow this vector while the
  // loop walks it.
  for (auto& [delay, fn] : shell.timers) fn();  // the identify windows time out
  shell.user_closes("main");

  std::vector<std::string> closed;
  for (const auto& [event, payload] : shell.emitted) {
    // Fails on any other event.
    EXPECT_EQ(event, "screen:closed");
    closed.push_back(payload.get<std::string>());
  }
  // In closing order, one entry a window: close_all_screens found just the stream window open and
  // did not report the earlier two again. The identify windows and main are absent.
  EXPECT_EQ(closed, (std::vector<std::string>{"out-1", "out-0", "out-stream"}));
}

TEST_F(WindowsTest, IdentifyShowsEachDisplayOnceAndClosesWhatItOpened) {
  windows::identify_screens(shell);
  ASSERT_EQ(shell.wins.size(), 3u);
  for (const auto& d : three_displays()) {
    const auto& w = shell.wins.at("id-" + std::to_string(d.index));
    SCOPED_TRACE(w.win_opts.label);
    EXPECT_EQ(w.win_opts.page, "identify.html");
    EXPECT_EQ(w.rect, windows::identify_rect(d));
    EXPECT_TRUE(w.shown);
    EXPECT_FALSE(w.win_opts.focus_on_map);
    EXPECT_FALSE(w.win_opts.accept_focus);
  }
  // One timer per window, counted from when it is on screen.
  ASSERT_EQ(shell.timers.size(), 3u);
  for (const auto& [delay, fn] : shell.timers) EXPECT_EQ(delay, std::chrono::milliseconds(2500));

  // A second press while they show opens nothing and starts no more timers.
  shell.calls.clear();
  windows::identify_screens(shell);
  EXPECT_TRUE(shell.calls.empty());
  EXPECT_EQ(shell.timers.size(), 3u);

  // The operator closed one already; the timers close the rest without an error.
  shell.user_closes("id-1");
  // Opened after the timers were started, to show that they leave a screen alone.
  shell.ensure_window({"out-0", "output.html", "Candlewick Output"});
  for (auto& [delay, fn] : shell.timers) fn();
  std::vector<std::string> left;
  for (const auto& [l, w] : shell.wins) left.push_back(l);
  EXPECT_EQ(left, std::vector<std::string>{"out-0"});
}

TEST_F(WindowsTest, IdentifyAfterTheTimerShowsThemAgain) {
  windows::identify_screens(shell);
  for (auto& [delay, fn] : shell.timers) fn();
  windows::identify_screens(shell);
  EXPECT_EQ(shell.wins.size(), 3u);
  // Three timers that have run and three new ones, since the list keeps both.
  EXPECT_EQ(shell.timers.size(), 6u);
}

TEST_F(WindowsTest, StreamWindowIsAFullHdPictureWithoutFrameOrKeyboard) {
  windows::open_stream_window(shell);
  const auto& w = shell.wins.at("out-stream");
  EXPECT_EQ(w.win_opts.title, "Candlewick stream 1920\u00d71080");
  EXPECT_EQ(w.win_opts.page, "output.html");
  EXPECT_FALSE(w.win_opts.decorated);  // its content is the whole 1920x1080
  EXPECT_FALSE(w.win_opts.focus_on_map);
  EXPECT_FALSE(w.fullscreen);
  EXPECT_TRUE(w.shown);
  EXPECT_EQ(w.rect, (Rect{0, 0, 1920, 1080}));

  // Moved by the operator onto the 2560x1440 display: the next call centres it there.
  shell.screens[1] = {1, "Wide", 1920, 0, 2560, 1440, false, 1};
  // Set directly, so no call is logged. From x = 2000 the window spans 2000 to 3920, wholly on the
  // wide display, which spans 1920 to 4480.
  shell.wins.at("out-stream").rect.x = 2000;
  shell.calls.clear();
  windows::open_stream_window(shell);
  EXPECT_EQ(shell.wins.size(), 1u);
  // The size is set again before the move, and the same window is reused, so there is no "create"
  // line.
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"resize out-stream 1920x1080", "move out-stream 2240,180",
                                                   "show out-stream"}));
}

TEST_F(WindowsTest, StreamWindowOpensWhereItCoversNeitherConsoleNorProjector) {
  // The console on the built-in display and a projector showing on the second: the third
  // display is free.
  shell.ensure_window({"main", "index.html", "Candlewick"});
  windows::open_screen(shell, "out-1", 1920, 0);
  windows::open_stream_window(shell);
  const auto& w = shell.wins.at("out-stream");
  EXPECT_EQ(w.rect, (Rect{-1280, 0, 1920, 1080}));  // wider than that display: its left edge stays on it
  EXPECT_FALSE(w.win_opts.keep_below);
}

TEST(Placement, StreamPlace) {
  const auto list = three_displays();
  // The first display that holds neither the console nor a screen wins. With none free, the window
  // goes on the console's display, below the console; without a console there is nothing to go
  // below, so the flag stays false. `console` and `busy` hold display indexes.
  const struct {
    const char* what;
    std::vector<Display> displays;
    std::optional<int> console;
    std::vector<int> busy;
    Rect rect;
    bool below;
  } cases[] = {
      {"no console: the first display", list, std::nullopt, {}, {0, 0, 1920, 1080}, false},
      {"the console's display is skipped", list, 0, {}, {1920, 0, 1920, 1080}, false},
      {"and so are displays with a screen", list, 0, {1}, {-1280, 0, 1920, 1080}, false},
      {"all taken: under the console", list, 1, {0, 2}, {1920, 0, 1920, 1080}, true},
      {"one display: under the console, centred",
       {{0, "Wide", 0, 0, 2560, 1440, true, 1}}, 0, {}, {320, 180, 1920, 1080}, true},
      {"one display with a screen and no console", {list[0]}, std::nullopt, {0}, {0, 0, 1920, 1080}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto place = windows::stream_place(c.displays, c.console, c.busy);
    // Must stop the test on failure, because the lines below dereference the result.
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->rect, c.rect);
    EXPECT_EQ(place->below_console, c.below);
  }
  // Without displays there is no place at all, even though a console index is given.
  EXPECT_FALSE(windows::stream_place({}, 0, {}).has_value());
}

TEST_F(WindowsTest, AppearanceIsOneOfThreeWords) {
  for (const char* ok : {"light", "dark", "system"}) EXPECT_EQ(error_of([&] { windows::set_appearance(shell, ok); }), "");
  // The match is exact: capitals are refused, and an empty word does not fall back to "system".
  for (const char* bad : {"", "Dark", "blue"})
    EXPECT_EQ(error_of([&] { windows::set_appearance(shell, bad); }),
              "The appearance must be \"light\", \"dark\" or \"system\".");
}

TEST_F(WindowsTest, NoDisplaysMeansNothingToOpenOrIdentify) {
  shell.screens.clear();
  EXPECT_EQ(error_of([&] { windows::open_screen(shell, "out-0", 0, 0); }),
            "That screen is not connected any more. Refresh the list.");
  windows::identify_screens(shell);
  EXPECT_TRUE(shell.wins.empty());
  EXPECT_TRUE(shell.timers.empty());
  // An empty array, not null: a default-made ordered_json would be null and compare unequal.
  EXPECT_EQ(windows::list_monitors(shell), ordered_json::array());
}

}  // namespace
