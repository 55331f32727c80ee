// The library in one file: a tar archive (through libarchive) of both databases, the media
// files, the installed Bibles, the page's own settings and, last, a manifest with each
// file's size and SHA-256. An archive is outside input: an entry's name is only ever
// matched against the few names an archive may hold (a database, the settings, or one
// plain file name under media/ or bibles/), never used as a path; sizes are capped before
// anything is written and counted while it is; the databases are checked once they are
// out; and nothing replaces the library until everything has passed.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "backup/backup.h"
#include "backup/common.h"
#include "core/errors.h"
#include "core/version.h"
#include "events/migrate.h"
#include "lyrics/migrate.h"
#include "util/files.h"

namespace backup {
namespace {

// Written into each manifest and compared on reading; with another value, archives already
// exported would be refused.
constexpr const char* kFormat = "candlewick-library";

// Frees the handle on each way out, exceptions included; archive_free also closes an archive that
// is still open.
struct ArchiveFree {
  void operator()(archive* a) const { archive_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// ---- writing ---------------------------------------------------------------------------

struct Writer {
  // Created but not opened: the caller sets the format and opens the output before the first add.
  ArchivePtr a{archive_write_new()};
  fs::path shown;
  // One object per file, which becomes the "files" list of the manifest, so it must be complete
  // before the manifest is built.
  json files = json::array();

  [[noreturn]] void fail() const {
    throw files::IoError("Could not write the library file " + shown.string() + ": " +
                         (archive_error_string(a.get()) ? archive_error_string(a.get()) : "unknown error"));
  }

  void add(const fs::path& from, const std::string& name) {
    Fd in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) throw files::IoError(io_text("Could not read", from, std::error_code(errno, std::generic_category())));
    // Taken once, because the header announces the size before any data follows. The loop below
    // copies exactly this many bytes, so a file that grows meanwhile is cut at this length.
    const std::int64_t size = static_cast<std::int64_t>(fs::file_size(from));
    std::unique_ptr<archive_entry, EntryFree> e(archive_entry_new());
    archive_entry_set_pathname(e.get(), name.c_str());
    archive_entry_set_size(e.get(), size);
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), 0644);
    archive_entry_set_mtime(e.get(), unix_now(), 0);
    if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK) fail();
    Hasher h;
    std::vector<char> buf(1 << 20);
    std::int64_t left = size;
    while (left > 0) {
      // Asks for no more than is left: full reads of a 2500000-byte file take 1048576, 1048576 and
      // 402848 bytes.
      const ssize_t n = ::read(in.fd, buf.data(), static_cast<std::size_t>(std::min<std::int64_t>(left, buf.size())));
      if (n < 0 && errno == EINTR) continue;
      // Zero means the file ended with bytes still due, which would leave the entry shorter than
      // its header says.
      if (n <= 0) throw files::IoError("Could not read " + from.string() + ": it ended early.");
      // Hashes the same buffer that is written, so the checksum describes what went into the
      // archive, whatever happens to the file later.
      h.add(buf.data(), static_cast<std::size_t>(n));
      if (archive_write_data(a.get(), buf.data(), static_cast<std::size_t>(n)) != n) fail();
      left -= n;
    }
    files.push_back({{"name", name}, {"bytes", size}, {"sha256", h.hex()}});
  }

  // Adds nothing to `files`: the manifest is written through here and cannot hold its own
  // checksum. The caller must list any other text itself.
  void add_text(const std::string& text, const std::string& name) {
    std::unique_ptr<archive_entry, EntryFree> e(archive_entry_new());
    archive_entry_set_pathname(e.get(), name.c_str());
    archive_entry_set_size(e.get(), static_cast<std::int64_t>(text.size()));
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), 0644);
    archive_entry_set_mtime(e.get(), unix_now(), 0);
    if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK) fail();
    if (archive_write_data(a.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) fail();
  }
};

// ---- reading ---------------------------------------------------------------------------

bool plain_name(std::string_view s) {
  // Refusing a leading dot rules out "." and "..", and the set below has no slash, so a name that
  // passes stays inside its folder.
  if (s.empty() || s.size() > 128 || s[0] == '.' || s[0] == '-') return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
  });
}

enum class Kind { manifest, settings, database, media, bible };

struct Slot {
  Kind kind;
  std::string folder;  // "", "media" or "bibles"
  std::string file;    // the plain file name
  // The largest size in bytes the entry may announce, tested before any of its data is read.
  std::int64_t cap;
};

