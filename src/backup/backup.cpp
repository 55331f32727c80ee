/*
 * Takes, lists, thins out and deletes backups of the library. create_backup builds a folder named
 * <id>.part: database copies first, then media and Bible files placed in the shared pool by
 * pool_files, then the manifest, and a rename to the plain id makes it count. Listing, the daily
 * check, the keeping rules and the pool sweep work from manifests(), so a folder it does not
 * accept is no backup and does not protect its pool entries. Hence folder_mutex is held from
 * before the first file is placed until the keeping pass is over.
 */
#include "backup/backup.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "backup/common.h"
#include "core/errors.h"
#include "core/version.h"
#include "events/migrate.h"
#include "lyrics/migrate.h"
#include "util/files.h"

namespace backup {
namespace {

constexpr const char* kSettingsFile = "backup-settings.json";
constexpr const char* kManifest = "manifest.json";
// Holds letters, so is_backup_id turns it down and manifests() does not take the pool for a
// backup.
constexpr const char* kPool = "pool";
constexpr std::int64_t kDay = 86400;

}  // namespace

// Every backup, restore and keeping pass runs alone: a pass that removes pool entries no
// backup names must not meet a backup that has placed its files but not yet its manifest.
std::recursive_mutex& folder_mutex() {
  // Recursive, so a thread that already holds it can still call create_backup or delete_backup,
  // which lock it again.
  static std::recursive_mutex m;
  return m;
}

Library library_in(const fs::path& data) { return {data, data / "media", data / "bibles"}; }

// The keys are the ones info_of reads from a manifest; renaming one here alone would make the two
// disagree.
void to_json(ordered_json& j, const BackupInfo& b) {
  j = ordered_json{{"id", b.id},
                   {"time", b.time},
                   {"reason", b.reason},
                   {"counts",
                    {{"songs", b.counts.songs}, {"events", b.counts.events}, {"media", b.counts.media}, {"bibles", b.counts.bibles}}},
                   {"bytes", b.bytes},
                   {"songsVersion", b.songs_version},
                   {"eventsVersion", b.events_version}};
}

bool is_reason(std::string_view reason) {
  return std::find(std::begin(kReasons), std::end(kReasons), reason) != std::end(kReasons);
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Formats a Unix time in UTC: 86400 with the format of utc_now gives "1970-01-02T00:00:00Z". The
// buffer takes 39 characters and the longest format used here needs 20; a longer one must enlarge
// it, since strftime leaves the buffer's contents undefined when the text does not fit.
std::string utc_text(std::int64_t t, const char* format) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  ::gmtime_r(&tt, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

std::string utc_now() { return utc_text(unix_now(), "%Y-%m-%dT%H:%M:%SZ"); }

std::string io_text(const std::string& what, const fs::path& where, const std::error_code& ec) {
  return what + " " + where.string() + ": " + files::os_message(ec);
}

// ---- checksums and copies ----------------------------------------------------------------

Hasher::Hasher() : m_ctx(EVP_MD_CTX_new()) {
  if (m_ctx == nullptr || EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256 is not available");
}
Hasher::~Hasher() { EVP_MD_CTX_free(m_ctx); }
void Hasher::add(const void* data, std::size_t n) { EVP_DigestUpdate(m_ctx, data, n); }
// Finishes the digest, so call it once, after the last add. SHA-256 gives 32 bytes, written high
// half first (0xa3 becomes "a3"), which makes 64 lower-case characters: the pool's file names.
std::string Hasher::hex() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(m_ctx, out, &n);
  static const char* kHex = "0123456789abcdef";
  std::string s;
  for (unsigned i = 0; i < n; ++i) {
    s += kHex[out[i] >> 4];
    s += kHex[out[i] & 15];
  }
  return s;
}

Fd::~Fd() {
  if (fd >= 0) ::close(fd);
}

// Reads in pieces of 1 MiB, so memory use does not grow with the file. An empty file is not an
// error; it gets the checksum of no bytes.
std::string sha256_file(const fs::path& path) {
  Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) throw files::IoError(io_text("Could not read", path, std::error_code(errno, std::generic_category())));
  Hasher h;
  std::vector<char> buf(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in.fd, buf.data(), buf.size());
    if (n < 0) {
      // A signal arrived before anything was read; nothing is lost by asking again.
      if (errno == EINTR) continue;
      throw files::IoError(io_text("Could not read", path, std::error_code(errno, std::generic_category())));
    }
    if (n == 0) break;
    h.add(buf.data(), static_cast<std::size_t>(n));
  }
  return h.hex();
}

// A read-only descriptor is enough here: fsync flushes the file's data whichever descriptor wrote
// it.
void sync_file(const fs::path& path) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0 || ::fsync(f.fd) != 0)
    throw files::IoError(io_text("Could not write", path, std::error_code(errno, std::generic_category())));
}

