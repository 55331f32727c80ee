// Downloading a Bible: fetch into "<id>.sqlite.part" through one 64 KiB buffer, verify
// it, then install it with the current file moved aside as "<id>.sqlite.old" until the
// new one opens. After any failure the registry holds what it held before.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <utility>

#include "core/errors.h"
#include "bible_store/remote.h"
#include "bible_store/store.h"
#include "bible_store/verify.h"
#include "util/files.h"

namespace bible_store {

using core::CommandError;

namespace {

constexpr const char* kAlreadyDownloading = "That Bible is already being downloaded.";
constexpr const char* kNotInCatalog = "That Bible is not in the catalog";
constexpr const char* kTooLarge = "That file is larger than a Bible should be, so it was not downloaded.";
constexpr const char* kDownloadFailed = "Download failed: ";
constexpr const char* kDownloadLate = "The Bible file did not arrive in time.";
constexpr const char* kDownloadedFile = "The downloaded file ";
constexpr const char* kNotValid = "The downloaded file is not a valid Bible";
constexpr const char* kInUse = "That Bible is in use right now. Try again in a moment.";
constexpr const char* kCouldNotSave = "Could not save the Bible.";
constexpr const char* kCannotRemove = "This Bible cannot be removed";
constexpr std::size_t kChunk = 65536;

void remove_quietly(const fs::path& p) {
  std::error_code ignored;
  fs::remove(p, ignored);
}

fs::path with_suffix(fs::path p, const char* suffix) {
  p += suffix;
  return p;
}

[[noreturn]] void throw_errno() { throw files::IoError(files::os_message(errno)); }

// The announced size: an optional "+" and decimal digits; anything else is unknown (0).
// A number too long for 64 bits is surely too large, so it saturates.
std::int64_t announced_size(const std::optional<std::string>& header) {
  if (!header) return 0;
  std::string_view v = *header;
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty()) return 0;
  std::int64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return 0;
    if (n > (INT64_MAX - (c - '0')) / 10) n = INT64_MAX;
    else n = n * 10 + (c - '0');
  }
  return n;
}

// The .part file: written in whole chunks, synced before it is closed so a rename can
// never publish a file whose bytes are not on disk yet.
class PartFile {
 public:
  explicit PartFile(const fs::path& path) : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    if (m_fd < 0) throw_errno();
  }
  ~PartFile() {
    if (m_fd >= 0) ::close(m_fd);
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  void write(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(m_fd, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw_errno();
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }
  void close() {
    if (::fsync(m_fd) != 0) throw_errno();
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) throw_errno();
  }

 private:
  int m_fd;
};

// Streams the body into the .part file, counting and reporting as it goes.
class Receiver {
 public:
  Receiver(fs::path part, const Progress& progress, std::int64_t max_bytes)
      : m_path(std::move(part)), m_progress(progress), m_max(max_bytes) {
    m_buffer.reserve(kChunk);
  }

  void on_head(const net::Head& head) {
    m_announced = announced_size(head.content_length);
    if (m_announced > m_max) throw CommandError(kTooLarge);  // before any file exists
    m_file.emplace(m_path);
  }

  void on_body(std::string_view piece) {
    while (!piece.empty()) {
      const std::size_t take = std::min(piece.size(), kChunk - m_buffer.size());
      m_buffer.append(piece.substr(0, take));
      piece.remove_prefix(take);
      if (m_buffer.size() == kChunk) flush();
    }
  }

  void finish() {
    if (!m_file) m_file.emplace(m_path);  // a bodiless answer still leaves a file to verify
    flush();
    if (m_progress) m_progress(m_total, m_total);
    m_file->close();
  }

 private:
  void flush() {
    if (m_buffer.empty()) return;
    m_total += static_cast<std::int64_t>(m_buffer.size());
    if (m_total > m_max) throw CommandError(kTooLarge);
    m_file->write(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    if (m_total - m_reported >= kProgressStep) {
      m_reported = m_total;
      if (m_progress) m_progress(m_total, m_announced);
    }
  }

  fs::path m_path;
  const Progress& m_progress;
  std::int64_t m_max;
  std::optional<PartFile> m_file;
  std::string m_buffer;  // the one 64 KiB chunk buffer
  std::int64_t m_announced = 0;
  std::int64_t m_total = 0;
  std::int64_t m_reported = 0;
};

// Keeps an id in the download set for as long as the command runs.
class DownloadClaim {
 public:
  DownloadClaim(BibleStore& store, std::string id) : m_store(store), m_id(std::move(id)) {
    if (!m_store.claim_download(m_id)) throw CommandError(kAlreadyDownloading);
  }
  ~DownloadClaim() { m_store.release_download(m_id); }
  DownloadClaim(const DownloadClaim&) = delete;
  DownloadClaim& operator=(const DownloadClaim&) = delete;