// The one place an entry's name is looked at: the slot it may fill, or nothing.
std::optional<Slot> slot_of(std::string_view name) {
  if (name == "manifest.json") return Slot{Kind::manifest, "", "manifest.json", kMaxSmallFileBytes};
  if (name == "settings.json") return Slot{Kind::settings, "", "settings.json", kMaxSmallFileBytes};
  if (name == "songs.db" || name == "events.db") return Slot{Kind::database, "", std::string(name), kMaxDatabaseBytes};
  for (const auto& [prefix, kind] : {std::pair{std::string_view("media/"), Kind::media}, {std::string_view("bibles/"), Kind::bible}}) {
    // Once a prefix matches, the answer is final: "media/a/b.png" leaves "a/b.png", whose slash
    // makes plain_name refuse it, and a bare "media/" leaves an empty name.
    if (!name.starts_with(prefix)) continue;
    const std::string_view file = name.substr(prefix.size());
    if (!plain_name(file)) return std::nullopt;
    if (kind == Kind::bible && !file.ends_with(".sqlite")) return std::nullopt;
    return Slot{kind, std::string(prefix.substr(0, prefix.size() - 1)), std::string(file),
                kind == Kind::bible ? kMaxDatabaseBytes : kMaxMediaFileBytes};
  }
  return std::nullopt;
}

// `files` holds every entry but the manifest, settings.json included, so that it can be compared
// with the manifest's own list.
struct Read {
  std::map<std::string, std::pair<std::int64_t, std::string>> files;  // name → (bytes, sha256)
  json manifest;
  // Stands for an archive without settings.json, so that stage_import always has an object to
  // parse.
  std::string settings = "{}";
};

