#include "media/media.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <system_error>

#include "core/errors.h"
#include "core/log.h"
#include "media/import.h"
#include "util/files.h"
#include "util/unicode.h"

namespace media {
namespace {

using core::CommandError;

// A name from the database is only trusted as a bare file name inside the media folder.
bool is_plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Removes a file in the media folder; a file that is not there is no error.
void remove_in_folder(const fs::path& media_dir, const std::string& name) {
  if (!is_plain_file_name(name)) return;
  const fs::path p = media_dir / name;
  if (std::remove(p.c_str()) != 0 && errno != ENOENT) throw files::IoError(files::os_message(errno));
}

}  // namespace

void to_json(ordered_json& j, const ImportResult& r) {
  j = ordered_json::object();
  j["item"] = r.item ? ordered_json(*r.item) : ordered_json(nullptr);
  j["error"] = r.error ? ordered_json(*r.error) : ordered_json(nullptr);
}

void to_json(ordered_json& j, const MediaUsage& u) {
  j = ordered_json::object();
  j["events"] = u.events;
  j["items"] = u.items;
}

std::vector<MediaRecord> list_media(sql::Db& events, const fs::path& media_dir) {
  auto st = events.prepare(std::string("SELECT ") + kRecordColumns +
                           " FROM media ORDER BY last_used IS NULL, last_used DESC, id DESC");
  std::vector<MediaRecord> out;
  while (st.step()) out.push_back(row_to_record(st, media_dir));
  return out;
}

std::vector<ImportResult> import_media_paths(core::Locked<sql::Db>& events, const fs::path& media_dir,
                                             const std::vector<std::string>& paths) {
  std::vector<ImportResult> out;
  out.reserve(paths.size());
  for (const auto& path : paths) {
    ImportResult r;
    try {
      r.item = import_file(events, media_dir, fs::path(path));
    } catch (const core::CommandError& e) {
      r.error = e.what();
    } catch (const core::PoisonedLock& e) {
      r.error = e.what();  // the lock logged it already
    } catch (const std::exception& e) {
      // File and database failures of one entry do not fail the command, but they are
      // the kind of trouble the log is for.
      applog::write(applog::kError, e.what());
      r.error = e.what();
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::optional<std::int64_t> parse_x_id(std::string_view value) {
  for (const char c : value)
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return std::nullopt;
  std::size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  if (i == value.size()) return std::nullopt;
  // Accumulate negatively so INT64_MIN reads too.
  std::int64_t n = 0;
  for (; i < value.size(); ++i) {
    const char c = value[i];
    if (c < '0' || c > '9') return std::nullopt;
    const int d = c - '0';
    if (n < (INT64_MIN + d) / 10) return std::nullopt;
    n = n * 10 - d;
  }
  if (!negative) {
    if (n == INT64_MIN) return std::nullopt;
    n = -n;
  }
  return n;
}

void save_media_thumb(sql::Db& events, const fs::path& media_dir, const std::optional<std::string>& body,
                      const std::optional<std::string>& x_id) {
  if (!body) throw CommandError("No thumbnail data was received.");
  const auto id = x_id ? parse_x_id(*x_id) : std::nullopt;
  if (!id) throw CommandError("Missing id");
  const std::string& data = *body;
  if (data.size() < 3 || data.size() > kMaxThumbBytes || static_cast<unsigned char>(data[0]) != 0xFF ||
      static_cast<unsigned char>(data[1]) != 0xD8 || static_cast<unsigned char>(data[2]) != 0xFF)
    throw CommandError("Invalid thumbnail.");
  std::error_code ec;
  fs::create_directories(media_dir, ec);
  if (ec) throw files::IoError(files::os_message(ec));
  const std::string name = thumb_file_name(*id);
  files::write_atomic(media_dir / name, data);
  events.run("UPDATE media SET thumb = ?1 WHERE id = ?2", name, *id);
}

void rename_media(sql::Db& events, std::int64_t id, const std::string& name) {
  const std::string clean = unicode::nfc(unicode::trim(name));
  if (clean.empty()) throw CommandError("Give it a name.");
  if (events.run("UPDATE media SET name = ?1 WHERE id = ?2", clean, id) == 0) throw CommandError("Not found");
}

MediaUsage media_usage(sql::Db& events, std::int64_t id) {
  MediaUsage u;
  u.events = events.scalar_int("SELECT count(*) FROM events WHERE bg_media = ?1", id);
  u.items = events.scalar_int("SELECT count(*) FROM event_items WHERE bg_media = ?1 OR media_id = ?1", id);
  return u;
}

namespace {

// The row and every background that showed it, in one transaction. Items that show the
// file keep its id and resolve as missing.
void drop_record(sql::Db& events, std::int64_t id) {
  sql::Transaction tx(events);
  events.run("UPDATE events SET bg_mode = 'inherit', bg_media = NULL WHERE bg_media = ?1", id);
  events.run("UPDATE event_items SET bg_mode = 'inherit', bg_media = NULL WHERE bg_media = ?1", id);
  events.run("DELETE FROM media WHERE id = ?1", id);
  tx.commit();
}

// Names the program itself writes into the media folder: "<id>.<ext>", "<id>-thumb.jpg".
bool is_library_file_name(const std::string& name) {
  std::size_t i = 0;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  if (i == 0 || i == name.size()) return false;
  const std::string_view rest = std::string_view(name).substr(i);
  if (rest == "-thumb.jpg") return true;
  if (rest.size() < 2 || rest[0] != '.') return false;
  for (const char c : rest.substr(1))
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Temporary files of writes that never finished: media and theme-picture imports, and the
// temporary copy an atomic write renames into place (".tmp-<pid>" after the final name).
bool is_temporary_name(const std::string& name) {
  if (name.rfind(".import-", 0) == 0 || name.rfind(".cwtheme-", 0) == 0) return true;
  const std::size_t tmp = name.rfind(".tmp-");
  if (tmp == std::string::npos || tmp == 0 || tmp + 5 == name.size()) return false;
  for (std::size_t i = tmp + 5; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

}  // namespace

void delete_media(sql::Db& events, const fs::path& media_dir, std::int64_t id) {
  std::optional<std::string> file, thumb;
  bool exists = false;
  {
    auto st = events.prepare("SELECT file, thumb FROM media WHERE id = ?1");
    st.bind(1, id);
    if (st.step()) {
      exists = true;
      file = st.opt_text(0);
      thumb = st.opt_text(1);
    }
  }
  // The row goes first: a crash after the commit leaves only files without a row, which
  // start-up removes; the other order would leave a row whose file is gone.
  drop_record(events, id);
  if (!exists) return;
  try {
    if (file) remove_in_folder(media_dir, *file);
    if (thumb) remove_in_folder(media_dir, *thumb);
    // A thumbnail written for this id whose row update never happened.
    remove_in_folder(media_dir, thumb_file_name(id));
  } catch (const files::IoError& e) {
    // The record is gone already; the next start removes what is left of its files.
    applog::write(applog::kError, e.what());
  }
}

void remove_unfinished_writes(const fs::path& media_dir) noexcept {
  std::error_code ec;
  for (fs::directory_iterator it(media_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_temporary_name(it->path().filename().string())) continue;
    std::error_code ignored;
    if (!it->is_directory(ignored)) fs::remove(it->path(), ignored);
  }
}

void reconcile_media(sql::Db& events, const fs::path& media_dir) {
  std::map<std::string, std::int64_t> owned;  // file name -> row that names it
  std::vector<std::int64_t> gone;              // rows whose library copy is not there
  std::vector<std::int64_t> thumb_gone;        // rows whose thumbnail is not there
  {
    auto st = events.prepare("SELECT id, file, thumb FROM media");
    while (st.step()) {
      const std::int64_t id = st.int64(0);
      const auto file = st.opt_text(1);
      const auto thumb = st.opt_text(2);
      std::error_code ec;
      if (!file || !is_plain_file_name(*file) || !fs::is_regular_file(media_dir / *file, ec)) {
        gone.push_back(id);
        continue;
      }
      owned.emplace(*file, id);
      if (thumb) {
        if (is_plain_file_name(*thumb) && fs::is_regular_file(media_dir / *thumb, ec))
          owned.emplace(*thumb, id);
        else
          thumb_gone.push_back(id);
      }
    }
  }
  for (const std::int64_t id : gone) drop_record(events, id);
  for (const std::int64_t id : thumb_gone) events.run("UPDATE media SET thumb = NULL WHERE id = ?1", id);

  std::error_code ec;
  for (fs::directory_iterator it(media_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (is_library_file_name(name) && !owned.count(name)) {
      std::error_code ignored;
      if (!it->is_directory(ignored)) fs::remove(it->path(), ignored);
    }
  }
}

void touch_media(sql::Db& events, std::int64_t id) {
  events.run("UPDATE media SET last_used = strftime('%Y-%m-%d %H:%M:%f', 'now') WHERE id = ?1", id);
}

}  // namespace media
