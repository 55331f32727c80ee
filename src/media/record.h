#pragma once
// The media library's record: one imported picture, video or audio file. The files live
// in the media folder ("<id>.<ext>" and "<id>-thumb.jpg"); the row keeps bare file names
// so the folder can move with the data folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "util/json.h"
#include "util/sqlite.h"

namespace media {

struct MediaRecord {
  std::int64_t id = 0;
  std::string kind;   // "image", "video" or "audio"
  std::string name;
  std::int64_t bytes = 0;
  std::string path;   // absolute path of the library copy; empty while an import is unfinished
  std::optional<std::string> thumb;      // absolute path of the thumbnail
  std::optional<std::string> last_used;  // "YYYY-MM-DD HH:MM:SS.SSS" (UTC)
};

// Keys in the order the console relies on: id, kind, name, bytes, path, thumb, last_used.
void to_json(ordered_json& j, const MediaRecord& m);

// The columns read_record/list read, in this order; row_to_record turns such a row into
// a record with absolute paths.
inline constexpr const char* kRecordColumns = "id, kind, name, bytes, file, thumb, last_used";
MediaRecord row_to_record(const sql::Stmt& row, const std::filesystem::path& media_dir);

// The record with this id, or nothing.
std::optional<MediaRecord> read_record(sql::Db& events, const std::filesystem::path& media_dir, std::int64_t id);

// Names of the files that belong to a record inside the media folder.
std::string library_file_name(std::int64_t id, std::string_view ext);  // "12.mp4"
std::string thumb_file_name(std::int64_t id);                          // "12-thumb.jpg"

}  // namespace media
