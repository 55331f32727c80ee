#pragma once
// The update check: one small JSON file from the maker's site, compared with the running
// version. Nothing is downloaded or installed; a download link opens in the browser, and
// only links on the update host are ever offered or opened.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace app {

struct AppState;

// The answer of `check_for_updates`.
struct UpdateStatus {
  std::string current;
  bool newer = false;
  std::string version;
  std::string released;
  std::string notes;
  std::optional<std::string> download;
  std::optional<std::string> page;
};
void to_json(ordered_json& j, const UpdateStatus& s);

// "1.2.3", optionally "v1.2.3" and a suffix after "-" or "+" (a pre-release).
struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  bool release = true;
};
std::optional<Version> parse_version(std::string_view text);
// By major, minor, patch; for equal numbers a release is newer than a pre-release.
bool is_newer(const Version& a, const Version& than);

// The host name out of the update-host setting ("candlewick.app", or a URL of it).
std::string update_host_of(std::string_view setting);
// https, on the host or its "www." form, under 501 visible ASCII characters, no "@".
bool is_allowed_link(std::string_view url, std::string_view host);
// Drops control characters (but "\n") and U+007F..U+009F, keeps at most max_chars
// characters, trims.
std::string clean_text(std::string_view text, std::size_t max_chars);

// How long the whole check may take, redirects included: at most 64 KiB are read, so even
// a very slow line is done well within it, and a server sending a trickle is cut off.
inline constexpr std::chrono::milliseconds kUpdateTimeLimit = std::chrono::seconds(30);

struct UpdateCheck {
  std::string host;             // e.g. "candlewick.app"
  std::string running_version;  // e.g. "0.1.0"
  std::optional<std::filesystem::path> ca_file;
  std::chrono::milliseconds time_limit = kUpdateTimeLimit;
};
// Fetches https://<host>/updates/latest.json and builds the status; nullopt when the
// site has no update file (404 or 410). Throws CommandError with the fixed messages.
std::optional<UpdateStatus> fetch_update_status(const UpdateCheck& check);

// Commands.
std::optional<UpdateStatus> check_for_updates(AppState& app);
void open_download(AppState& app, const std::string& url);

}  // namespace app
