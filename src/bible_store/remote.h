#pragma once
// The Bible catalogue, downloads with verification and atomic installation, and removal.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/http_get.h"
#include "util/json.h"

namespace bible_store {

class BibleStore;

// Where Bibles come from. Both bases are HTTPS URLs ending in "/"; the catalogue is at
// catalog_base + "v1/bibles". No request ever goes anywhere but below these two.
struct Endpoints {
  std::string catalog_base;
  std::string files_base;
  std::optional<std::filesystem::path> ca_file;
};
// From the settings' texts: the catalogue setting may name the base or the full
// ".../v1/bibles" address; a missing final "/" is added.
Endpoints make_endpoints(std::string_view catalog_setting, std::string_view files_setting,
                         std::optional<std::filesystem::path> ca_file);

// One downloadable version (element of `remote_bibles`).
struct RemoteBible {
  std::string id;
  std::string name;
  std::string abbr;
  std::string lang;
  std::int64_t revision = 0;
  std::string download_url;  // not part of the answer
};
void to_json(ordered_json& j, const RemoteBible& r);

// The largest Bible file we accept: 200 MiB.
inline constexpr std::int64_t kMaxBibleBytes = 209715200;
// Progress events are sent each time this many more bytes have arrived.
inline constexpr std::int64_t kProgressStep = 262144;
// A catalogue beyond this size is not read to the end.
inline constexpr std::size_t kMaxCatalogBytes = 16u << 20;
// How long a whole transfer may last, redirects included: each size cap at about 56 KiB/s,
// a slow line. A server sending a trickle keeps the read time-out quiet for ever; this
// ends it.
inline constexpr std::chrono::milliseconds kCatalogTimeLimit = std::chrono::minutes(5);
inline constexpr std::chrono::milliseconds kDownloadTimeLimit = std::chrono::minutes(60);

// The offered entries of a catalogue body, in catalogue order. Throws CatalogError
// with the reader's reason when the body is not a catalogue.
class CatalogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
std::vector<RemoteBible> parse_catalog(std::string_view body, const std::string& files_base);

// The id a download URL gives, when it passes the rules (below the file base, a file
// "<id>.sqlite", id of a-z 0-9 _, not "crossrefs" or "engerv").
std::optional<std::string> id_from_download_url(std::string_view url, const std::string& files_base);

// GET with the Bible rules: every URL (the first and each redirect target) must lie
// below one of the two bases, at most 3 redirects are followed, 10 s to connect, 30 s
// per read, time_limit for all of it. on_head sees the final answer's head; the body
// follows through on_body. Throws CommandError with the fixed messages; a failure while
// reading the body, and any transfer past its time limit, comes out as
// net::TransportError (after_head() or late() true).
void bible_get(const Endpoints& ep, const std::string& url, const std::function<void(const net::Head&)>& on_head,
               const std::function<void(std::string_view)>& on_body, std::chrono::milliseconds time_limit);

// `remote_bibles`: fetch and read the catalogue.
std::vector<RemoteBible> remote_bibles(const Endpoints& ep, std::chrono::milliseconds time_limit = kCatalogTimeLimit);

// `download_bible`: progress(done, total) is called every 256 KiB and once at the end.
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;
struct DownloadLimits {
  std::int64_t max_bytes = kMaxBibleBytes;
  std::chrono::milliseconds time_limit = kDownloadTimeLimit;  // for the file; the catalogue has its own
};
void download_bible(BibleStore& store, const Endpoints& ep, const std::string& id, const Progress& progress,
                    const DownloadLimits& limits = {});

// Whether a file about to be installed as version id is a Bible: verify_bible_file
// (bible_store/verify.h) passes.
bool is_valid_bible_file(const std::filesystem::path& file, const std::string& id);

// Installs a checked file (a "<id>.sqlite.part" in the bibles folder) as version id: the
// current file, if any, is moved aside as "<id>.sqlite.old" until the new one opens, and
// after any failure the registry holds what it held before. The part file is gone
// afterwards in every outcome. Throws CommandError: "That Bible is in use right now. …",
// "Could not save the Bible." or not_valid when the installed file does not open.
void install_bible_file(BibleStore& store, const std::string& id, const std::filesystem::path& part,
                        const std::string& not_valid);

// `remove_bible`.
void remove_bible(BibleStore& store, const std::string& id);

}  // namespace bible_store
