/*
 * Asks the update host over https for a small JSON file and turns the answer into an UpdateStatus.
 * check_for_updates builds the request from the settings; fetch_update_status follows redirects
 * itself, checks and parses the body, compares versions and cleans the text for display. Every
 * address fetched and every link offered must pass is_allowed_link, and open_download applies the
 * same test to the address it is given. An absent update file is an empty result, while an
 * unusable one is a CommandError.
 */
#include "app/update.h"


#include <charconv>

#include "app/app_state.h"
#include "core/errors.h"
#include "core/opener.h"
#include "core/version.h"
#include "util/http_get.h"
#include "util/unicode.h"

namespace app {

namespace {

constexpr std::size_t kMaxBody = 65536;
// Counts requests, not redirects: three redirects are followed, and a redirect as the fourth
// answer is an error.
constexpr int kMaxRequests = 4;
constexpr std::size_t kMaxReleased = 20;
constexpr std::size_t kMaxNotes = 600;

// The installer link offered is the one for the platform this program runs on.
#if defined(__APPLE__)
constexpr const char* kPlatformKey = "macos";
#elif defined(_WIN32)
constexpr const char* kPlatformKey = "windows";
#else
constexpr const char* kPlatformKey = "linux";
#endif

// Stops reading the body once the limit is reached: the rest is never read.
struct BodyFull {};

std::optional<std::uint64_t> unsigned_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t n = 0;
  // After the digit check only overflow can fail here: 18446744073709551616 gives nullopt instead
  // of a wrapped number.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

// A string field that may be missing (or null); any other type makes the file invalid.
std::optional<std::string> optional_string(const json& obj, const char* key) {
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw core::CommandError("The update file is not valid.");
  return it->get<std::string>();
}

std::optional<std::string> allowed_or_null(const std::optional<std::string>& link, std::string_view host) {
  if (!link) return std::nullopt;
  // Trimmed before the test, which refuses spaces. A refused link becomes nullopt, so one bad link
  // does not cost the user the rest of the status.
  std::string t = unicode::trim(*link);
  if (!is_allowed_link(t, host)) return std::nullopt;
  return t;
}

}  // namespace

void to_json(ordered_json& j, const UpdateStatus& s) {
  j = ordered_json{{"current", s.current},   {"newer", s.newer}, {"version", s.version},
                   {"released", s.released}, {"notes", s.notes}, {"download", nullptr},
                   {"page", nullptr}};
  if (s.download) j["download"] = *s.download;
  if (s.page) j["page"] = *s.page;
}

std::optional<Version> parse_version(std::string_view text) {
  std::string t = unicode::trim(text);
  std::string_view v = t;
  while (v.starts_with('v')) v.remove_prefix(1);
  Version out;
  // The suffix goes first because it may hold dots itself: "v1.2.3-rc.1" becomes 1.2.3 with
  // release false.
  if (const auto cut = v.find_first_of("-+"); cut != std::string_view::npos) {
    v = v.substr(0, cut);
    out.release = false;
  }
  std::uint64_t* parts[] = {&out.major, &out.minor, &out.patch};
  for (int i = 0; i < 3; ++i) {
    const auto dot = v.find('.');
    const std::string_view piece = i < 2 ? v.substr(0, dot) : v;
    if (i < 2 && dot == std::string_view::npos) return std::nullopt;
    const auto n = unsigned_number(piece);
    if (!n) return std::nullopt;
    *parts[i] = *n;
    if (i < 2) v.remove_prefix(dot + 1);
  }
  return out;
}

bool is_newer(const Version& a, const Version& than) {
  if (a.major != than.major) return a.major > than.major;
  if (a.minor != than.minor) return a.minor > than.minor;
  if (a.patch != than.patch) return a.patch > than.patch;
  // 1.2.0 is newer than 1.2.0-rc, but two pre-releases of the same numbers are never newer than
  // each other.
  return a.release && !than.release;
}

std::string update_host_of(std::string_view setting) {
  std::string_view s = setting;
  for (std::string_view scheme : {"https://", "http://"})
    if (s.starts_with(scheme)) s.remove_prefix(scheme.size());
  while (s.ends_with('/')) s.remove_suffix(1);
  return std::string(s);
}

bool is_allowed_link(std::string_view url, std::string_view host) {
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme) || url.size() > 500) return false;
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    // What stands before an "@" in the authority is user information and the real host comes after
    // it, so the character is refused anywhere.
    if (u < 33 || u > 126 || c == '@') return false;
  }
  const std::string_view rest = url.substr(kScheme.size());
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (host.empty()) return false;
  return authority == host || (authority.starts_with("www.") && authority.substr(4) == host);
}

std::string clean_text(std::string_view text, std::size_t max_chars) {
  std::u32string kept;
  for (char32_t c : unicode::to_u32(text)) {
    if ((c < 32 && c != U'\n') || (c >= 127 && c <= 159)) continue;
    // The limit counts code points that were kept, not bytes, so no UTF-8 sequence is cut in half
    // and dropped characters use up nothing.
    if (kept.size() == max_chars) break;
    kept.push_back(c);
  }
  return unicode::trim(unicode::to_utf8(kept));
}