// Reads the archive through. With `into`, each file is also written under it (in the
// slot's folder, created exclusively). Throws core::CommandError for an archive that is
// not one of ours or breaks a rule.
Read read_archive(const fs::path& path, const std::optional<fs::path>& into, const Progress& progress) {
  const std::string shown = path.filename().string();
  // Only builds the error; each caller throws it, so the compiler sees that control ends there.
  const auto refuse = [&](const std::string& why) -> core::CommandError {
    return core::CommandError("The library file " + shown + " cannot be imported: " + why);
  };
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) throw refuse("it is not there or not a file.");
  const std::int64_t total = static_cast<std::int64_t>(fs::file_size(path, ec));
  ArchivePtr a(archive_read_new());
  // Only plain tar is enabled, with no compression filter, so a compressed archive is refused.
  archive_read_support_format_tar(a.get());
  if (archive_read_open_filename(a.get(), path.c_str(), 1 << 20) != ARCHIVE_OK)
    throw refuse(std::string("it is not a library file (") + (archive_error_string(a.get()) ?: "unreadable") + ").");
  Read out;
  std::int64_t sum = 0;
  std::vector<char> buf(1 << 20);
  for (std::size_t count = 0;; ++count) {
    archive_entry* e = nullptr;
    const int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) break;
    // Warnings count as damage too: any result but a clean header or the end stops the import.
    if (r != ARCHIVE_OK) throw refuse(std::string("it is damaged (") + (archive_error_string(a.get()) ?: "unreadable") + ").");
    // The count starts at zero, so exactly kMaxArchiveEntries entries pass and the next one is
    // refused.
    if (count >= kMaxArchiveEntries) throw refuse("it holds too many files.");
    const char* raw = archive_entry_pathname(e);
    const std::string name = raw ? raw : "";
    const auto slot = slot_of(name);
    if (!slot) throw refuse("it holds \"" + name.substr(0, 200) + "\", which no library file holds.");
    // A hard link can be reported with the type of a regular file, so the link targets are tested
    // besides the type.
    if (archive_entry_filetype(e) != AE_IFREG || archive_entry_hardlink(e) != nullptr || archive_entry_symlink(e) != nullptr)
      throw refuse(name + " is not a plain file.");
    // The manifest is not kept in `files`; a second one shows by the first having been parsed
    // already.
    if (out.files.count(name) || (slot->kind == Kind::manifest && !out.manifest.is_null())) throw refuse(name + " is in it twice.");
    if (!archive_entry_size_is_set(e) || archive_entry_size(e) < 0 || archive_entry_size(e) > slot->cap)
      throw refuse(name + " is larger than a library file may hold.");
    const std::int64_t size = archive_entry_size(e);
    // Adds up announced sizes, each already known to be non-negative and within its cap, so an
    // archive that is too large stops before this entry is written.
    sum += size;
    if (sum > kMaxArchiveBytes) throw refuse("it is larger than a library file may be.");

    // The manifest and the settings are kept in memory, which their cap bounds, and never written
    // under `into`.
    const bool small = slot->kind == Kind::manifest || slot->kind == Kind::settings;
    Fd dest;
    fs::path target;
    if (into && !small) {
      target = (slot->folder.empty() ? *into : *into / slot->folder) / slot->file;
      // O_EXCL makes an existing file an error, also where two names differ only in case on a file
      // system that ignores it. No folder is created here, so `into` must already hold "media" and
      // "bibles".
      dest.fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
      if (dest.fd < 0) throw files::IoError(io_text("Could not write", target, std::error_code(errno, std::generic_category())));
    }
    Hasher h;
    std::string text;
    std::int64_t got = 0;
    for (;;) {
      const la_ssize_t n = archive_read_data(a.get(), buf.data(), buf.size());
      if (n < 0) throw refuse(name + " is damaged (" + (archive_error_string(a.get()) ?: "unreadable") + ").");
      if (n == 0) break;
      got += n;
      // Checked before hashing and writing, so no more than the announced size reaches the disk.
      if (got > size) throw refuse(name + " is longer than it says.");
      h.add(buf.data(), static_cast<std::size_t>(n));
      if (small) text.append(buf.data(), static_cast<std::size_t>(n));
      // A write may take fewer bytes than asked, so the rest is offered again. Without a
      // destination the loop is skipped and the data is only hashed.
      for (la_ssize_t off = 0; dest.fd >= 0 && off < n;) {
        const ssize_t w = ::write(dest.fd, buf.data() + off, static_cast<std::size_t>(n - off));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) throw files::IoError(io_text("Could not write", target, std::error_code(errno, std::generic_category())));
        off += w;
      }
      // The filter number -1 counts bytes taken from the archive file itself, which is what
      // `total` measures.
      if (progress) progress("archive", archive_filter_bytes(a.get(), -1), total);
    }
    if (got != size) throw refuse(name + " is shorter than it says.");
    // Puts the contents on disk before the caller can commit them, and brings up write errors the
    // system had put off.
    if (dest.fd >= 0 && ::fsync(dest.fd) != 0)
      throw files::IoError(io_text("Could not write", target, std::error_code(errno, std::generic_category())));
    if (slot->kind == Kind::manifest) {
      try {
        out.manifest = parse_outside_json(text);
      } catch (const std::exception&) {
        throw refuse("its manifest is not readable.");
      }
      // Looking up a value in JSON that is not an object would throw a JSON error instead of this
      // refusal.
      if (!out.manifest.is_object()) throw refuse("its manifest is not readable.");
    } else {
      if (slot->kind == Kind::settings) out.settings = text;
      out.files[name] = {size, h.hex()};
    }
  }
  // The manifest names exactly the files that came, with their sizes and checksums.
  if (out.manifest.is_null()) throw refuse("it has no manifest.");
  if (out.manifest.value("format", "") != kFormat) throw refuse("it is not a library file of this program.");
  const json listed = out.manifest.value("files", json::array());
  if (!listed.is_array() || listed.size() != out.files.size()) throw refuse("its manifest does not list the files it holds.");
  for (const auto& f : listed) {
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string()) throw refuse("its manifest is not readable.");
    const auto it = out.files.find(f["name"].get<std::string>());
    if (it == out.files.end()) throw refuse(f["name"].get<std::string>() + " is listed but not in it.");
    // A missing size reads as -1, which no accepted entry has, so leaving a field out counts as a
    // mismatch.
    if (f.value("bytes", std::int64_t{-1}) != it->second.first || f.value("sha256", "") != it->second.second)
      throw refuse(it->first + " does not match its checksum; the file is damaged.");
  }
  // The song library is the one file besides the manifest that must be there; events, settings,
  // media and Bibles may be missing.
  if (!out.files.count("songs.db")) throw refuse("it holds no song library.");
  return out;
}

