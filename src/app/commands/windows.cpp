/*
 * Builds the command rows for displays, output windows and browser sources. Window commands go
 * straight to functions in windows:: by way of on_shell, while browser source commands use the
 * wrappers here, which fetch the server object through sources_of() on each call. The two that
 * return a screen's address first pass its label through check_screen().
 */
#include "app/commands/tables.h"
#include "core/errors.h"
#include "shell/sources.h"
#include "windows/windows.h"

namespace app {

namespace {

// ---- browser sources ----

shell::ScreenSources& sources_of(AppState& app) {
  if (!app.sources) throw core::CommandError("Browser sources are served only while the program's windows or its browser shell run.");
  return *app.sources;
}

// A screen the program has: a connected display's, the stream window's or one that is only
// a browser source (that one is checked by the server, which keeps the list).
void check_screen(AppState& app, const std::string& label) {
  // These labels need no display lookup, so they pass even when app.shell is null.
  if (label == windows::kStreamLabel || shell::is_source_only_label(label)) return;
  // The displays are read on each call: "out-2" passes only while a display with index 2 is
  // reported. Without a shell, such a label falls through to the error.
  if (windows::is_screen_label(label) && app.shell)
    for (const auto& d : app.shell->displays())
      if (label == "out-" + std::to_string(d.index)) return;
  throw core::CommandError("\"" + label + "\" is not a screen of this computer, so it has no browser source.");
}

ordered_json browser_source_url(AppState& app, const std::string& label) {
  check_screen(app, label);
  return {{"url", sources_of(app).url(label)}};
}

// The label is checked before new_key() runs, so a refused label never gets a key.
ordered_json new_browser_source_key(AppState& app, const std::string& label) {
  check_screen(app, label);
  return {{"url", sources_of(app).new_key(label)}};
}

ordered_json browser_sources(AppState& app) { return sources_of(app).status(); }

ordered_json add_browser_source(AppState& app, std::int64_t width, std::int64_t height) {
  return sources_of(app).add_source(width, height);
}

void remove_browser_source(AppState& app, const std::string& label) { sources_of(app).remove_source(label); }

ordered_json set_browser_source_port(AppState& app, std::int64_t port) {
  // Tested while still 64 bits wide, so the cast to int cannot change the value: 65536 is refused
  // here, not wrapped.
  if (port < 0 || port > 65535) throw core::CommandError("A port is a number from 1 to 65535.");
  return sources_of(app).set_port(static_cast<int>(port));
}

}  // namespace

CommandTable windows_commands() {
  // Argument names follow the handler's parameter order after app. Swapping "width" and "height"
  // would still compile, as both are std::int64_t.
  return {
      {"list_monitors", {}, on_shell(&windows::list_monitors)},
      {"open_screen", {"label", "x", "y"}, on_shell(&windows::open_screen)},
      {"close_screen", {"label"}, on_shell(&windows::close_screen)},
      {"close_all_screens", {}, on_shell(&windows::close_all_screens)},
      {"identify_screens", {}, on_shell(&windows::identify_screens)},
      {"open_stream_window", {}, on_shell(&windows::open_stream_window)},
      {"set_appearance", {"appearance"}, on_shell(&windows::set_appearance)},
      {"browser_source_url", {"label"}, on_app(&browser_source_url)},
      {"new_browser_source_key", {"label"}, on_app(&new_browser_source_key)},
      {"browser_sources", {}, on_app(&browser_sources)},
      {"add_browser_source", {"width", "height"}, on_app(&add_browser_source)},
      {"remove_browser_source", {"label"}, on_app(&remove_browser_source)},
      {"set_browser_source_port", {"port"}, on_app(&set_browser_source_port)},
  };
}

}  // namespace app