std::optional<UpdateStatus> fetch_update_status(const UpdateCheck& check) {
  const std::string& host = check.host;
  net::GetOptions options;
  options.connect_timeout_s = 5;
  options.read_timeout_s = 10;
  // One fixed point in time, set before the loop, so all redirected requests share the limit
  // instead of each getting its own.
  options.deadline = std::chrono::steady_clock::now() + check.time_limit;
  options.headers = {"Accept: application/json", "User-Agent: Candlewick/" + check.running_version};
  options.ca_file = check.ca_file;

  std::string url = "https://" + host + "/updates/latest.json";
  std::string body;
  for (int request = 1;; ++request) {
    // Runs before each request, so a redirect target is checked before it is contacted.
    if (!is_allowed_link(url, host))
      throw core::CommandError("The update file moved somewhere that is not " + host + ".");
    long status = 0;
    std::string next;
    body.clear();
    try {
      net::get_once(
          url, options,
          [&](const net::Head& head) {
            status = head.status;
            if (status >= 300 && status <= 399) {
              // Without a Location header the next address is empty, which the check at the top of
              // the loop refuses.
              next = head.location ? head.redirect_url : std::string();
              return false;
            }
            return status < 400;
          },
          [&](std::string_view piece) {
            // Cannot wrap below zero, since the body never grows past the limit: with 65000 bytes
            // held and a piece of 1000, room is 536, that much is kept and reading stops.
            const std::size_t room = kMaxBody - body.size();
            body.append(piece.substr(0, room));
            if (piece.size() >= room) throw BodyFull{};
          });
    } catch (const BodyFull&) {
      // The first 64 KiB are all we read.
    } catch (const net::TransportError& e) {
      // Tested first, so a late failure gets the time message even when the head had already come.
      if (e.late()) throw core::CommandError("The update file did not arrive in time.");
      if (e.after_head()) throw core::CommandError("The update file could not be read.");
      throw core::CommandError("Could not reach " + host + ".");
    }
    if (status >= 300 && status <= 399) {
      if (request == kMaxRequests) throw core::CommandError("The update file redirected too many times.");
      url = next;
      continue;
    }
    // Must come before the test for 400 and above, which would report a site without an update
    // file as an error.
    if (status == 404 || status == 410) return std::nullopt;
    if (status >= 400) throw core::CommandError(host + " answered with an error (" + std::to_string(status) + ").");
    break;
  }

  // Text that sanitizing would change is refused, not repaired.
  if (unicode::sanitize_utf8(body) != body) throw core::CommandError("The update file could not be read.");

  std::string version, released, notes;
  std::optional<std::string> download, page;
  try {
    const json doc = parse_outside_json(body);
    if (!doc.is_object()) throw core::CommandError("The update file is not valid.");
    const auto v = optional_string(doc, "version");
    if (!v) throw core::CommandError("The update file is not valid.");
    version = *v;
    released = optional_string(doc, "released").value_or("");
    notes = optional_string(doc, "notes").value_or("");
    page = optional_string(doc, "page");
    if (const auto it = doc.find("downloads"); it != doc.end() && !it->is_null()) {
      if (!it->is_object()) throw core::CommandError("The update file is not valid.");
      // All three keys are read on every platform, so a link of the wrong type makes the file
      // invalid everywhere, not just on the platform it belongs to.
      for (const char* key : {"macos", "windows", "linux"}) {
        auto link = optional_string(*it, key);
        if (std::string_view(key) == kPlatformKey) download = std::move(link);
      }
    }
  } catch (const json::exception&) {
    throw core::CommandError("The update file is not valid.");
  }

  const auto published = parse_version(version);
  if (!published) throw core::CommandError("The update file has no valid version.");
  const auto running = parse_version(check.running_version);

  UpdateStatus s;
  s.current = check.running_version;
  // A running version that cannot be parsed is not an error; the update is then just not reported
  // as newer.
  s.newer = running && is_newer(*published, *running);
  s.version = unicode::trim(version);
  s.released = clean_text(released, kMaxReleased);
  s.notes = clean_text(notes, kMaxNotes);
  s.download = allowed_or_null(download, host);
  s.page = allowed_or_null(page, host);
  return s;
}

std::optional<UpdateStatus> check_for_updates(AppState& app) {
  return fetch_update_status(UpdateCheck{update_host_of(app.settings.update_host), core::kVersion, app.settings.ca_file});
}

void open_download(AppState& app, const std::string& url) {
  const std::string host = update_host_of(app.settings.update_host);
  // The address comes from the caller and not from a stored status, so it is tested again here.
  if (!is_allowed_link(url, host)) throw core::CommandError("That link is not on " + host + ".");
  core::open_with_system(url);
}

}  // namespace app
