#pragma once
// The plain web helpers both shells share: the bridge paths and the config script that
// hands them to the pages, content types, percent decoding, and the display
// list given on the command line. What a request may reach is decided in web_policy.h.
// Nothing here knows GTK or HTTP libraries, so all of it is tested directly.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace shell::web {

enum class ShellKind { desktop, browser };

// The desktop shell's origin: pages and the command bridge on a custom scheme (its media
// come from a loopback HTTP server, see shell/gtk/media_server.h).
inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppOrigin = "app://localhost";

// Paths every shell answers below its page origin.
inline constexpr std::string_view kIpcPrefix = "/__ipc/";         // POST /__ipc/<command>
inline constexpr std::string_view kEmitPath = "/__shell/emit";    // POST {event, payload, target}
inline constexpr std::string_view kDialogPath = "/__shell/dialog";
inline constexpr std::string_view kEventsPath = "/__events";       // browser shell: SSE
inline constexpr std::string_view kAssetPrefix = "/__asset/";      // browser shell: media
inline constexpr std::string_view kUploadPath = "/__shell/upload"; // browser shell: files a page brings in
inline constexpr std::string_view kConfigPath = "/js/core/shell-config.js";

// The small module that tells ui/js/api.js which transport it runs on. With `trace` the
// bridge logs every command answer and event on the page's console (the desktop smoke
// test reads that log). `media_base` is where the desktop shell serves media files (the
// browser shell serves them below kAssetPrefix).
std::string config_script(ShellKind kind, bool trace = false, std::string_view media_base = {});
// True when CANDLEWICK_TRACE is set in the environment.
bool trace_enabled();

// Content type by file extension; text types carry "; charset=utf-8" (WebKit reads
// Tamil and Malayalam pages as Latin-1 without it).
std::string mime_type(const std::filesystem::path& file);

// %XX decoding. nullopt for a malformed escape or an encoded NUL.
std::optional<std::string> percent_decode(std::string_view text);

// "1920x1080+0+0,1280x720+1920+0" (offsets may be negative: "1280x720-1280+0"). The
// first display is the primary one; names are "Display N". nullopt when malformed.
std::optional<std::vector<Display>> parse_displays(std::string_view text);
// The browser shell's display list when none is given.
std::vector<Display> default_browser_displays();

// Where the pages are: $CANDLEWICK_UI_DIR, else the install folder's (core/install_dirs.h).
std::filesystem::path ui_root();

}  // namespace shell::web
