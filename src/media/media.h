#pragma once
// The media library's commands. Unless a function says otherwise the caller holds the
// events connection's lock for the whole call (the media table lives in events.db).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/locked.h"
#include "media/record.h"
#include "util/json.h"
#include "util/sqlite.h"

namespace media {

namespace fs = std::filesystem;

// Most recently used first, then never-used ones; ties and never-used newest id first.
std::vector<MediaRecord> list_media(sql::Db& events, const fs::path& media_dir);

// One entry of import_media_paths: the record, or the reason the path was refused.
struct ImportResult {
  std::optional<MediaRecord> item;
  std::optional<std::string> error;
};
void to_json(ordered_json& j, const ImportResult& r);

// Imports each path in turn. Takes the events lock itself, and only for each file's
// database steps: the copies run without it (see media/import.h). One path's failure only
// fills its own entry.
std::vector<ImportResult> import_media_paths(core::Locked<sql::Db>& events, const fs::path& media_dir,
                                             const std::vector<std::string>& paths);

// Largest thumbnail accepted, in bytes.
inline constexpr std::size_t kMaxThumbBytes = 614'400;

// Stores a JPEG thumbnail for a media id. `body` is the raw request body (nothing when the
// request did not carry raw bytes), `x_id` the request's x-id header. The id need not
// exist in the table.
void save_media_thumb(sql::Db& events, const fs::path& media_dir, const std::optional<std::string>& body,
                      const std::optional<std::string>& x_id);

// Reads an x-id header value: printable ASCII (tab allowed) holding a signed decimal
// 64-bit number with an optional sign. Nothing when it is not one.
std::optional<std::int64_t> parse_x_id(std::string_view value);

void rename_media(sql::Db& events, std::int64_t id, const std::string& name);

struct MediaUsage {
  std::int64_t events = 0;  // events and templates whose background shows the file
  std::int64_t items = 0;   // run-sheet items whose background shows it or that show it
};
void to_json(ordered_json& j, const MediaUsage& u);
MediaUsage media_usage(sql::Db& events, std::int64_t id);

// In one transaction resets the backgrounds that used the file to 'inherit' and deletes
// the row, then deletes the files (a file that cannot be removed is logged and left for
// the next start). A missing id is no error.
void delete_media(sql::Db& events, const fs::path& media_dir, std::int64_t id);

// Start-up: removes the temporary files of media and theme-picture imports and of
// thumbnail writes that never finished (no other process may be writing the folder).
void remove_unfinished_writes(const fs::path& media_dir) noexcept;

// Start-up, after a crash: drops the rows whose library copy is gone (as delete_media
// does; items that showed them resolve as missing) and forgets thumbnails that are gone;
// and removes numbered library files and thumbnails that no row names. Other files are
// left alone.
void reconcile_media(sql::Db& events, const fs::path& media_dir);

// Marks the record as used now, so pickers list it first. A missing id is no error.
void touch_media(sql::Db& events, std::int64_t id);

}  // namespace media