// The counts are what the manifest claims, while "bytes" adds up the sizes of the files without
// the manifest and so is not the size of the archive. "pageSettings" only says whether there are
// any.
ordered_json summary_of(const Read& r) {
  const json c = r.manifest.value("counts", json::object());
  std::int64_t bytes = 0;
  for (const auto& [name, f] : r.files) bytes += f.first;
  return ordered_json{{"program", r.manifest.value("program", "")},
                      {"created", r.manifest.value("created", "")},
                      {"counts",
                       {{"songs", c.value("songs", std::int64_t{0})},
                        {"events", c.value("events", std::int64_t{0})},
                        {"media", c.value("media", std::int64_t{0})},
                        {"bibles", c.value("bibles", std::int64_t{0})}}},
                      {"bytes", bytes},
                      {"pageSettings", r.files.count("settings.json") > 0}};
}

}  // namespace

// The databases are copied by `snapshot`, then everything is written to a ".part" file that takes
// the final name only when it is closed and synced. Until then a file already at `path` stays as
// it was.
ordered_json export_library(const Library& lib, const Snapshot& snapshot, const fs::path& path, const json& page_settings,
                            const Progress& progress) {
  if (!page_settings.is_object()) throw core::CommandError("The page settings to export must be an object.");
  const std::string settings_text = page_settings.dump();
  // The same cap that slot_of sets for settings.json, so an export cannot produce settings its own
  // import would refuse.
  if (static_cast<std::int64_t>(settings_text.size()) > kMaxSmallFileBytes)
    throw core::CommandError("The page settings to export are larger than a library file may hold.");
  if (!path.is_absolute()) throw core::CommandError("The library file must be given as a full path.");
  std::error_code ec;
  if (!fs::is_directory(path.parent_path(), ec)) throw core::CommandError("The folder " + path.parent_path().string() + " is not there.");

  const fs::path scratch = lib.data / kExportScratch;
  // Beside the target, so that the rename stays within one file system and replaces the old file
  // in one step.
  const fs::path part = path.string() + ".part";
  // Clears what an interrupted export left, so old copies do not mix with the new snapshot.
  fs::remove_all(scratch, ec);
  fs::create_directories(scratch, ec);
  if (ec) throw files::IoError(io_text("Could not prepare the export in", scratch, ec));
  try {
    // Noted first, so a start after a kill removes the part file too.
    files::write_atomic(scratch / "part-path", part.string());
    if (progress) progress("databases", 0, 2);
    snapshot(scratch / "songs.db", scratch / "events.db");
    Counts counts;
    {
      // Counted in the copies and not the live databases, so the numbers fit what is archived. The
      // block closes both connections before the files are read.
      sql::Db songs((scratch / "songs.db").string(), {.read_only = true, .create = false});
      sql::Db events((scratch / "events.db").string(), {.read_only = true, .create = false});
      counts = count_databases(songs, &events);
    }
    // Listed once, so the progress total and the files added come from the same list.
    const auto media = library_files(lib.media, false), bibles = library_files(lib.bibles, true);
    counts.bibles = static_cast<std::int64_t>(bibles.size());

    Writer w;
    w.shown = path;
    // Keeps to plain ustar headers and adds pax records only where an entry needs them, as for a
    // very large size.
    archive_write_set_format_pax_restricted(w.a.get());
    if (archive_write_open_filename(w.a.get(), part.c_str()) != ARCHIVE_OK) w.fail();
    // The 2 are the databases; settings and manifest do not count as steps. Three media files and
    // two Bibles make 7.
    const std::int64_t steps = static_cast<std::int64_t>(2 + media.size() + bibles.size());
    std::int64_t done = 0;
    const auto step = [&] {
      if (progress) progress("archive", ++done, steps);
    };
    w.add(scratch / "songs.db", "songs.db");
    step();
    w.add(scratch / "events.db", "events.db");
    step();
    for (const auto& f : media) w.add(f, "media/" + f.filename().string()), step();
    for (const auto& f : bibles) w.add(f, "bibles/" + f.filename().string()), step();
    w.add_text(settings_text, "settings.json");
    {
      Hasher h;
      h.add(settings_text.data(), settings_text.size());
      // Listed by hand because add_text records nothing, and before the manifest below copies the
      // list.
      w.files.push_back({{"name", "settings.json"}, {"bytes", settings_text.size()}, {"sha256", h.hex()}});
    }
    const json manifest = {{"format", kFormat},
                           {"formatVersion", 1},
                           {"program", core::kVersion},
                           {"created", utc_now()},
                           {"songsVersion", lyrics::kSongsVersion},
                           {"eventsVersion", events::kEventsVersion},
                           {"counts", {{"songs", counts.songs}, {"events", counts.events}, {"media", counts.media}, {"bibles", counts.bibles}}},
                           {"files", w.files}};
    w.add_text(manifest.dump(), "manifest.json");
    // Closing writes the end of the archive and flushes buffered data, so a full disk may only
    // show here.
    if (archive_write_close(w.a.get()) != ARCHIVE_OK) w.fail();
    // Must come before the rename; otherwise a power cut could leave the final name on a file
    // whose data never reached the disk.
    sync_file(part);
    fs::rename(part, path, ec);
    if (ec) throw files::IoError(io_text("Could not write the library file", path, ec));
    // Only after the rename, since the scratch folder holds the note that leads to the part file.
    fs::remove_all(scratch, ec);
    // Uses the error code form because the export is already done; a throw here would report it as
    // failed.
    std::int64_t bytes = static_cast<std::int64_t>(fs::file_size(path, ec));
    return ordered_json{{"path", path.string()},
                        {"bytes", bytes},
                        {"counts", {{"songs", counts.songs}, {"events", counts.events}, {"media", counts.media}, {"bibles", counts.bibles}}}};
  } catch (...) {
    // Only the part file and the scratch folder go; `path` is not touched. The writer is already
    // destroyed by now, so its output is closed.
    fs::remove(part, ec);
    fs::remove_all(scratch, ec);
    throw;
  }
}

