// A restore (from a backup or from a library archive) is built in data/restore.part, renamed
// to data/restore.ready once whole, and put in place by the next start before anything is
// opened. Every step of putting it in place is a rename that the start after a kill can
// tell is done or not yet done, so the library is the old one or the new one, never a mix.
#include <algorithm>

#include "backup/backup.h"
#include "backup/common.h"
#include "core/errors.h"
#include "util/files.h"

namespace backup {
namespace {

// Renamed first, then removed: a removal killed half-way leaves a name that nothing reads.
void drop_folder(const fs::path& dir, const fs::path& doomed) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) return;
  fs::remove_all(doomed, ec);
  fs::rename(dir, doomed, ec);
  if (ec) throw files::IoError(io_text("Could not remove", dir, ec));
  fs::remove_all(doomed, ec);
}

void remove_side_files(const fs::path& db) {
  std::error_code ec;
  for (const char* side : {"-journal", "-wal", "-shm"}) fs::remove(db.string() + side, ec);
}

}  // namespace

fs::path begin_staging(const Library& lib) {
  const fs::path staging = lib.data / kStaging;
  std::error_code ec;
  fs::remove_all(staging, ec);
  fs::create_directories(staging / "media", ec);
  if (!ec) fs::create_directories(staging / "bibles", ec);
  if (ec) throw files::IoError(io_text("Could not prepare the restore in", staging, ec));
  return staging;
}

void commit_staging(const Library& lib, const json& note) {
  const fs::path staging = lib.data / kStaging;
  files::write_atomic(staging / kRestoreNote, note.dump());
  // One staged restore at a time: the newer choice wins.
  drop_folder(lib.data / kReady, lib.data / kDropped);
  std::error_code ec;
  fs::rename(staging, lib.data / kReady, ec);
  if (ec) throw files::IoError(io_text("Could not prepare the restore in", staging, ec));
}

void stage_restore(const Library& lib, const fs::path& folder, const std::string& id, const BeforeCommit& before_commit,
                   const Progress& progress) {
  std::lock_guard lock(folder_mutex());
  const fs::path dir = folder / id;
  const auto m = is_backup_id(id) ? read_manifest(dir) : std::nullopt;
  if (!m) throw core::CommandError("There is no backup " + id + " in " + folder.string() + ".");
  const std::string shown = "The backup of " + m->value("time", id);
  if (progress) progress("check", 0, 2);
  check_database(dir / "songs.db", shown + " (its song library)", true);
  const bool has_events = fs::exists(dir / "events.db");
  if (has_events) check_database(dir / "events.db", shown + " (its events)", false);
  if (progress) progress("check", 2, 2);
  // Every pool file it names is there, at its size, before anything is staged.
  const fs::path pool = folder / "pool";
  for (const char* kind : {"media", "bibles"}) {
    for (const auto& f : m->value(kind, json::array())) {
      const std::string name = f.value("name", ""), hash = f.value("hash", "");
      std::error_code ec;
      const bool whole = !name.empty() && name.find('/') == std::string::npos && name != "." && name != ".." &&
                         hash.size() == 64 && fs::is_regular_file(pool / hash, ec) &&
                         static_cast<std::int64_t>(fs::file_size(pool / hash, ec)) == f.value("bytes", std::int64_t{-1});
      if (!whole) throw core::CommandError(shown + " is missing the file " + name + " of its " + kind + "; it cannot be restored.");
    }
  }

  const fs::path staging = begin_staging(lib);
  try {
    copy_synced(dir / "songs.db", staging / "songs.db");
    if (has_events)
      copy_synced(dir / "events.db", staging / "events.db");
    else
      files::write_atomic(staging / "events.db.absent", "");
    for (const char* kind : {"media", "bibles"}) {
      const json rows = m->value(kind, json::array());
      std::int64_t done = 0;
      for (const auto& f : rows) {
        link_or_copy(pool / f["hash"].get<std::string>(), staging / kind / f["name"].get<std::string>());
        if (progress) progress(kind, ++done, static_cast<std::int64_t>(rows.size()));
      }
    }
    if (before_commit) before_commit();
    commit_staging(lib, {{"what", "backup"}, {"id", id}, {"time", m->value("time", "")}, {"counts", m->value("counts", json::object())}});
  } catch (...) {
    std::error_code ec;
    fs::remove_all(staging, ec);
    throw;
  }
}

std::optional<ordered_json> pending_restore(const Library& lib) {
  try {
    const json note = json::parse(files::read_all(lib.data / kReady / kRestoreNote));
    return ordered_json::parse(note.dump());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void cancel_restore(const Library& lib) {
  std::lock_guard lock(folder_mutex());
  if (!pending_restore(lib)) throw core::CommandError("No restore is waiting for the next start.");
  drop_folder(lib.data / kReady, lib.data / kDropped);
}

void finish_pending_restore(const Library& lib) {
  const fs::path ready = lib.data / kReady, aside = lib.data / kAside;
  std::error_code ec;
  fs::remove_all(lib.data / kStaging, ec);  // never finished: the library stays as it is
  fs::remove_all(lib.data / kDropped, ec);
  if (fs::exists(lib.data / kExportScratch, ec)) {
    // An export that never finished: its part file beside the chosen name, and the scratch copies.
    try {
      const fs::path part = files::read_all(lib.data / kExportScratch / "part-path");
      if (part.extension() == ".part") fs::remove(part, ec);
    } catch (const std::exception&) {
    }
    fs::remove_all(lib.data / kExportScratch, ec);
  }
  if (fs::exists(ready / kRestoreNote, ec)) {
    fs::create_directories(aside, ec);
    if (ec) throw files::IoError(io_text("Could not finish the restore in", lib.data, ec));
    for (const char* name : kParts) {
      const fs::path live = lib.data / name, staged = ready / name, absent = ready / (std::string(name) + ".absent");
      const bool database = std::string_view(name).ends_with(".db");
      const bool replace = fs::exists(staged, ec), remove = fs::exists(absent, ec);
      if (!replace && !remove) continue;  // done by an earlier start
      // A journal beside the old file belongs to it, never to the one coming in.
      if (database) remove_side_files(live);
      if (fs::exists(live, ec)) {
        fs::remove_all(aside / name, ec);
        fs::rename(live, aside / name, ec);
        if (ec) throw files::IoError(io_text("Could not finish the restore of", live, ec));
      }
      if (replace) {
        fs::rename(staged, live, ec);
      } else {
        fs::remove(absent, ec);
      }
      if (ec) throw files::IoError(io_text("Could not finish the restore of", live, ec));
    }
    fs::remove(ready / kRestoreNote, ec);
  }
  // Whatever is left of a finished one (the note goes last of what counts).
  fs::remove_all(ready, ec);
  fs::remove_all(aside, ec);
}

}  // namespace backup