// Read and written here rather than by the library's copy, which on some file systems
// turns a full disk into "Input/output error". With `hash`, the bytes are also checksummed
// on their way (one reading of the file instead of two).
void copy_synced(const fs::path& from, const fs::path& to, Hasher* hash) {
  const auto os_error = [](const std::string& what, const fs::path& p) {
    return files::IoError(io_text(what, p, std::error_code(errno, std::generic_category())));
  };
  Fd in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) throw os_error("Could not read", from);
  // An existing file is emptied, but a symbolic link at this name makes the open fail instead of
  // sending the copy to wherever it points.
  Fd out{::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644)};
  if (out.fd < 0) throw os_error("Could not write", to);
  std::vector<char> buf(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in.fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw os_error("Could not read", from);
    if (n == 0) break;
    if (hash) hash->add(buf.data(), static_cast<std::size_t>(n));
    // One write may take less than it was offered: of 1000 bytes it may take 600, and the next
    // turn offers the remaining 400.
    for (ssize_t off = 0; off < n;) {
      const ssize_t w = ::write(out.fd, buf.data() + off, static_cast<std::size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) throw os_error("Could not write", to);
      off += w;
    }
  }
  // Some write errors show up only when the data is flushed, so a copy counts as done after this
  // and not before.
  if (::fsync(out.fd) != 0) throw os_error("Could not write", to);
}

// A file of the library into `to`: a hard link where the file system allows one (the
// file never changes, so both names may share it), a copy otherwise.
void link_or_copy(const fs::path& from, const fs::path& to) {
  // Expects nothing at `to`. An existing name makes the link fail, and the copy then empties that
  // file first; if it were already a link to `from`, the library's own file would be emptied with
  // it. Callers remove `to` beforehand.
  std::error_code ec;
  fs::create_hard_link(from, to, ec);
  if (!ec) return;
  copy_synced(from, to);
}

void copy_database(sql::Db& from, const fs::path& to) {
  std::error_code ec;
  // The copy starts from a new file. That there is usually nothing to remove is no error, so the
  // result is not looked at.
  fs::remove(to, ec);
  sql::Db dest(to.string());
  sqlite3_backup* b = sqlite3_backup_init(dest.handle(), "main", from.handle(), "main");
  if (b == nullptr) dest.fail(sqlite3_errcode(dest.handle()));
  // -1 copies all pages in one step, so no write to the source can fall between two steps of the
  // copy.
  const int rc = sqlite3_backup_step(b, -1);
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) {
    // The step's error may not be recorded on the connection. When the connection reports no
    // error, the step's own result is passed on, so the failure is not reported as SQLITE_OK.
    const int code = sqlite3_errcode(dest.handle());
    dest.fail(code == SQLITE_OK ? rc : code);
  }
}

