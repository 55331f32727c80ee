/*
 * Turns media rows into records and records into JSON. read_record selects kRecordColumns and
 * passes the stepped statement to row_to_record, which reads by column position, so the column
 * list and those indexes must change together.
 */
#include "media/record.h"

namespace media {

void to_json(ordered_json& j, const MediaRecord& m) {
  j = ordered_json::object();
  j["id"] = m.id;
  j["kind"] = m.kind;
  j["name"] = m.name;
  j["bytes"] = m.bytes;
  j["path"] = m.path;
  j["thumb"] = m.thumb ? ordered_json(*m.thumb) : ordered_json(nullptr);
  j["last_used"] = m.last_used ? ordered_json(*m.last_used) : ordered_json(nullptr);
}

MediaRecord row_to_record(const sql::Stmt& row, const std::filesystem::path& media_dir) {
  MediaRecord m;
  m.id = row.int64(0);
  m.kind = row.text(1);
  m.name = row.text(2);
  m.bytes = row.int64(3);
  // With no file name the path stays an empty string, while a missing thumbnail leaves the
  // optional unset, which to_json writes as null.
  if (const auto file = row.opt_text(4)) m.path = (media_dir / *file).string();
  if (const auto thumb = row.opt_text(5)) m.thumb = (media_dir / *thumb).string();
  m.last_used = row.opt_text(6);
  return m;
}

std::optional<MediaRecord> read_record(sql::Db& events, const std::filesystem::path& media_dir, std::int64_t id) {
  auto st = events.prepare(std::string("SELECT ") + kRecordColumns + " FROM media WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return row_to_record(st, media_dir);
}

std::string library_file_name(std::int64_t id, std::string_view ext) {
  return std::to_string(id) + "." + std::string(ext);
}

std::string thumb_file_name(std::int64_t id) { return std::to_string(id) + "-thumb.jpg"; }

}  // namespace media