// Reads the whole archive and verifies each checksum but writes nothing, so it takes as long as a
// full read.
ordered_json inspect_library(const fs::path& path, const Progress& progress) {
  return summary_of(read_archive(path, std::nullopt, progress));
}

// Reads the archive twice: once to verify it and learn the space needed, once to unpack it into a
// staging folder. The databases are checked there, and only commit_staging at the end touches the
// library.
ordered_json stage_import(const Library& lib, const fs::path& path, const BeforeCommit& before_commit,
                          const Progress& progress) {
  // Held until the function returns, so no other holder of this mutex can change the folder
  // between the checks and the commit.
  std::lock_guard lock(folder_mutex());
  // Checked through once without writing anything, then the room it needs.
  const Read first = read_archive(path, std::nullopt, progress);
  std::int64_t need = 0;
  for (const auto& [name, f] : first.files) need += f.first;
  struct statvfs vfs{};
  // If the free space cannot be asked for, the check is skipped and a full disk shows as a write
  // error while unpacking.
  if (::statvfs(lib.data.c_str(), &vfs) == 0) {
    const auto room = static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
    // Asks for 64 MiB beyond the files themselves. The message names only the files' size, rounded
    // down to whole megabytes.
    if (room < need + (64 << 20))
      throw core::CommandError("There is not enough room in " + lib.data.string() + " to import " + path.filename().string() +
                               " (it needs " + std::to_string(need >> 20) + " MB).");
  }
  // From here on a staging folder exists, so each later failure must pass through the handler
  // below, which removes it.
  const fs::path staging = begin_staging(lib);
  try {
    const Read second = read_archive(path, staging, progress);
    // The file may have changed between the two readings.
    if (second.files != first.files) throw core::CommandError("The library file " + path.filename().string() + " changed while it was read.");
    const std::string shown = "The library file " + path.filename().string();
    check_database(staging / "songs.db", shown + " (its song library)", true);
    // An archive may come without events. An empty marker file then records this in the staging
    // folder.
    if (second.files.count("events.db"))
      check_database(staging / "events.db", shown + " (its events)", false);
    else
      files::write_atomic(staging / "events.db.absent", "");
    // Settings that cannot be read, or are not an object, become an empty object and do not stop
    // the import.
    ordered_json page = ordered_json::object();
    try {
      page = ordered_json::parse(json(parse_outside_json(second.settings)).dump());
    } catch (const std::exception&) {
    }
    if (!page.is_object()) page = ordered_json::object();
    // The last step before the commit: if it throws, the staging folder is removed and the commit
    // never starts.
    if (before_commit) before_commit();
    // "time" is when the archive was created, as its manifest says, not when it is imported.
    commit_staging(lib, {{"what", "archive"}, {"file", path.filename().string()}, {"time", second.manifest.value("created", "")},
                         {"counts", second.manifest.value("counts", json::object())}});
    ordered_json out = summary_of(second);
    // Replaces the yes or no from summary_of with the settings themselves; they are handed to the
    // caller and not stored here.
    out["pageSettings"] = page;
    return out;
  } catch (...) {
    std::error_code ec;
    // The error code keeps a failed clean-up from replacing the exception that is being passed on.
    fs::remove_all(staging, ec);
    throw;
  }
}

}  // namespace backup