// Tests from cheap to costly: file type, header, then SQLite's own check, layout version and
// tables. What fails is reported as a CommandError that starts with `shown`, the name the user
// knows, and not with the path.
void check_database(const fs::path& file, const std::string& shown, bool songs) {
  const auto refuse = [&](const std::string& why) { throw core::CommandError(shown + " " + why); };
  std::string head(100, '\0');
  {
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link is refused even when it points to a
    // good database.
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) refuse("is not a file.");
    std::ifstream in(file, std::ios::binary);
    in.read(head.data(), 100);
    // Cut to what was really read; a file shorter than SQLite's 100-byte header then fails the
    // size test below.
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  }
  // The length is given because the 16-byte signature ends in a zero byte, which a plain C string
  // would drop.
  if (head.size() < 100 || head.compare(0, 16, std::string("SQLite format 3\0", 16)) != 0) refuse("is not a database.");
  // A write-ahead log file would grow side files even when opened read only.
  if (head[18] != 1 || head[19] != 1) refuse("is in a journal mode this program does not write.");
  int version = 0;
  try {
    sql::Db db(file.string(), {.read_only = true, .create = false, .untrusted = true});
    // SQLite answers with the single row "ok" for a sound file; anything else is the first problem
    // it found, which goes into the message.
    const std::string check = db.scalar_text("PRAGMA integrity_check");
    if (check != "ok") refuse("is damaged (" + check + ").");
    version = db.user_version();
    // Only a newer layout is refused; an older one passes as long as the tables tested below are
    // there.
    const int ours = songs ? lyrics::kSongsVersion : events::kEventsVersion;
    if (version > ours)
      refuse("was made by a newer version of the program (layout " + std::to_string(version) + "; this version reads up to " +
             std::to_string(ours) + "). Install the newer version to bring it back.");
    const bool laid_out = songs ? db.has_table("songs") && db.has_column("songs", "title") && db.has_column("songs", "body")
                                : db.has_table("events");
    if (!laid_out) refuse(std::string("does not hold ") + (songs ? "a song library." : "events."));
  } catch (const core::CommandError&) {
    // Passes on the messages of refuse as they are; the handler below would put a second
    // explanation around them.
    throw;
  } catch (const std::exception& e) {
    refuse(std::string("is not a usable database: ") + e.what());
  }
}

// ---- the backup folder ---------------------------------------------------------------------