 private:
  BibleStore& m_store;
  std::string m_id;
};

void fetch_and_verify(BibleStore& store, const Endpoints& ep, const std::string& id, const fs::path& part,
                      const Progress& progress, const DownloadLimits& limits) {
  const auto catalog = remote_bibles(ep);
  const auto entry = std::find_if(catalog.begin(), catalog.end(), [&](const RemoteBible& r) { return r.id == id; });
  if (entry == catalog.end()) throw CommandError(kNotInCatalog);

  std::error_code ec;
  fs::create_directories(store.bibles_dir(), ec);
  if (ec) throw files::IoError(files::os_message(ec));

  Receiver receiver(part, progress, limits.max_bytes);
  try {
    bible_get(
        ep, entry->download_url, [&](const net::Head& head) { receiver.on_head(head); },
        [&](std::string_view piece) { receiver.on_body(piece); }, limits.time_limit);
  } catch (const net::TransportError& e) {
    if (e.late()) throw CommandError(kDownloadLate);
    throw CommandError(kDownloadFailed + std::string(e.what()));
  }
  receiver.finish();
  verify_bible_file(part, id, kDownloadedFile + id + ".sqlite");
}

}  // namespace

void download_bible(BibleStore& store, const Endpoints& ep, const std::string& id, const Progress& progress,
                    const DownloadLimits& limits) {
  DownloadClaim claim(store, id);
  // The id names files below; only catalogue-style ids can ever pass, but say so early.
  // (An id with a "/" or ".." must never reach a file name.)
  if (id_from_download_url(ep.files_base + id + ".sqlite", ep.files_base) != id) throw CommandError(kNotInCatalog);

  const fs::path part = with_suffix(store.bibles_dir() / (id + ".sqlite"), ".part");

  try {
    fetch_and_verify(store, ep, id, part, progress, limits);
  } catch (...) {
    remove_quietly(part);
    throw;
  }

  install_bible_file(store, id, part, kNotValid);
}

void install_bible_file(BibleStore& store, const std::string& id, const fs::path& part, const std::string& not_valid) {
  const fs::path target = store.bibles_dir() / (id + ".sqlite");
  const fs::path old = with_suffix(target, ".old");

  // Whatever happens from here on, the .part file does not outlive the install.
  struct PartCleanup {
    const fs::path& p;
    ~PartCleanup() { remove_quietly(p); }
  } cleanup{part};

  // What the registry held for this id, to put back exactly as it was on failure.
  const auto previous = store.take(id);

  std::error_code ec;
  const bool moved_aside = fs::exists(target, ec);
  if (moved_aside) {
    fs::rename(target, old, ec);
    if (ec) {
      if (previous) store.put_back(*previous);
      throw CommandError(kInUse);
    }
  }
  const auto restore = [&] {
    if (moved_aside) {
      remove_quietly(target);
      std::error_code ignored;
      fs::rename(old, target, ignored);
    }
    if (previous) store.put_back(*previous);
  };

  fs::rename(part, target, ec);
  if (ec) {
    restore();
    throw CommandError(kCouldNotSave);
  }
  try {
    store.install_file(id, target, true);
  } catch (const sql::SqliteError&) {
    restore();
    throw CommandError(not_valid);
  }
  remove_quietly(old);
}

void remove_bible(BibleStore& store, const std::string& id) {
  const auto v = store.version(id);
  if (!v || !v->removable) throw CommandError(kCannotRemove);
  store.unregister(id);
  store.remove_search_index(id);
  std::error_code ec;
  fs::remove(store.bibles_dir() / (id + ".sqlite"), ec);
  if (ec) throw files::IoError(files::os_message(ec));
}

}  // namespace bible_store
