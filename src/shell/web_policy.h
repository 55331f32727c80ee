#pragma once
// The security policy both shells enforce: the content policy of every page, which files
// a URL may reach (the pages below ui/, media below <data folder>/media), the browser
// shell's guards (Host header, per-run token) and the names a page may send events by.
// Nothing here knows GTK or HTTP libraries, so all of it is tested directly.
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/web.h"

namespace shell::web {

// The Content-Security-Policy header value of every page. `media_origin` is the desktop
// shell's loopback media server, the one other place its pages may show media from.
std::string content_policy(ShellKind kind, std::string_view media_origin = {});

enum class Access { ok, forbidden, not_found };
struct Resolved {
  Access access = Access::forbidden;
  std::filesystem::path file;
};

// A page, script, style sheet or font below ui_root for a URL path ("/js/api.js", still
// percent-encoded). "/" means index.html. Dot segments, hidden names, back slashes and
// NULs are forbidden.
Resolved resolve_page(const std::filesystem::path& ui_root, std::string_view url_path);

// A media file for the encoded absolute path after the asset prefix. Only regular files
// strictly below media_root qualify; ".." anywhere, a symbolic link that leads out of
// the folder and anything not absolute are forbidden.
Resolved resolve_media(const std::filesystem::path& media_root, std::string_view encoded_path);

// Browser shell: the Host header must name the loopback interface and our port, so a
// page from another site that rebinds its DNS name to 127.0.0.1 is refused.
bool host_allowed(std::string_view host, int port);
// Compares in time independent of where the strings differ.
bool same_token(std::string_view a, std::string_view b) noexcept;
// 32 random bytes as 64 hex digits.
std::string new_token();

// Event and label names a page may send: letters, digits, ':', '-', '_', 1 to 100.
bool is_valid_event_name(std::string_view name) noexcept;

}  // namespace shell::web