std::optional<fs::path> chosen_folder(const fs::path& data) {
  // A settings file that is absent, unreadable or of another shape gives nothing, which callers
  // take as the default folder. Whether the named folder exists is not tested here; usable_folder
  // does that.
  std::error_code ec;
  if (!fs::exists(data / kSettingsFile, ec)) return std::nullopt;
  try {
    const json j = json::parse(files::read_all(data / kSettingsFile));
    if (j.is_object() && j.contains("folder") && j["folder"].is_string()) return fs::path(j["folder"].get<std::string>());
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Just works out the path: nothing is created and the folder may be absent. Use usable_folder
// before writing.
fs::path backup_folder(const fs::path& data) { return chosen_folder(data).value_or(data / "backups"); }

// The checks come before the write, so a refused folder leaves the earlier choice in force. Having
// no settings file is what stands for the default, so going back to it means removing the file.
void choose_folder(const fs::path& data, const std::optional<std::string>& folder) {
  if (!folder) {
    std::error_code ec;
    fs::remove(data / kSettingsFile, ec);
    return;
  }
  const fs::path p(*folder);
  if (!p.is_absolute()) throw core::CommandError("The backup folder must be a full path (" + *folder + " is not).");
  std::error_code ec;
  if (!fs::is_directory(p, ec)) throw core::CommandError("The backup folder " + *folder + " is not there.");
  if (::access(p.c_str(), W_OK) != 0) throw core::CommandError("The backup folder " + *folder + " cannot be written to.");
  files::write_atomic(data / kSettingsFile, json{{"folder", p.string()}}.dump());
}

fs::path usable_folder(const fs::path& data) {
  if (const auto chosen = chosen_folder(data)) {
    std::error_code ec;
    if (!fs::is_directory(*chosen, ec))
      throw core::CommandError("The backup folder " + chosen->string() +
                               " is not there. Connect the drive it is on, or choose another folder in Settings › Backups.");
    return *chosen;
  }
  const fs::path folder = data / "backups";
  std::error_code ec;
  // Reports no error when the folder is already there, so this can run before each backup.
  fs::create_directories(folder, ec);
  if (ec) throw files::IoError(io_text("Could not make the backup folder", folder, ec));
  return folder;
}

// ---- manifests --------------------------------------------------------------------------

bool is_backup_id(std::string_view id) {
  // Digits and hyphens leave no room for "/" or "..", so an accepted id joined to the backup
  // folder stays inside it. "20270102-190922-2" passes; "20270102-190922.part" does not, which
  // keeps unfinished backups out of manifests().
  if (id.empty() || id.size() > 40) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

// A missing, oversized, linked or unparsable manifest and one that is not an object all give
// nothing; callers cannot tell these apart and treat the folder as no backup.
std::optional<json> read_manifest(const fs::path& dir) {
  try {
    json j = parse_outside_json(files::read_regular_file(dir / kManifest, kMaxSmallFileBytes, files::Links::refuse));
    if (j.is_object()) return j;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Missing keys become empty text or zero, so a manifest lacking some of them can still be listed.
BackupInfo info_of(const json& m) {
  BackupInfo b;
  b.id = m.value("id", "");
  b.time = m.value("time", "");
  b.reason = m.value("reason", "");
  const json c = m.value("counts", json::object());
  b.counts = {c.value("songs", std::int64_t{0}), c.value("events", std::int64_t{0}), c.value("media", std::int64_t{0}),
              c.value("bibles", std::int64_t{0})};
  b.bytes = m.value("bytes", std::int64_t{0});
  b.songs_version = m.value("songsVersion", 0);
  b.events_version = m.value("eventsVersion", 0);
  return b;
}

// Pairs each accepted manifest with its folder, newest first; daily_due and create_backup rely on
// that order when they take the front one. A folder that cannot be opened gives an empty list.
std::vector<std::pair<json, fs::path>> manifests(const fs::path& folder) {
  std::vector<std::pair<json, fs::path>> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (!is_backup_id(name) || !e.is_directory(ec)) continue;
    // The id inside must equal the folder's name, so a copy of a backup under another name is not
    // counted as a second one.
    if (auto m = read_manifest(e.path()); m && m->value("id", "") == name) out.push_back({std::move(*m), e.path()});
  }
  // Backups of the same second are ordered by id, larger first: "20270102-190922-2" comes before
  // "20270102-190922".
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.first.value("unix", std::int64_t{0}) != b.first.value("unix", std::int64_t{0})
               ? a.first.value("unix", std::int64_t{0}) > b.first.value("unix", std::int64_t{0})
               : a.first.value("id", "") > b.first.value("id", "");
  });
  return out;
}

std::vector<BackupInfo> list_backups(const fs::path& folder) {
  std::vector<BackupInfo> out;
  for (const auto& [m, dir] : manifests(folder)) out.push_back(info_of(m));
  return out;
}

// Exactly 86400 seconds counts as due. If the clock was set back behind the newest backup, the
// difference is negative and nothing is due until it catches up.
bool daily_due(const fs::path& folder, std::int64_t now_unix) {
  const auto all = manifests(folder);
  return all.empty() || now_unix - all.front().first.value("unix", std::int64_t{0}) >= kDay;
}

// ---- keeping -------------------------------------------------------------------------------

std::vector<std::string> backups_to_drop(const std::vector<BackupInfo>& all, std::int64_t now_unix) {
  struct Row {
    const BackupInfo* b;
    std::int64_t t;
  };
  // Rows point into `all` and the rules collect those pointers in `keep`. Each rule only adds to
  // it, so a backup is dropped when no rule wants it.
  std::vector<Row> rows;
  for (const auto& b : all) {
    std::tm tm{};
    if (::strptime(b.time.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm) == nullptr) continue;  // not ours: left alone
    // timegm reads the fields as UTC, as they were written; mktime would shift them by the local
    // time zone.
    rows.push_back({&b, static_cast<std::int64_t>(::timegm(&tm))});
  }
  // Newest first is what lets newest_per keep the first row it meets in a period.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.t > b.t; });
  std::set<const BackupInfo*> keep;
  if (!rows.empty()) keep.insert(rows.front().b);
  // Everything of the last day: the backups before today's imports and restores.
  for (const Row& r : rows) {
    // A time in the future gives a negative age and is kept too.
    if (now_unix - r.t < kDay) keep.insert(r.b);
  }
  // The newest of each of the last `count` periods that have a backup.
  const auto newest_per = [&](std::size_t count, auto period_of) {
    // Periods without a backup do not use up the count. With backups on days 10, 10 and 8, the
    // newer one of day 10 and the one of day 8 are kept and two periods are used; the other of day
    // 10 adds nothing.
    std::set<std::int64_t> seen;
    for (const Row& r : rows) {
      const std::int64_t p = period_of(r.t);
      if (seen.count(p)) continue;
      if (seen.size() == count) break;
      seen.insert(p);
      keep.insert(r.b);
    }
  };
  // Rounds down before 1970 as well: -1 gives (-1 - 86399) / 86400 = -1, where plain division
  // would give 0 and merge two days.
  const auto day_of = [](std::int64_t t) { return t >= 0 ? t / kDay : (t - kDay + 1) / kDay; };
  newest_per(7, day_of);
  newest_per(4, [&](std::int64_t t) { return (day_of(t) + 3) / 7; });  // weeks from Monday (1970-01-01 was a Thursday)
  // Year times 12 plus month gives each month its own number, across a new year too: December 2026
  // is 24324 and January 2027 is 24325.
  newest_per(12, [&](std::int64_t t) {
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{day_of(t)}}};
    return static_cast<std::int64_t>(static_cast<int>(ymd.year())) * 12 + static_cast<unsigned>(ymd.month());
  });
  for (const Row& r : rows) {
    if (r.b->reason == "before-upgrade" && now_unix - r.t < 90 * kDay) keep.insert(r.b);
  }
  std::vector<std::string> drop;
  for (const Row& r : rows) {
    if (!keep.count(r.b)) drop.push_back(r.b->id);
  }
  return drop;
}

