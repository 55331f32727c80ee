#include "shell/web_policy.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "util/strings.h"

namespace shell::web {

namespace fs = std::filesystem;

std::string content_policy(ShellKind kind, std::string_view media_origin) {
  // Pages load only their own files, show local media only from the program's own media
  // server and talk only to the command bridge, so no page can reach the network.
  const std::string asset =
      kind == ShellKind::desktop && !media_origin.empty() ? " " + std::string(media_origin) : "";
  const std::string bridge = kind == ShellKind::desktop ? kAppOrigin : "'self'";
  return "default-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' data:" + asset +
         "; media-src 'self'" + asset + "; connect-src " + bridge +
         "; object-src 'none'; base-uri 'none'; form-action 'none'";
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

bool host_allowed(std::string_view host, int port) {
  const std::string h = strings::ascii_lower(host);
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
