#include "shell/web.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <map>
#include <system_error>

#include "core/install_dirs.h"
#include "util/strings.h"

namespace shell::web {

namespace fs = std::filesystem;

std::string config_script(ShellKind kind, bool trace, std::string_view media_base) {
  // Built from the path constants of web.h, so the pages and both shells cannot disagree.
  const bool desktop = kind == ShellKind::desktop;
  ordered_json config = {
      {"shell", desktop ? "desktop" : "browser"},
      {"ipc", kIpcPrefix},
      {"emit", kEmitPath},
      {"dialog", desktop ? ordered_json(kDialogPath) : ordered_json(nullptr)},
      {"asset", desktop ? std::string(media_base) : std::string(kAssetPrefix)},
      {"events", desktop ? ordered_json(nullptr) : ordered_json(kEventsPath)},
      {"upload", desktop ? ordered_json(nullptr) : ordered_json(kUploadPath)},
      {"trace", trace},
  };
  return "export default Object.freeze(" + config.dump() + ");\n";
}

bool trace_enabled() {
  const char* v = std::getenv("CANDLEWICK_TRACE");
  // An empty value and exactly "0" count as off; any other text, even "false", turns tracing on.
  return v != nullptr && *v != '\0' && std::string_view(v) != "0";
}

std::string mime_type(const fs::path& file) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".bmp", "image/bmp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".mp4", "video/mp4"},
      {".m4v", "video/mp4"},
      {".webm", "video/webm"},
      {".mov", "video/quicktime"},
      {".mkv", "video/x-matroska"},
      {".ogv", "video/ogg"},
      {".mp3", "audio/mpeg"},
      {".m4a", "audio/mp4"},
      {".aac", "audio/aac"},
      {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},
      {".oga", "audio/ogg"},
      {".opus", "audio/ogg"},
      {".flac", "audio/flac"},
  };
  // Lower case first, because the table's keys are: "clip.MP4" gives ".mp4" and so video/mp4.
  const std::string ext = strings::ascii_lower(file.extension().string());
  const auto it = kTypes.find(ext);
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

std::optional<std::string> percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must exist before they are read: "%4" fails here, while "%41" becomes 4 * 16 +
      // 1 = 65, the letter A.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Catches a raw NUL as well as "%00".
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

std::optional<std::vector<Display>> parse_displays(std::string_view text) {
  std::vector<Display> out;
  std::size_t start = 0;
  // With "<=" an empty text or a trailing comma still yields one empty item, which is refused for
  // lack of an "x".
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    std::string_view item = text.substr(start, end - start);
    // WxH followed by two signed offsets.
    const std::size_t x = item.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const std::size_t sign1 = item.find_first_of("+-", x + 1);
    if (sign1 == std::string_view::npos) return std::nullopt;
    // In "1280x720-1280+0" the x is at 4 and the signs at 8 and 13, giving "1280", "720", "-1280"
    // and "+0".
    const std::size_t sign2 = item.find_first_of("+-", sign1 + 1);
    if (sign2 == std::string_view::npos) return std::nullopt;
    auto num = [](std::string_view s, bool allow_sign) -> std::optional<std::int64_t> {
      bool neg = false;
      if (allow_sign) {
        if (s.empty() || (s[0] != '+' && s[0] != '-')) return std::nullopt;
        neg = s[0] == '-';
        s.remove_prefix(1);
      }
      // Seven digits at most, so the conversion cannot overflow.
      if (s.empty() || s.size() > 7) return std::nullopt;
      std::int64_t v = 0;
      const auto [p, e] = std::from_chars(s.data(), s.data() + s.size(), v);
      // Refuses trailing characters and a second sign, as in "+-5".
      if (e != std::errc() || p != s.data() + s.size() || v < 0) return std::nullopt;
      return neg ? -v : v;
    };
    const auto w = num(item.substr(0, x), false);
    const auto h = num(item.substr(x + 1, sign1 - x - 1), false);
    const auto px = num(item.substr(sign1, sign2 - sign1), true);
    const auto py = num(item.substr(sign2), true);
    if (!w || !h || !px || !py || *w < 1 || *h < 1 || *w > 16384 || *h > 16384) return std::nullopt;
    Display d;
    d.index = static_cast<int>(out.size());
    d.name = "Display " + std::to_string(d.index + 1);
    d.width = *w;
    d.height = *h;
    d.x = *px;
    d.y = *py;
    // Must run before the push_back, while the list is still empty for the first display.
    d.primary = out.empty();
    out.push_back(d);
    // Sixteen displays pass; the seventeenth refuses the whole list.
    if (out.size() > 16) return std::nullopt;
    start = end + 1;
  }
  return out;
}

std::vector<Display> default_browser_displays() {
  Display d;
  d.name = "Browser output";
  d.width = 1920;
  d.height = 1080;
  d.primary = true;
  return {d};
}

fs::path ui_root() {
  // An empty variable counts as unset.
  if (const char* env = std::getenv("CANDLEWICK_UI_DIR"); env && *env) return env;
  return core::install_dirs().pages;
}

}  // namespace shell::web