namespace {

// Removes pool entries that no backup names, and unfinished ones.
void sweep_pool(const fs::path& folder) {
  // Works from the manifests present now, so the caller must hold folder_mutex: entries placed by
  // a backup still under way are named by none of them yet.
  std::set<std::string> named;
  for (const auto& [m, dir] : manifests(folder)) {
    for (const char* part : {"media", "bibles"}) {
      for (const auto& f : m.value(part, json::array())) {
        if (f.is_object() && f.contains("hash") && f["hash"].is_string()) named.insert(f["hash"].get<std::string>());
      }
    }
  }
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder / kPool, ec)) {
    // For a hard-linked entry this takes away one name of the file; the library's own name and the
    // contents stay.
    if (!named.count(e.path().filename().string())) fs::remove(e.path(), ec);
  }
}

void remove_backup_dir(const fs::path& dir) {
  // Renamed first: a removal killed half-way leaves an unfinished backup, which the next
  // start removes, never a backup that lists files it no longer has.
  std::error_code ec;
  const fs::path doomed = dir.string() + ".part";
  fs::rename(dir, doomed, ec);
  if (ec) throw files::IoError(io_text("Could not delete the backup", dir, ec));
  // Errors are ignored because the backup has already stopped counting with the rename;
  // clean_unfinished tries again on what is left.
  fs::remove_all(doomed, ec);
}

}  // namespace

// Takes no lock itself; create_backup calls it with folder_mutex held. The folders go before the
// sweep, since the sweep frees just what the remaining manifests no longer name. If it is killed
// in between, some unused pool entries stay until a later sweep.
void apply_keeping(const fs::path& folder, std::int64_t now_unix) {
  for (const std::string& id : backups_to_drop(list_backups(folder), now_unix)) remove_backup_dir(folder / id);
  sweep_pool(folder);
}

void delete_backup(const fs::path& folder, const std::string& id) {
  std::lock_guard lock(folder_mutex());
  // The id is tested before it becomes part of a path, and a folder without a readable manifest is
  // reported as no backup instead of being deleted.
  if (!is_backup_id(id) || !read_manifest(folder / id)) throw core::CommandError("There is no backup " + id + " in " + folder.string() + ".");
  remove_backup_dir(folder / id);
  sweep_pool(folder);
}

