#include "windows/windows.h"

#include <algorithm>
#include <vector>

#include "core/errors.h"
#include "core/log.h"

namespace windows {

bool is_screen_label(std::string_view label) noexcept {
  if (label == kStreamLabel) return true;
  constexpr std::string_view kPrefix = "out-";
  if (label.size() <= kPrefix.size() || label.substr(0, kPrefix.size()) != kPrefix) return false;
  return std::all_of(label.begin() + kPrefix.size(), label.end(), [](char c) { return c >= '0' && c <= '9'; });
}

ordered_json display_record(const shell::Display& d) {
  ordered_json j;
  j["index"] = d.index;
  j["name"] = d.name.empty() ? "Display " + std::to_string(d.index + 1) : d.name;
  j["width"] = d.width;
  j["height"] = d.height;
  j["x"] = d.x;
  j["y"] = d.y;
  j["primary"] = d.primary;
  return j;
}

namespace {

// Floor halves: (a - b) / 2 rounded down also when a window is wider than its display.
std::int64_t half_down(std::int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

}  // namespace

shell::Rect identify_rect(const shell::Display& d) {
  const std::int64_t w = d.width / 3, h = d.height / 3;
  return {d.x + half_down(d.width - w), d.y + half_down(d.height - h), w, h};
}

shell::Rect centred_rect(const shell::Display& d, std::int64_t width, std::int64_t height) {
  return {d.x + std::max<std::int64_t>(0, half_down(d.width - width)),
          d.y + std::max<std::int64_t>(0, half_down(d.height - height)), width, height};
}

std::string stream_title() {
  return "Candlewick stream " + std::to_string(kStreamWidth) + "\u00d7" + std::to_string(kStreamHeight);
}

std::optional<StreamPlace> stream_place(const std::vector<shell::Display>& displays, std::optional<int> console,
                                        const std::vector<int>& busy) {
  if (displays.empty()) return std::nullopt;
  const auto taken = [&](const shell::Display& d) {
    return (console && d.index == *console) || std::find(busy.begin(), busy.end(), d.index) != busy.end();
  };
  for (const auto& d : displays)
    if (!taken(d)) return StreamPlace{centred_rect(d, kStreamWidth, kStreamHeight), false};
  const auto it = std::find_if(displays.begin(), displays.end(),
                               [&](const shell::Display& d) { return console && d.index == *console; });
  const shell::Display& home = it == displays.end() ? displays.front() : *it;
  return StreamPlace{centred_rect(home, kStreamWidth, kStreamHeight), console.has_value()};
}

ordered_json list_monitors(shell::Shell& shell) {
  ordered_json out = ordered_json::array();
  for (const auto& d : shell.displays()) out.push_back(display_record(d));
  return out;
}

void open_screen(shell::Shell& shell, const std::string& label, std::int64_t x, std::int64_t y) {
  if (!is_screen_label(label)) throw core::CommandError("Invalid screen name.");
  const auto list = shell.displays();
  const auto it = std::find_if(list.begin(), list.end(), [&](const shell::Display& d) { return d.x == x && d.y == y; });
  if (it == list.end()) throw core::CommandError("That screen is not connected any more. Refresh the list.");

  shell::WindowOptions win_opts;
  win_opts.label = label;
  win_opts.page = "output.html";
  win_opts.title = kOutputTitle;
  win_opts.focus_on_map = false;
  shell.ensure_window(win_opts);
  // Leave full screen first so the move takes, then go full screen where the window now
  // is: that is what puts it on the chosen display. The first failure is the answer.
  shell.set_fullscreen(label, false);
  shell.move_window(label, it->x, it->y);
  shell.set_fullscreen(label, true);
  // Shown without the keyboard: the console keeps it, so the next arrow key still steps the
  // service. The operator can still click the screen to press Escape there.
  shell.show_window(label);
}

void close_screen(shell::Shell& shell, const std::string& label) {
  if (!is_screen_label(label)) return;
  if (shell.has_window(label)) shell.close_window(label);
}

void close_all_screens(shell::Shell& shell) {
  for (const auto& label : shell.window_labels())
    if (is_screen_label(label)) shell.close_window(label);
}

void identify_screens(shell::Shell& shell) {
  std::vector<std::string> created;
  for (const auto& d : shell.displays()) {
    shell::WindowOptions win_opts;
    win_opts.label = "id-" + std::to_string(d.index);
    win_opts.page = "identify.html";
    win_opts.title = kIdentifyTitle;
    win_opts.decorated = false;
    win_opts.keep_above = true;
    win_opts.focus_on_map = false;
    win_opts.accept_focus = false;
    win_opts.skip_taskbar = true;
    if (!shell.ensure_window(win_opts)) continue;  // still showing from an earlier press
    created.push_back(win_opts.label);
    const shell::Rect r = identify_rect(d);
    shell.resize_window(win_opts.label, r.width, r.height);
    shell.move_window(win_opts.label, r.x, r.y);
    shell.show_window(win_opts.label);
  }
  // Each window closes once it has been on screen for its time; only the windows made by
  // this call close, and an operator may already have closed some.
  for (const auto& label : created) {
    shell.run_after_shown(label, std::chrono::milliseconds(kIdentifyMillis), [&shell, label] {
      try {
        shell.close_window(label);
      } catch (const std::exception& e) {
        applog::write(applog::kError, e.what());
      }
    });
  }
}

void open_stream_window(shell::Shell& shell) {
  const auto list = shell.displays();
  shell::WindowOptions win_opts;
  win_opts.label = kStreamLabel;
  win_opts.page = "output.html";
  win_opts.title = stream_title();
  win_opts.width = 960;
  win_opts.height = 540;
  // No frame: with one, a window manager fits frame and content into the display, and the
  // content (what capture software takes) comes out smaller than 1920x1080.
  win_opts.decorated = false;
  win_opts.focus_on_map = false;
  std::optional<StreamPlace> place;
  if (!shell.has_window(kStreamLabel)) {
    std::vector<int> busy;
    for (const auto& label : shell.window_labels())
      if (is_screen_label(label))
        if (const auto d = shell.window_display(label)) busy.push_back(*d);
    place = stream_place(list, shell.window_display("main"), busy);
    win_opts.keep_below = place && place->below_console;
  }
  shell.ensure_window(win_opts);
  shell.resize_window(kStreamLabel, kStreamWidth, kStreamHeight);
  if (!place && !list.empty()) {
    // Open already: centred again on the display the operator left it on.
    const int index = shell.window_display(kStreamLabel).value_or(list.front().index);
    const auto it = std::find_if(list.begin(), list.end(), [&](const shell::Display& d) { return d.index == index; });
    place = StreamPlace{centred_rect(it == list.end() ? list.front() : *it, kStreamWidth, kStreamHeight), false};
  }
  if (place) shell.move_window(kStreamLabel, place->rect.x, place->rect.y);
  shell.show_window(kStreamLabel);
}

void set_appearance(shell::Shell& shell, const std::string& appearance) {
  if (appearance != "light" && appearance != "dark" && appearance != "system")
    throw core::CommandError("The appearance must be \"light\", \"dark\" or \"system\".");
  shell.set_appearance(appearance);
}

void watch_screens(shell::Shell& shell) {
  shell.on_window_destroyed([&shell](const std::string& label) {
    if (is_screen_label(label)) shell.emit("screen:closed", label);
  });
}

}  // namespace windows
