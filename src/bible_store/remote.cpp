/*
 * Walks redirects hop by hop and turns a catalogue body into the list of Bibles that can be
 * downloaded. remote_bibles gathers the body through bible_get and hands it to parse_catalog,
 * which takes each id from the entry's download address; download_bible later sends that address
 * through bible_get again. Nothing is kept between calls, as the bases and the CA file arrive in
 * Endpoints. remote_bibles turns the three error types it catches into CommandError, while
 * bible_get lets some transport errors through for its caller to word.
 */
#include "bible_store/remote.h"

#include <cstdint>

#include "core/errors.h"
#include "core/version.h"
#include "bible_store/store.h"
#include "util/unicode.h"

namespace bible_store {

using core::CommandError;

namespace {

constexpr const char* kUntrusted = "The server sent us somewhere we do not trust.";
constexpr const char* kBadRedirect = "The server sent a bad redirect.";
constexpr const char* kTooManyRedirects = "The server redirected too many times.";
constexpr const char* kServerUnreachable = "Could not reach the Bible server: ";
constexpr const char* kCatalogUnreachable = "Could not reach the Bible catalog: ";
constexpr const char* kCatalogNotUnderstood = "The Bible catalog was not understood: ";
constexpr const char* kCatalogLate = "The Bible catalog did not arrive in time.";
constexpr int kMaxRedirects = 3;

// The final slash makes the prefix tests below stop at a folder boundary: a base ending in
// "/files/" does not match an address under "/files2/".
std::string with_slash(std::string_view s) {
  std::string out(s);
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

// nlohmann's messages start with "[json.exception.parse_error.101] "; the operator
// needs only the part after it.
std::string reader_reason(const std::exception& e) {
  std::string_view what = e.what();
  if (what.starts_with("[json.exception.")) {
    // Without the closing "] " the text is kept whole rather than cut at a guess.
    const auto end = what.find("] ");
    if (end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string(what);
}

// An absent key and an explicit null both give nullopt. A value of another type throws, and since
// parse_catalog does not catch that, one such entry rejects the whole catalogue. The index in the
// message counts from 0.
std::optional<std::string> opt_string(const json& entry, const char* key, std::size_t index) {
  const auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return std::nullopt;
  if (!it->is_string())
    throw CatalogError("entry " + std::to_string(index) + ": \"" + key + "\" must be a string");
  return it->get<std::string>();
}

// Unlike opt_string, a null here is an error, reported as not being a string.
std::string required_string(const json& entry, const char* key, std::size_t index) {
  const auto it = entry.find(key);
  if (it == entry.end())
    throw CatalogError("entry " + std::to_string(index) + ": \"" + key + "\" is missing");
  if (!it->is_string())
    throw CatalogError("entry " + std::to_string(index) + ": \"" + key + "\" must be a string");
  return it->get<std::string>();
}

}  // namespace

Endpoints make_endpoints(std::string_view catalog_setting, std::string_view files_setting,
                         std::optional<std::filesystem::path> ca_file) {
  std::string catalog(catalog_setting);
  for (std::string_view tail : {"v1/bibles/", "v1/bibles"}) {
    // A setting ending in "/api/v1/bibles" is cut to "/api/". The strict size test leaves a
    // setting that is nothing but the tail as it is, so the cut cannot produce an empty base.
    if (catalog.size() > tail.size() && std::string_view(catalog).ends_with(tail)) {
      catalog.resize(catalog.size() - tail.size());
      break;
    }
  }
  return Endpoints{with_slash(catalog), with_slash(files_setting), std::move(ca_file)};
}

void to_json(ordered_json& j, const RemoteBible& r) {
  j = ordered_json{{"id", r.id}, {"name", r.name}, {"abbr", r.abbr}, {"lang", r.lang}, {"revision", r.revision}};
}

std::optional<std::string> id_from_download_url(std::string_view url, const std::string& files_base) {
  // Every string starts with an empty prefix, so an empty base has to be refused by itself.
  if (files_base.empty() || !url.starts_with(files_base)) return std::nullopt;
  std::string_view rest = url.substr(files_base.size());
  // Folders below the base are dropped: "a/kjv.sqlite" gives "kjv". download_bible relies on this
  // when it compares the result with the id it was given, since an id containing "/" comes back
  // shorter and so differs.
  if (const auto slash = rest.rfind('/'); slash != std::string_view::npos) rest.remove_prefix(slash + 1);
  constexpr std::string_view kExt = ".sqlite";
  // With "<=" a bare ".sqlite" is refused, so a returned id has at least one character.
  if (rest.size() <= kExt.size() || !rest.ends_with(kExt)) return std::nullopt;
  const std::string_view id = rest.substr(0, rest.size() - kExt.size());
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return std::nullopt;
  if (id == "crossrefs" || id == "engerv") return std::nullopt;
  return std::string(id);
}

// A wrongly typed field throws even in an entry that is not offered, because the types are checked
// before the entry can be skipped. An entry that is not downloadable, or whose address gives no
// id, is left out quietly.
std::vector<RemoteBible> parse_catalog(std::string_view body, const std::string& files_base) {
  json doc;
  try {
    doc = parse_outside_json(body);
  } catch (const json::exception& e) {
    throw CatalogError(reader_reason(e));
  }
  if (!doc.is_array()) throw CatalogError("expected a list of Bibles");
  std::vector<RemoteBible> out;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    const json& entry = doc[i];
    if (!entry.is_object()) throw CatalogError("entry " + std::to_string(i) + " is not an object");
    const std::string title = required_string(entry, "title", i);
    const std::string language = required_string(entry, "language", i);
    const auto abbreviation = opt_string(entry, "abbreviation", i);
    const auto download_url = opt_string(entry, "download_url", i);
    std::int64_t revision = 0;
    if (const auto it = entry.find("revision"); it != entry.end() && !it->is_null()) {
      // The JSON reader stores large positive integers as unsigned, so 9223372036854775808 counts
      // as an integer but does not fit the signed field. A number written as 2.0 is a float and is
      // refused too.
      const bool fits = it->is_number_integer() &&
                        !(it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX));
      if (!fits) throw CatalogError("entry " + std::to_string(i) + ": \"revision\" must be an integer");
      revision = it->get<std::int64_t>();
    }
    bool downloadable = false;
    if (const auto it = entry.find("downloadable"); it != entry.end() && !it->is_null()) {
      if (!it->is_boolean()) throw CatalogError("entry " + std::to_string(i) + ": \"downloadable\" must be true or false");
      downloadable = it->get<bool>();
    }
    if (!download_url || !downloadable) continue;
    const auto id = id_from_download_url(*download_url, files_base);
    if (!id) continue;
    // Only an absent or null abbreviation falls back to the id, "kjv" becoming "KJV"; an empty
    // string is kept.
    out.push_back(RemoteBible{*id, title, abbreviation ? *abbreviation : unicode::to_upper(*id),
                              language_code(language), revision, *download_url});
  }
  return out;
}

void bible_get(const Endpoints& ep, const std::string& first_url, const std::function<void(const net::Head&)>& on_head,
               const std::function<void(std::string_view)>& on_body, std::chrono::milliseconds time_limit) {
  net::GetOptions options;
  options.connect_timeout_s = 10;
  options.read_timeout_s = 30;
  // Fixed once before the loop, so every hop draws on the same remaining time.
  options.deadline = std::chrono::steady_clock::now() + time_limit;
  options.headers = {std::string("User-Agent: Candlewick/") + core::kVersion};
  options.ca_file = ep.ca_file;

  std::string url = first_url;
  for (int redirects = 0;; ++redirects) {
    // Standing at the top of the loop, this test covers a redirect target before any request is
    // made to it.
    const bool allowed = (!ep.catalog_base.empty() && url.starts_with(ep.catalog_base)) ||
                         (!ep.files_base.empty() && url.starts_with(ep.files_base));
    if (!allowed) throw CommandError(kUntrusted);
    std::optional<std::string> next;
    try {
      net::get_once(
          url, options,
          [&](const net::Head& head) {
            if (head.status >= 300 && head.status <= 399) {
              if (!head.location || head.location->empty()) throw CommandError(kBadRedirect);
              // The count starts at 0, so three redirects are followed and a fourth redirect
              // answer throws; at most four requests are made.
              if (redirects == kMaxRedirects) throw CommandError(kTooManyRedirects);
              // Setting next is what makes the loop go round again. The caller's on_head is not
              // told about this answer.
              next = head.redirect_url;
              return false;
            }
            if (head.status >= 400)
              throw CommandError(kServerUnreachable + std::string("the server answered with status ") +
                                 std::to_string(head.status));
            on_head(head);
            return true;
          },
          on_body);
    } catch (const net::TransportError& e) {
      // Once the head has arrived, or the deadline has passed, the error goes on unchanged so that
      // the caller can choose the wording, as fetch_and_verify does.
      if (e.after_head() || e.late()) throw;
      throw CommandError(kServerUnreachable + std::string(e.what()));
    }
    if (!next) return;
    url = *next;
  }
}

std::vector<RemoteBible> remote_bibles(const Endpoints& ep, std::chrono::milliseconds time_limit) {
  std::string body;
  try {
    bible_get(
        ep, ep.catalog_base + "v1/bibles", [](const net::Head&) {},
        [&](std::string_view piece) {
          // Checked before appending, so body never grows past the cap. The CatalogError is not
          // caught in bible_get, which handles only transport errors, and is worded below.
          if (body.size() + piece.size() > kMaxCatalogBytes)
            throw CatalogError("the catalog is larger than " + std::to_string(kMaxCatalogBytes >> 20) + " MiB");
          body.append(piece);
        },
        time_limit);
  } catch (const CommandError& e) {
    // The inner message is kept whole, so a 404 reads "Could not reach the Bible catalog: Could
    // not reach the Bible server: the server answered with status 404".
    throw CommandError(kCatalogUnreachable + std::string(e.what()));
  } catch (const net::TransportError& e) {
    if (e.late()) throw CommandError(kCatalogLate);
    throw CommandError(kCatalogUnreachable + std::string(e.what()));
  } catch (const CatalogError& e) {
    throw CommandError(kCatalogNotUnderstood + std::string(e.what()));
  }
  try {
    return parse_catalog(body, ep.files_base);
  } catch (const CatalogError& e) {
    throw CommandError(kCatalogNotUnderstood + std::string(e.what()));
  }
}

}  // namespace bible_store