void clean_unfinished(const fs::path& folder) noexcept {
  // Taking the lock can throw as well, so it sits inside the try; an exception leaving a noexcept
  // function would end the program.
  try {
    std::lock_guard lock(folder_mutex());
    std::error_code ec;
    // A folder that is not there, such as one on an unplugged drive, is left alone and not
    // created.
    if (!fs::is_directory(folder, ec)) return;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      const std::string name = e.path().filename().string();
      if (name.size() > 5 && name.ends_with(".part")) fs::remove_all(e.path(), ec);
    }
    sweep_pool(folder);
  } catch (...) {
  }
}

// ---- taking a backup ----------------------------------------------------------------------

Counts count_databases(sql::Db& songs, sql::Db* events) {
  // Missing tables count as zero, so a database of an older layout can be counted. Bibles are
  // files and not rows, so that count stays zero for the caller to fill in.
  Counts c;
  if (songs.has_table("songs")) c.songs = songs.scalar_int("SELECT count(*) FROM songs");
  if (events != nullptr) {
    // Templates are left out of the number. A table without that column has none to tell apart, so
    // all its rows count.
    if (events->has_table("events"))
      c.events = events->has_column("events", "template") ? events->scalar_int("SELECT count(*) FROM events WHERE template = 0")
                                                          : events->scalar_int("SELECT count(*) FROM events");
    if (events->has_table("media")) c.media = events->scalar_int("SELECT count(*) FROM media");
  }
  return c;
}

std::vector<fs::path> library_files(const fs::path& dir, bool bibles) {
  // Looks at the folder itself and not below it. The result is sorted because directory order is
  // arbitrary, which gives the manifest rows a steady order. A missing folder gives no files and
  // no error.
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name[0] == '.' || name.find(".tmp") != std::string::npos || !e.is_regular_file(ec)) continue;
    if (bibles && e.path().extension() != ".sqlite") continue;
    out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

Counts count_library(sql::Db& songs, sql::Db& events, const fs::path& bibles) {
  Counts c = count_databases(songs, &events);
  c.bibles = static_cast<std::int64_t>(library_files(bibles, true).size());
  return c;
}

namespace {

// What a file is recognised by from one backup to the next; mtime is in nanoseconds, so 1 second
// and 5 nanoseconds is 1000000005.
struct Stamp {
  std::int64_t bytes = 0, mtime = 0, ino = 0;
};
Stamp stamp_of(const fs::path& p) {
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0) throw files::IoError(io_text("Could not read", p, std::error_code(errno, std::generic_category())));
  return {static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          static_cast<std::int64_t>(st.st_ino)};
}

// Files into the pool; answers their manifest rows. A file whose name, size, time and
// inode match the newest backup's row is the same file: its checksum is taken from there,
// so an unchanged library is not read again.
// One file into the pool; its manifest row.
json pool_one(const fs::path& file, const fs::path& pool, const std::map<std::string, json>& known) {
  const std::string name = file.filename().string();
  // Taken before the contents are read. If the file is replaced in between, the row carries the
  // old stamp, which will not match next time, and the file is read again.
  const Stamp s = stamp_of(file);
  std::string hash;
  // All three must agree. A row lacking its size counts as -1, which no file has, so the checksum
  // is worked out anew.
  if (auto it = known.find(name); it != known.end() && it->second.value("bytes", std::int64_t{-1}) == s.bytes &&
                                  it->second.value("mtime", std::int64_t{-1}) == s.mtime &&
                                  it->second.value("ino", std::int64_t{-1}) == s.ino) {
    hash = it->second.value("hash", "");
  }
  std::error_code ec;
  if (hash.empty()) {
    // Put in under a name of its own first: a hard link and then one reading for the
    // checksum, or one reading that copies and checksums at once.
    const fs::path part = pool / (name + ".part");
    // A leftover would make the link fail, and the copy would then write into it, although it may
    // be a link to the library's own file.
    fs::remove(part, ec);
    fs::create_hard_link(file, part, ec);
    if (!ec) {
      // The linked name is read and not the library's, so the checksum belongs to the pooled
      // contents even if the library's name is given a new file meanwhile.
      hash = sha256_file(part);
    } else {
      Hasher h;
      copy_synced(file, part, &h);
      hash = h.hex();
    }
    // Tested first because renaming one link onto another link of the same file does nothing and
    // would leave the .part name behind.
    if (fs::exists(pool / hash, ec)) {
      fs::remove(part, ec);  // the same content under another name
    } else {
      fs::rename(part, pool / hash, ec);
      if (ec) throw files::IoError(io_text("Could not write", pool / hash, ec));
    }
  } else if (!fs::exists(pool / hash, ec)) {
    // The checksum was taken from the earlier row but its pool entry is gone, so the file is put
    // in again under that name without working out the checksum.
    const fs::path part = pool / (hash + ".part");
    fs::remove(part, ec);
    link_or_copy(file, part);
    fs::rename(part, pool / hash, ec);
    if (ec) throw files::IoError(io_text("Could not write", pool / hash, ec));
  }
  return {{"name", name}, {"hash", hash}, {"bytes", s.bytes}, {"mtime", s.mtime}, {"ino", s.ino}};
}

