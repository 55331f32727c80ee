#pragma once
// Displays and the windows that present on them: output windows ("out-0", "out-1" ...),
// the stream window ("out-stream") and the short-lived identify windows ("id-0" ...).
// Everything goes through shell::Shell, so both shells behave the same.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"
#include "util/json.h"

namespace windows {

inline constexpr const char* kStreamLabel = "out-stream";
inline constexpr const char* kOutputTitle = "Candlewick Output";
// "Candlewick stream 1920×1080": capture software lists windows by title, so it names the size.
std::string stream_title();
inline constexpr const char* kIdentifyTitle = "Candlewick Identify";
inline constexpr int kIdentifyMillis = 2500;
inline constexpr std::int64_t kStreamWidth = 1920, kStreamHeight = 1080;

// "out-stream", or "out-" followed by one or more ASCII digits.
bool is_screen_label(std::string_view label) noexcept;

// The display record of the display list: index, name, width, height, x, y, primary.
ordered_json display_record(const shell::Display& d);

// Where an identify window goes: a third of the display each way, centred (halves
// rounded down).
shell::Rect identify_rect(const shell::Display& d);
// A window of the given physical size centred on the display. A window larger than the
// display keeps its top-left corner on the display, so its title bar stays reachable.
shell::Rect centred_rect(const shell::Display& d, std::int64_t width, std::int64_t height);

// Where a new stream window goes. It must not cover the console or a projector's picture:
// the first display holding neither (in list order) gets it, centred; failing that, the
// console's display, centred, with the window kept below the console. `console` is the
// index of the console's display (nullopt: no console, as in the browser shell); `busy`
// the indexes of displays that show a screen window.
struct StreamPlace {
  shell::Rect rect;
  bool below_console = false;
};
std::optional<StreamPlace> stream_place(const std::vector<shell::Display>& displays, std::optional<int> console,
                                        const std::vector<int>& busy);

// Commands.
ordered_json list_monitors(shell::Shell& shell);
void open_screen(shell::Shell& shell, const std::string& label, std::int64_t x, std::int64_t y);
void close_screen(shell::Shell& shell, const std::string& label);
void close_all_screens(shell::Shell& shell);
void identify_screens(shell::Shell& shell);
void open_stream_window(shell::Shell& shell);
// The console's look for the shell's own parts: "light", "dark" or "system".
void set_appearance(shell::Shell& shell, const std::string& appearance);

// Main thread, once, before windows open: emits "screen:closed" with the label whenever
// an output or stream window is destroyed, however it was closed.
void watch_screens(shell::Shell& shell);

}  // namespace windows
