#pragma once
// Importing one file into the media library.
//
// An import has two phases so that a large video never holds up the events connection:
//
//   1. stage_import(media_dir, source) — NO database lock. Checks the file, tells its kind
//      from its first 16 bytes, checks the size limit and streams a copy into
//      "<media>/.import-<pid>-<n>.tmp". Safe to run on several threads at once.
//   2. commit_import(events, media_dir, std::move(staged)) — the caller HOLDS the events
//      connection's lock for the whole call. Inserts the row, renames the copy to
//      "<id>.<ext>", stores that file name and answers the record read back.
//
// import_file() does both, taking the lock (Locked::lock) only around phase 2.
//
// Clean-up: a StagedImport owns its temporary file and deletes it when destroyed
// uncommitted, so every failure before the rename leaves nothing behind. Phase 2 runs its
// row changes inside a savepoint; a failure after the rename deletes the library copy
// again and rolls the row back, so a failed import never leaves a row without a file nor
// a file without a row. A crash of the process can leave ".import-" files and, in the
// instant between rename and commit, a "<id>.<ext>" that no row names; start-up deletes
// both (ids are never handed out twice, so no later import would take that name).
//
// Errors (both phases) are thrown with the message the operator sees:
//   core::CommandError  — `"x" is not a file.`, `"x" is empty.`, `"x" is not a supported …`,
//                        `"x" is larger than 50 MB.`
//   files::IoError     — `Could not read "x".`, `Could not copy "x": …`, `Could not save "x": …`,
//                        the system's text when the media folder cannot be made
//   sql::SqliteError   — the database's own text
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/locked.h"
#include "media/record.h"
#include "util/sqlite.h"

namespace media {

namespace fs = std::filesystem;

struct Detected {
  std::string_view kind;  // "image", "video", "audio"
  std::string_view ext;   // "png", "mp4", …
  bool operator==(const Detected&) const = default;
};

// Tells the kind from the leading bytes of a file (only the first 16 are looked at);
// nothing when no known format matches.
std::optional<Detected> detect_kind(std::string_view head);

// Largest accepted size per kind (a file of exactly this size is accepted) and the text
// messages use for it.
std::uint64_t size_limit(std::string_view kind);
std::string_view size_limit_text(std::string_view kind);

// The name a path is called by in messages: its last component, or "file".
std::string display_name(const fs::path& source);

// A checked file copied into a temporary file in the media folder, waiting for its row.
// Move-only; deletes the temporary file when destroyed uncommitted.
class StagedImport {
 public:
  StagedImport(StagedImport&& other) noexcept;
  StagedImport& operator=(StagedImport&& other) noexcept;
  StagedImport(const StagedImport&) = delete;
  StagedImport& operator=(const StagedImport&) = delete;
  ~StagedImport();

  std::string_view kind() const { return m_kind; }
  std::string_view ext() const { return m_ext; }
  const std::string& name() const { return m_name; }            // library name (cleaned)
  const std::string& display_name() const { return m_display; } // name used in messages
  std::int64_t bytes() const { return m_bytes; }
  const fs::path& temp_path() const { return m_temp; }

 private:
  friend StagedImport stage_import(const fs::path&, const fs::path&);
  friend MediaRecord commit_import(sql::Db&, const fs::path&, StagedImport&&, const std::optional<std::string>&);
  StagedImport() = default;
  void discard() noexcept;
  std::string m_kind, m_ext, m_name, m_display;
  std::int64_t m_bytes = 0;
  fs::path m_temp;  // empty once committed or discarded
};

// Phase 1 (no lock). `source` must be an absolute path.
StagedImport stage_import(const fs::path& media_dir, const fs::path& source);

// Phase 2 (events lock held by the caller). `name`, when given, replaces the library name
// taken from the file name (it is cleaned the same way: trimmed, NFC, "Media" if empty).
MediaRecord commit_import(sql::Db& events, const fs::path& media_dir, StagedImport&& staged,
                          const std::optional<std::string>& name = std::nullopt);

// Both phases; locks `events` only for phase 2. A poisoned lock is thrown as PoisonedLock
// (the temporary file is still removed).
MediaRecord import_file(core::Locked<sql::Db>& events, const fs::path& media_dir, const fs::path& source,
                        const std::optional<std::string>& name = std::nullopt);

// The library name for a file name without its extension: trimmed, NFC, "Media" if empty.
std::string clean_library_name(std::string_view raw);

// Name of the n-th temporary import file of this process: ".import-<pid>-<n>.tmp".
std::string temp_import_name(std::uint64_t n);

}  // namespace media