// Files into the pool; answers their manifest rows. A file whose name, size, time and
// inode match the newest backup's row is the same file: its checksum is taken from there,
// so an unchanged library is not read again. A few files at a time: the checksum, not the
// disk, is what a first backup waits for.
json pool_files(const std::vector<fs::path>& files, const fs::path& pool, const json& previous, std::string_view stage,
                const Progress& progress) {
  std::map<std::string, json> known;
  for (const auto& f : previous) {
    if (f.is_object() && f.contains("name") && f["name"].is_string()) known[f["name"].get<std::string>()] = f;
  }
  // One slot for each file, made before the threads start: workers write to different slots
  // without a lock, and the rows keep the order of `files` whoever finishes first.
  std::vector<json> rows(files.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex m;
  std::exception_ptr error;
  std::int64_t done = 0;
  const auto worker = [&] {
    // next++ hands each index to one worker. After a failure no new file is begun, but those under
    // way are finished.
    for (std::size_t i; !failed && (i = next++) < files.size();) {
      try {
        rows[i] = pool_one(files[i], pool, known);
        // Progress is reported under the lock, so calls do not overlap and `done` rises by one
        // each time; they may come from a helper thread, though. An exception from the callback
        // fails the backup like one from a file.
        std::lock_guard g(m);
        if (progress) progress(stage, ++done, static_cast<std::int64_t>(files.size()));
      } catch (...) {
        std::lock_guard g(m);
        // The first error is kept; later ones are often its consequences or repeats.
        if (!error) error = std::current_exception();
        failed = true;
      }
    }
  };
  // This thread works too. Ten files on eight cores give min(3, 8, 5) = 3 helpers, four workers in
  // all; a single file gives none, and so does a system that reports its core count as 0.
  const std::size_t helpers = std::min<std::size_t>({3, std::thread::hardware_concurrency(), files.size() / 2});
  {
    // The threads are joined when this block ends, so `error` and `rows` are read below with no
    // worker left running.
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(worker);
    worker();
  }
  if (error) std::rethrow_exception(error);
  json out = json::array();
  for (auto& r : rows) out.push_back(std::move(r));
  return out;
}

// The UTC time, with "-2", "-3" and so on when that second is taken, be it by a finished or an
// unfinished backup. The name is reserved only once its folder exists, so folder_mutex must be
// held until then.
std::string new_id(const fs::path& folder, std::int64_t now) {
  const std::string base = utc_text(now, "%Y%m%d-%H%M%S");
  std::error_code ec;
  for (int n = 1;; ++n) {
    const std::string id = n == 1 ? base : base + "-" + std::to_string(n);
    if (!fs::exists(folder / id, ec) && !fs::exists(folder / (id + ".part"), ec)) return id;
  }
}

void copy_source(sql::Db* open, const fs::path& file, const fs::path& to) {
  if (open != nullptr) return copy_database(*open, to);
  // Start-up, before the ladder: read the file as it is (a start killed earlier may have
  // left a journal to roll back, so the connection may write).
  sql::Db db(file.string(), {.read_only = false, .create = false});
  copy_database(db, to);
}

}  // namespace

