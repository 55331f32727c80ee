#include "media/import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "core/errors.h"
#include "util/files.h"
#include "util/row_ids.h"
#include "util/unicode.h"

namespace media {
namespace {

using core::CommandError;
using files::IoError;

bool has_at(std::string_view head, std::size_t offset, std::string_view what) {
  return head.size() >= offset + what.size() && head.substr(offset, what.size()) == what;
}

std::string in_quotes(const std::string& name) { return "\"" + name + "\""; }

// Closes a file descriptor when the scope ends.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Closes now and reports the error close() saw (a late write error on some file systems).
  int close_checked() {
    const int r = ::close(fd);
    fd = -1;
    return r == 0 ? 0 : errno;
  }
};

std::atomic<std::uint64_t> g_import_counter{0};

// Creates a fresh temporary import file; skips numbers whose file already exists (a
// leftover of an earlier process with the same id).
std::pair<int, fs::path> create_temp(const fs::path& media_dir) {
  for (;;) {
    const fs::path p = media_dir / temp_import_name(g_import_counter.fetch_add(1));
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return {fd, p};
    if (errno != EEXIST) return {-1, p};
  }
}

// Copies everything from `in` to `out`; answers 0 or the errno of the failure. The kernel
// copies the data itself where it can (copy_file_range: no trip through user space, a
// reflink on file systems that share blocks); otherwise a plain read/write loop.
int copy_fd(int in, int out) {
  bool kernel = true;
  for (;;) {
    if (kernel) {
      const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
      if (n > 0) continue;
      if (n == 0) return 0;
      if (errno == EINTR) continue;
      if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM ||
          errno == ETXTBSY) {
        kernel = false;  // not possible between these two files: fall back, from where we are
        continue;
      }
      return errno;
    }
    static constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::unique_ptr<char[]> buf(new char[kChunk]);
    for (;;) {
      const ssize_t n = ::read(in, buf.get(), kChunk);
      if (n == 0) return 0;
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      std::size_t done = 0;
      while (done < static_cast<std::size_t>(n)) {
        const ssize_t w = ::write(out, buf.get() + done, static_cast<std::size_t>(n) - done);
        if (w < 0) {
          if (errno == EINTR) continue;
          return errno;
        }
        done += static_cast<std::size_t>(w);
      }
    }
  }
}

// A savepoint works both inside and outside an open transaction, so a caller may import
// as part of its own larger change.
class Savepoint {
 public:
  explicit Savepoint(sql::Db& db) : m_db(db) { m_db.exec("SAVEPOINT media_import"); }
  ~Savepoint() {
    if (!m_done) {
      m_db.try_exec("ROLLBACK TO media_import");
      m_db.try_exec("RELEASE media_import");
    }
  }
  void release() {
    m_db.exec("RELEASE media_import");
    m_done = true;
  }
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

 private:
  sql::Db& m_db;
  bool m_done = false;
};

}  // namespace

std::optional<Detected> detect_kind(std::string_view head) {
  if (head.size() > 16) head = head.substr(0, 16);
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
  if (head.size() >= 3 && byte(0) == 0xFF && byte(1) == 0xD8 && byte(2) == 0xFF) return Detected{"image", "jpg"};
  if (has_at(head, 0, "\x89PNG")) return Detected{"image", "png"};
  if (has_at(head, 0, "GIF8")) return Detected{"image", "gif"};
  if (head.size() >= 13 && has_at(head, 0, "RIFF") && has_at(head, 8, "WEBP")) return Detected{"image", "webp"};
  if (head.size() >= 12 && has_at(head, 4, "ftyp")) {
    if (has_at(head, 8, "qt")) return Detected{"video", "mov"};
    if (has_at(head, 8, "M4A ") || has_at(head, 8, "M4B ")) return Detected{"audio", "m4a"};
    return Detected{"video", "mp4"};
  }
  if (has_at(head, 0, "ID3")) return Detected{"audio", "mp3"};
  if (head.size() >= 2 && byte(0) == 0xFF && byte(1) >= 0xE0) return Detected{"audio", "mp3"};
  if (has_at(head, 0, "RIFF") && has_at(head, 8, "WAVE")) return Detected{"audio", "wav"};
  if (has_at(head, 0, "OggS")) return Detected{"audio", "ogg"};
  if (has_at(head, 0, "fLaC")) return Detected{"audio", "flac"};
  if (has_at(head, 0, "\x1A\x45\xDF\xA3")) return Detected{"video", "webm"};
  return std::nullopt;
}

std::uint64_t size_limit(std::string_view kind) {
  if (kind == "image") return 52'428'800;
  if (kind == "video") return 2'147'483'648;
  return 524'288'000;
}

std::string_view size_limit_text(std::string_view kind) {
  if (kind == "image") return "50 MB";
  if (kind == "video") return "2 GB";
  return "500 MB";
}

std::string display_name(const fs::path& source) {
  const std::string name = source.filename().string();
  if (name.empty() || name == "." || name == ".." || unicode::sanitize_utf8(name) != name) return "file";
  return name;
}

std::string clean_library_name(std::string_view raw) {
  std::string name = unicode::nfc(unicode::trim(raw));
  return name.empty() ? "Media" : name;
}

std::string temp_import_name(std::uint64_t n) {
  return ".import-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp";
}

// ---- StagedImport ----------------------------------------------------------------------

