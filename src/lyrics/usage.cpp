/*
 * Logs song showings in song_usage and reports them per song. Recording copies the title and
 * licence number out of songs into the usage row, so reports read song_usage alone. The export
 * chains the query, the CSV text and the file write. Days are kept and compared as text, so dates
 * given for a report or a deletion pass check_date first.
 */
#include "lyrics/usage.h"

#include <ctime>
#include <filesystem>

#include "core/errors.h"
#include "util/files.h"
#include "util/unicode.h"

namespace lyrics {
namespace {

// Checks the shape and the ranges, not the length of the month: 2024-02-31 passes, 2024-13-01 does
// not. The fixed width with leading zeros is what lets dates be compared as plain strings.
bool is_date(std::string_view d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (d[i] < '0' || d[i] > '9') return false;
  const int month = (d[5] - '0') * 10 + (d[6] - '0'), day = (d[8] - '0') * 10 + (d[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// `what` names the date in the message: "The first date", "The date".
void check_date(const std::string& d, const char* what) {
  if (!is_date(d)) throw core::CommandError(std::string(what) + " must be written as YYYY-MM-DD.");
}

// A field without special characters is returned unchanged; otherwise Say "Amen" becomes "Say
// ""Amen""".
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

void to_json(ordered_json& j, const UsageRow& r) {
  j = ordered_json::object();
  j["song_id"] = r.song_id;
  j["title"] = r.title;
  j["ccli"] = opt(r.ccli);
  j["uses"] = r.uses;
  j["last_used"] = r.last_used;
}

bool record_song_use_at(sql::Db& songs, std::int64_t song_id, const std::optional<std::int64_t>& event_id,
                        const std::string& when) {
  auto q = songs.prepare("SELECT title, ccli FROM songs WHERE id = ?1");
  q.bind(1, song_id);
  if (!q.step()) throw core::CommandError("The song is no longer in the library.");
  const std::string title = q.text(0);
  const std::optional<std::string> ccli = q.opt_text(1);
  // Ends the read before the insert on the same connection; the title and number are already held
  // in local strings.
  q.reset();
  // An ignored duplicate changes no row, so the count is 0 and the answer false. No event is
  // stored as 0, since SQLite's unique constraints treat NULLs as distinct and repeats would not
  // be ignored. The day is the first ten characters: 2024-03-10 from 2024-03-10 19:30:00.
  return songs.run(
      "INSERT OR IGNORE INTO song_usage (song_id, title, ccli, event_id, day, used_at) "
      "VALUES (?1, ?2, ?3, ?4, substr(?5, 1, 10), ?5)",
      song_id, title, ccli, event_id.value_or(0), when) > 0;
}

bool record_song_use(sql::Db& songs, std::int64_t song_id, const std::optional<std::int64_t>& event_id) {
  // The church's own day: a late evening service counts on the day it was held.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char when[32];
  // Zero-padded fields, largest unit first, make text order match time order, which max(used_at)
  // relies on.
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  return record_song_use_at(songs, song_id, event_id, when);
}

std::vector<UsageRow> song_usage(sql::Db& songs, const std::string& from, const std::string& to) {
  check_date(from, "The first date");
  check_date(to, "The last date");
  if (from > to) throw core::CommandError("The first date of the report comes after its last date.");
  // With max() SQLite takes the bare title and number from the row of the latest use.
  auto q = songs.prepare(
      "SELECT song_id, title, ccli, count(*), max(used_at) FROM song_usage WHERE day BETWEEN ?1 AND ?2 "
      "GROUP BY song_id ORDER BY count(*) DESC, title, song_id");
  q.bind(1, from).bind(2, to);
  std::vector<UsageRow> out;
  while (q.step()) out.push_back({q.int64(0), q.text(1), q.opt_text(2), q.int64(3), q.text(4)});
  return out;
}

std::string usage_csv(const std::vector<UsageRow>& rows) {
  std::string out = "\xEF\xBB\xBFTitle,CCLI number,Times used,Last used\r\n";
  for (const UsageRow& r : rows) {
    out += csv_field(r.title) + "," + csv_field(r.ccli.value_or("")) + "," + std::to_string(r.uses) + "," +
           csv_field(r.last_used) + "\r\n";
  }
  return out;
}

void export_song_usage(sql::Db& songs, const std::string& from, const std::string& to, const std::string& path) {
  const std::filesystem::path p(path);
  std::string ext = p.extension().string();
  for (auto& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos ||
      unicode::sanitize_utf8(path) != path || ext != ".csv")
    throw core::CommandError("Choose a place to save a .csv file.");
  // The report is built before the write starts, so a bad date throws with the file untouched.
  files::write_atomic(p, usage_csv(song_usage(songs, from, to)));
}

std::int64_t delete_song_usage(sql::Db& songs, const std::string& before) {
  check_date(before, "The date");
  return songs.run("DELETE FROM song_usage WHERE day < ?1", before);
}

}  // namespace lyrics