BackupInfo create_backup(const Library& lib, const fs::path& folder, const Sources& from, const std::string& reason,
                         const Progress& progress) {
  if (!is_reason(reason)) throw core::CommandError("\"" + reason + "\" is not a reason for a backup.");
  std::lock_guard lock(folder_mutex());
  const std::int64_t now = unix_now();
  const std::string id = new_id(folder, now);
  const fs::path part = folder / (id + ".part"), pool = folder / kPool;
  try {
    std::error_code ec;
    fs::create_directories(pool, ec);
    if (!ec) fs::create_directory(part, ec);
    if (ec) throw files::IoError(io_text("Could not make a backup in", folder, ec));

    if (progress) progress("databases", 0, 2);
    json m = {{"format", 1}, {"id", id}, {"unix", now}, {"time", utc_text(now, "%Y-%m-%dT%H:%M:%SZ")}, {"reason", reason},
              {"program", core::kVersion}};
    std::int64_t bytes = 0;
    copy_source(from.songs, lib.data / "songs.db", part / "songs.db");
    // A library may have no events database yet; the backup then holds songs alone, with 0 as its
    // events version.
    const bool has_events = from.events != nullptr || fs::exists(lib.data / "events.db", ec);
    if (has_events) copy_source(from.events, lib.data / "events.db", part / "events.db");
    if (progress) progress("databases", 2, 2);
    Counts counts;
    {
      // Counts and versions come from the copies, so they describe what the backup holds even if
      // the live databases change meanwhile.
      sql::Db songs((part / "songs.db").string(), {.read_only = true, .create = false});
      std::optional<sql::Db> events;
      if (has_events) events.emplace((part / "events.db").string(), sql::OpenOptions{.read_only = true, .create = false});
      counts = count_databases(songs, events ? &*events : nullptr);
      m["songsVersion"] = songs.user_version();
      m["eventsVersion"] = events ? events->user_version() : 0;
    }
    bytes += static_cast<std::int64_t>(fs::file_size(part / "songs.db"));
    if (has_events) bytes += static_cast<std::int64_t>(fs::file_size(part / "events.db"));

    // The newest backup serves as a store of known checksums. Without one, each file is read in
    // full.
    const auto all = manifests(folder);
    const json none = json::array();
    const json prev_media = all.empty() ? none : all.front().first.value("media", none);
    const json prev_bibles = all.empty() ? none : all.front().first.value("bibles", none);
    m["media"] = pool_files(library_files(lib.media, false), pool, prev_media, "media", progress);
    m["bibles"] = pool_files(library_files(lib.bibles, true), pool, prev_bibles, "bibles", progress);
    // Each row counts in full, also when its contents are shared with another row or another
    // backup, so this is the size of what is held and not the disk space used.
    for (const char* kind : {"media", "bibles"})
      for (const auto& f : m[kind]) bytes += f["bytes"].get<std::int64_t>();
    // Taken from the rows, as count_databases leaves it at zero. The media count stays the number
    // of rows in the events database's table, which need not equal the number of files.
    counts.bibles = static_cast<std::int64_t>(m["bibles"].size());
    m["counts"] = {{"songs", counts.songs}, {"events", counts.events}, {"media", counts.media}, {"bibles", counts.bibles}};
    m["bytes"] = bytes;
    // Written last, when all the files it names are in place.
    files::write_atomic(part / kManifest, m.dump());
    // From here on manifests() sees the backup, and its pool entries are protected.
    fs::rename(part, folder / id, ec);
    if (ec) throw files::IoError(io_text("Could not make a backup in", folder, ec));
    // Must follow the rename: before it, the sweep would remove the entries just placed as named
    // by no backup.
    apply_keeping(folder, now);
    return info_of(m);
  } catch (const std::exception& e) {
    std::error_code ec;
    fs::remove_all(part, ec);
    // The pool files placed by this attempt have no manifest, so the sweep takes them out again;
    // entries that other backups name stay.
    sweep_pool(folder);
    const std::string why = e.what();
    // A CommandError already has wording meant for the user and goes on unchanged; other errors
    // are wrapped to name the backup folder.
    if (dynamic_cast<const core::CommandError*>(&e)) throw;
    throw files::IoError("Could not make a backup in " + folder.string() + ": " + why);
  }
}

}  // namespace backup
