#include "shell/web.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <map>
#include <system_error>

namespace shell::web {

namespace fs = std::filesystem;

std::string content_policy(ShellKind kind) {
  // Pages load only their own files, show local media only through the asset origin and
  // talk only to the command bridge, so no page can reach the network.
  const std::string asset = kind == ShellKind::desktop ? std::string(" ") + kAssetOrigin : "";
  const std::string bridge = kind == ShellKind::desktop ? kAppOrigin : "'self'";
  return "default-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' data:" + asset +
         "; media-src 'self'" + asset + "; connect-src " + bridge +
         "; object-src 'none'; base-uri 'none'; form-action 'none'";
}

std::string config_script(ShellKind kind, bool trace) {
  const std::string t = trace ? "true" : "false";
  if (kind == ShellKind::desktop)
    return "export default Object.freeze({ shell: 'desktop', ipc: '/__ipc/', emit: '/__shell/emit', "
           "dialog: '/__shell/dialog', asset: 'asset://localhost/', events: null, trace: " + t + " });\n";
  return "export default Object.freeze({ shell: 'browser', ipc: '/__ipc/', emit: '/__shell/emit', "
         "dialog: null, asset: '/__asset/', events: '/__events', trace: " + t + " });\n";
}

bool trace_enabled() {
  const char* v = std::getenv("CANDLEWICK_TRACE");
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
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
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
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

namespace {

// True when every component of `inner` continues `outer` (both canonical).
bool strictly_below(const fs::path& outer, const fs::path& inner) {
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty() && std::next(o) == outer.end()) break;  // trailing separator
    if (i == inner.end() || *o != *i) return false;
  }
  return i != inner.end();
}

bool has_dot_segment(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view seg = path.substr(start, end - start);
    if (seg == "." || seg == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

Resolved resolve_page(const fs::path& ui_root, std::string_view url_path) {
  const auto decoded = percent_decode(url_path);
  if (!decoded || decoded->empty() || decoded->front() != '/') return {Access::forbidden, {}};
  std::string rel = decoded->substr(1);
  if (rel.empty()) rel = "index.html";
  if (rel.find('\\') != std::string::npos || has_dot_segment(rel)) return {Access::forbidden, {}};
  std::size_t start = 0;
  while (start < rel.size()) {  // hidden names (".git", ".env") are never served
    if (rel[start] == '.') return {Access::forbidden, {}};
    const std::size_t slash = rel.find('/', start);
    if (slash == std::string::npos) break;
    if (slash == start) return {Access::forbidden, {}};  // "//" in the path
    start = slash + 1;
  }
  // The pages are the program's own files, so a lexical check suffices here (the build
  // may link font folders into ui/).
  const fs::path file = ui_root / rel;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return {Access::not_found, {}};
  return {Access::ok, file};
}

Resolved resolve_media(const fs::path& media_root, std::string_view encoded_path) {
  const auto decoded = percent_decode(encoded_path);
  if (!decoded || decoded->empty() || decoded->front() != '/') return {Access::forbidden, {}};
  if (decoded->find('\\') != std::string::npos || has_dot_segment(*decoded)) return {Access::forbidden, {}};
  std::error_code ec;
  const fs::path root = fs::canonical(media_root, ec);
  if (ec) return {Access::forbidden, {}};
  const fs::path asked(*decoded);
  if (!fs::exists(fs::symlink_status(asked, ec))) {
    // Say "not found" only for names inside the folder; anything else stays forbidden.
    const fs::path parent = fs::weakly_canonical(asked, ec);
    if (!ec && strictly_below(root, parent)) return {Access::not_found, {}};
    const fs::path lexical = media_root.lexically_normal();
    if (strictly_below(lexical, asked.lexically_normal())) return {Access::not_found, {}};
    return {Access::forbidden, {}};
  }
  const fs::path real = fs::canonical(asked, ec);
  if (ec || !strictly_below(root, real)) return {Access::forbidden, {}};
  if (!fs::is_regular_file(real, ec)) return {Access::forbidden, {}};
  return {Access::ok, real};
}

std::optional<ByteRange> parse_range(std::string_view header, std::uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (size == 0 || header.substr(0, kUnit.size()) != kUnit) return std::nullopt;
  std::string_view range = header.substr(kUnit.size());
  if (range.find(',') != std::string_view::npos) return std::nullopt;  // one range only
  const std::size_t dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view s) -> std::optional<std::uint64_t> {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    const auto [p, e] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (e != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
  };
  const std::string_view first_text = range.substr(0, dash), last_text = range.substr(dash + 1);
  const auto first = number(first_text);
  const auto last = number(last_text);
  if ((!first_text.empty() && !first) || (!last_text.empty() && !last)) return std::nullopt;
  if (!first) {  // "-N": the last N bytes
    if (!last || *last == 0) return std::nullopt;
    return ByteRange{*last >= size ? 0 : size - *last, size - 1};
  }
  if (*first >= size) return std::nullopt;
  if (!last) return ByteRange{*first, size - 1};
  if (*last < *first) return std::nullopt;
  return ByteRange{*first, std::min(*last, size - 1)};
}

bool host_allowed(std::string_view host, int port) {
  std::string h(host);
  std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::string p = ":" + std::to_string(port);
  for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
    if (h == std::string(name) + p) return true;
    if (port == 80 && h == name) return true;
  }
  return false;
}

bool same_token(std::string_view a, std::string_view b) noexcept {
  // Walk the longer length every time and fold every difference into one value, so the
  // time taken does not tell how much of a guess was right.
  const std::size_t n = std::max(a.size(), b.size());
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned char>(x ^ y);
  }
  return diff == 0 && n > 0;
}

std::string new_token() {
  unsigned char bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    got += static_cast<std::size_t>(n);
  }
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

std::optional<std::vector<Display>> parse_displays(std::string_view text) {
  std::vector<Display> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    std::string_view item = text.substr(start, end - start);
    // WxH followed by two signed offsets.
    const std::size_t x = item.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const std::size_t sign1 = item.find_first_of("+-", x + 1);
    if (sign1 == std::string_view::npos) return std::nullopt;
    const std::size_t sign2 = item.find_first_of("+-", sign1 + 1);
    if (sign2 == std::string_view::npos) return std::nullopt;
    auto num = [](std::string_view s, bool allow_sign) -> std::optional<std::int64_t> {
      bool neg = false;
      if (allow_sign) {
        if (s.empty() || (s[0] != '+' && s[0] != '-')) return std::nullopt;
        neg = s[0] == '-';
        s.remove_prefix(1);
      }
      if (s.empty() || s.size() > 7) return std::nullopt;
      std::int64_t v = 0;
      const auto [p, e] = std::from_chars(s.data(), s.data() + s.size(), v);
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
    d.primary = out.empty();
    out.push_back(d);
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
  if (const char* env = std::getenv("CANDLEWICK_UI_DIR"); env && *env) return env;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path installed = exe.parent_path().parent_path() / "share" / "candlewick" / "ui";
    if (fs::is_regular_file(installed / "index.html", ec)) return installed;
  }
#ifdef CANDLEWICK_UI_DIR
  return CANDLEWICK_UI_DIR;
#else
  return "ui";
#endif
}

bool is_valid_event_name(std::string_view name) noexcept {
  if (name.empty() || name.size() > 100) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace shell::web
