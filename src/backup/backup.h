#pragma once
// Backups of the library: a consistent copy of songs.db and events.db (SQLite's online
// backup, taken under the connections' locks), and the media files and installed Bibles it
// needs. Media and Bible files never change once they are in place (a new revision is a new
// file renamed over the old one), so each is kept once in the backup folder's pool, named by
// its SHA-256, as a hard link where the file system allows and a copy where it does not;
// every backup names the pool entries it holds, and a second backup of an unchanged library
// costs two database copies and a manifest.
//
//   <folder>/pool/<sha256>        shared by all backups
//   <folder>/<id>/manifest.json   what the backup holds; written last, then the folder is
//   <folder>/<id>/songs.db        renamed from <id>.part, so a backup is whole or absent
//   <folder>/<id>/events.db
//
// A restore is put in place at the next start, before any connection is opened (see
// finish_pending_restore): the running program keeps its connections, locks and the Bible
// store as they are, and a restore killed at any instant leaves the old library or the
// new one.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/sqlite.h"

namespace backup {

namespace fs = std::filesystem;

// Where the live library is.
struct Library {
  fs::path data;    // songs.db, events.db, the backup settings, a pending restore
  fs::path media;
  fs::path bibles;
};
Library library_in(const fs::path& data);  // data, data/media, data/bibles

struct Counts {
  std::int64_t songs = 0, events = 0, media = 0, bibles = 0;
};

struct BackupInfo {
  std::string id;
  std::string time;    // UTC, "2027-01-02T19:09:22Z"
  std::string reason;  // one of kReasons
  Counts counts;
  std::int64_t bytes = 0;  // what it holds: both databases, media and Bibles
  int songs_version = 0, events_version = 0;
};
void to_json(ordered_json& j, const BackupInfo& b);

// Why a backup was taken; the page words them.
inline constexpr std::string_view kReasons[] = {"manual",        "daily",         "before-upgrade",
                                                "before-restore", "before-import", "before-song-import",
                                                "before-bible-import", "before-reset"};
bool is_reason(std::string_view reason);

// (stage, done, total) while a long step runs; stage is "databases", "media", "bibles",
// "archive" or "check".
using Progress = std::function<void(std::string_view stage, std::int64_t done, std::int64_t total)>;

// ---- the backup folder ------------------------------------------------------------------

// The folder the settings name (data/backup-settings.json), or data/backups.
fs::path backup_folder(const fs::path& data);
std::optional<fs::path> chosen_folder(const fs::path& data);
// Names another folder (an absolute path to a folder that is there), or the default again
// with nothing. Throws core::CommandError.
void choose_folder(const fs::path& data, const std::optional<std::string>& folder);
// The folder, made when it is the default; a chosen folder that is not there is an error
// (a USB stick left at home must not turn into backups nobody can find).
fs::path usable_folder(const fs::path& data);

// ---- taking, listing, deleting ----------------------------------------------------------

// Where each database comes from: an open connection (its lock held by the caller), or
// null to read the file in the library (start-up, before the file is opened).
struct Sources {
  sql::Db* songs = nullptr;
  sql::Db* events = nullptr;
};

// Takes a backup into folder and then applies the keeping rules. Throws core::CommandError
// or files::IoError (with the folder's name); a failed backup leaves nothing behind.
BackupInfo create_backup(const Library& lib, const fs::path& folder, const Sources& from, const std::string& reason,
                         const Progress& progress = {});
std::vector<BackupInfo> list_backups(const fs::path& folder);  // newest first
void delete_backup(const fs::path& folder, const std::string& id);
// Whether the newest backup is older than a day (or there is none).
bool daily_due(const fs::path& folder, std::int64_t now_unix);

// The keeping rules: every backup of the last 24 hours, then the newest backup of each of
// the last 7 days that have one, of the last 4 weeks and of the last 12 months, every backup
// before an upgrade for 90 days, and always the newest. Answers the ids to delete.
std::vector<std::string> backups_to_drop(const std::vector<BackupInfo>& all, std::int64_t now_unix);
// Deletes those and the pool entries no backup names any more.
void apply_keeping(const fs::path& folder, std::int64_t now_unix);

// Start-up: removes unfinished backups (<id>.part), unfinished pool entries and pool
// entries no backup names. Errors are ignored.
void clean_unfinished(const fs::path& folder) noexcept;

// ---- restore ------------------------------------------------------------------------------

// Runs once everything is checked and staged, just before the commit: where the caller
// takes the "before-restore" or "before-import" backup, so a refused restore or archive
// leaves nothing new behind. An exception from it drops the staging.
using BeforeCommit = std::function<void()>;

// Checks a backup (its databases whole, not from a newer program, every pool file there)
// and stages it as the library the next start puts in place. Throws core::CommandError.
void stage_restore(const Library& lib, const fs::path& folder, const std::string& id, const BeforeCommit& before_commit,
                   const Progress& progress = {});

// What is waiting for the next start, if anything: {"what": "backup"|"archive", "time", "counts"}.
std::optional<ordered_json> pending_restore(const Library& lib);
// Drops a staged restore (the library stays as it is).
void cancel_restore(const Library& lib);

// Start-up, before either database is opened: a staged restore is put in place (each of
// songs.db, events.db, media and bibles swapped by renames that a later start completes
// when one was killed part-way), an unfinished staging is removed.
void finish_pending_restore(const Library& lib);

// Counts of a library as it is now (both connections held by the caller).
Counts count_library(sql::Db& songs, sql::Db& events, const fs::path& bibles);

// ---- moving house: the library in one file --------------------------------------------------

// Writes the library into one archive at `path` (through <path>.part and a rename): both
// databases (consistent copies), media, Bibles, the page's own settings, and a manifest
// with the program version, counts and each file's SHA-256. `snapshot` copies both
// databases (copy_database) into the two files it is given, under the connections' locks,
// which are not needed for the rest.
using Snapshot = std::function<void(const fs::path& songs_to, const fs::path& events_to)>;
ordered_json export_library(const Library& lib, const Snapshot& snapshot, const fs::path& path, const json& page_settings,
                            const Progress& progress = {});

// Reads an archive through without writing anything: every entry's name, type, size and
// checksum against its manifest. Answers what it holds and what it would replace.
ordered_json inspect_library(const fs::path& path, const Progress& progress = {});
// Checks the archive as inspect_library does, then stages it (databases checked once they
// are out) for the next start. Answers what it holds and the page settings it carries.
// Throws core::CommandError.
ordered_json stage_import(const Library& lib, const fs::path& path, const BeforeCommit& before_commit,
                          const Progress& progress = {});

// Caps for an archive from outside.
inline constexpr std::int64_t kMaxDatabaseBytes = 4LL << 30;
inline constexpr std::int64_t kMaxMediaFileBytes = 16LL << 30;
inline constexpr std::int64_t kMaxSmallFileBytes = 4 << 20;  // manifest, page settings
inline constexpr std::int64_t kMaxArchiveBytes = 512LL << 30;
inline constexpr std::size_t kMaxArchiveEntries = 200000;

// ---- shared helpers (also used by the archive code) --------------------------------------

std::string sha256_file(const fs::path& path);
// Copies an open database's contents into a new file with SQLite's online backup.
void copy_database(sql::Db& from, const fs::path& to);
// A database from a backup or an archive: whole, of a version this program reads, with
// the tables it must have. Throws core::CommandError naming `shown`.
void check_database(const fs::path& file, const std::string& shown, bool songs);
std::string utc_now();
std::int64_t unix_now();

}  // namespace backup