StagedImport::StagedImport(StagedImport&& other) noexcept
    : m_kind(std::move(other.m_kind)),
      m_ext(std::move(other.m_ext)),
      m_name(std::move(other.m_name)),
      m_display(std::move(other.m_display)),
      m_bytes(other.m_bytes),
      m_temp(std::move(other.m_temp)) {
  other.m_temp.clear();
}

StagedImport& StagedImport::operator=(StagedImport&& other) noexcept {
  if (this != &other) {
    discard();
    m_kind = std::move(other.m_kind);
    m_ext = std::move(other.m_ext);
    m_name = std::move(other.m_name);
    m_display = std::move(other.m_display);
    m_bytes = other.m_bytes;
    m_temp = std::move(other.m_temp);
    other.m_temp.clear();
  }
  return *this;
}

StagedImport::~StagedImport() { discard(); }

void StagedImport::discard() noexcept {
  if (!m_temp.empty()) {
    ::unlink(m_temp.c_str());
    m_temp.clear();
  }
}

// ---- phase 1 ---------------------------------------------------------------------------

StagedImport stage_import(const fs::path& media_dir, const fs::path& source) {
  const std::string name = display_name(source);
  const std::string q = in_quotes(name);
  // A relative path would be read from wherever the process happens to stand.
  if (!source.is_absolute()) throw IoError("Could not read " + q + ".");

  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) throw IoError("Could not read " + q + ".");
  if (!S_ISREG(st.st_mode)) throw CommandError(q + " is not a file.");
  if (st.st_size == 0) throw CommandError(q + " is empty.");

  // O_NONBLOCK: should the path turn into a FIFO after the check, open must not hang.
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (in.fd < 0) throw IoError("Could not read " + q + ".");
  struct stat fst {};
  if (::fstat(in.fd, &fst) != 0) throw IoError("Could not read " + q + ".");
  if (!S_ISREG(fst.st_mode)) throw CommandError(q + " is not a file.");
  if (fst.st_size == 0) throw CommandError(q + " is empty.");

  char head[16];
  std::size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = ::pread(in.fd, head + got, sizeof head - got, static_cast<off_t>(got));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError("Could not read " + q + ".");
    }
    got += static_cast<std::size_t>(n);
  }
  const auto kind = detect_kind(std::string_view(head, got));
  if (!kind)
    throw CommandError(q +
                       " is not a supported image (PNG, JPEG, WebP, GIF), video (MP4, MOV, WebM) or audio (MP3, M4A, "
                       "WAV, OGG, FLAC) file.");
  if (static_cast<std::uint64_t>(fst.st_size) > size_limit(kind->kind))
    throw CommandError(q + " is larger than " + std::string(size_limit_text(kind->kind)) + ".");

  StagedImport staged;
  staged.m_kind = kind->kind;
  staged.m_ext = kind->ext;
  staged.m_display = name;
  staged.m_name = clean_library_name(unicode::sanitize_utf8(source.stem().string()));
  staged.m_bytes = static_cast<std::int64_t>(fst.st_size);

  std::error_code ec;
  fs::create_directories(media_dir, ec);
  if (ec) throw IoError(files::os_message(ec));

  auto [out_fd, temp] = create_temp(media_dir);
  if (out_fd < 0) throw IoError("Could not copy " + q + ": " + files::os_message(errno));
  staged.m_temp = temp;  // from here on the staged import owns (and on failure removes) it
  Fd out(out_fd);
  ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  int err = copy_fd(in.fd, out.fd);
  const int close_err = out.close_checked();
  if (err == 0) err = close_err;
  if (err != 0) throw IoError("Could not copy " + q + ": " + files::os_message(err));
  return staged;
}

// ---- phase 2 ---------------------------------------------------------------------------

MediaRecord commit_import(sql::Db& events, const fs::path& media_dir, StagedImport&& staged_in,
                          const std::optional<std::string>& name) {
  StagedImport staged = std::move(staged_in);  // its temporary file goes with it on every failure
  if (staged.m_temp.empty()) throw std::logic_error("commit_import: nothing staged");
  const std::string library_name = name ? clean_library_name(*name) : staged.m_name;

  Savepoint sp(events);
  // Never a deleted record's id: items that showed it must stay missing, not show this file.
  const std::int64_t id = sql::next_id(events, "media");
  events.run("INSERT INTO media (id, kind, name, bytes) VALUES (?1, ?2, ?3, ?4)", id, staged.m_kind, library_name,
             staged.m_bytes);
  const std::string file = library_file_name(id, staged.m_ext);
  const fs::path target = media_dir / file;
  if (::rename(staged.m_temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    throw IoError("Could not save " + in_quotes(staged.m_display) + ": " + files::os_message(err));
  }
  staged.m_temp.clear();  // the copy now lives under its library name
  try {
    events.run("UPDATE media SET file = ?1 WHERE id = ?2", file, id);
    auto record = read_record(events, media_dir, id);
    if (!record) throw sql::SqliteError(0, sql::kNoRows);
    sp.release();
    return *record;
  } catch (...) {
    ::unlink(target.c_str());
    throw;
  }
}

MediaRecord import_file(core::Locked<sql::Db>& events, const fs::path& media_dir, const fs::path& source,
                        const std::optional<std::string>& name) {
  StagedImport staged = stage_import(media_dir, source);
  return events.with([&](sql::Db& db) { return commit_import(db, media_dir, std::move(staged), name); });
}

}  // namespace media
