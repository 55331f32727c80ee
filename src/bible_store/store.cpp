/*
 * Holds the registry of Bibles: a map from id to shared connection and a list of records sorted by
 * name, each behind its own mutex. BibleStore::open clears leftovers, scans both folders and
 * registers what opens; install_file, take, put_back and unregister change the registry
 * afterwards. Files go through open_untrusted and then read_meta before they are registered.
 * Changes lock the map first and the list after it, one at a time, so a reader may briefly see a
 * version in one and not in the other.
 */
#include "bible_store/store.h"

#include <sqlite3.h>

#include <array>
#include <charconv>
#include <fstream>
#include <string_view>
#include <utility>

#include "indic/indic.h"
#include "util/unicode.h"

namespace bible_store {

void to_json(ordered_json& j, const BibleVersion& v) {
  j = ordered_json{{"id", v.id},     {"name", v.name},           {"abbr", v.abbr},
                   {"lang", v.lang}, {"removable", v.removable}, {"revision", v.revision}};
}

// The match ignores case, so "English" gives "en". A language outside the table gives an empty
// code rather than an error, and the Bible is still accepted.
std::string language_code(std::string_view language_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kCodes = {{
      {"malayalam", "ml"},
      {"english", "en"},
      {"tamil", "ta"},
      {"telugu", "te"},
      {"kannada", "kn"},
      {"hindi", "hi"},
      {"bengali", "bn"},
  }};
  const std::string lower = unicode::to_lower(language_name);
  for (const auto& [name, code] : kCodes)
    if (lower == name) return std::string(code);
  return {};
}

// True for a SQLite file whose two format bytes are not both 1. A file that is not SQLite gives
// false, which leaves it to SQLite to refuse it.
bool has_side_file_header(const fs::path& path) {
  // Bytes 18 and 19 of the header are the write and read format: 1 for the rollback
  // journal, 2 for the write-ahead log.
  std::ifstream in(path, std::ios::binary);
  std::array<char, 20> head{};
  if (!in.read(head.data(), head.size())) return false;  // too short to be a database at all
  // The length is given explicitly because the header's sixteenth byte is a NUL, at which a plain
  // C string would end.
  if (std::string_view(head.data(), 16) != std::string_view("SQLite format 3\0", 16)) return false;
  return head[18] != 1 || head[19] != 1;
}

sql::Db open_untrusted(const fs::path& path) {
  // This has to come before the open, since even a read-only connection to a write-ahead log file
  // can create "-wal" and "-shm" files beside it.
  if (has_side_file_header(path))
    throw sql::SqliteError(SQLITE_CANTOPEN, "the file is in write-ahead log mode, which a Bible file cannot use");
  sql::Db db(path.string(), sql::OpenOptions{.read_only = true, .create = false, .untrusted = true});
  sqlite3_limit(db.handle(), SQLITE_LIMIT_LENGTH, kMaxBibleValueBytes);
  // A negative value only reads the limit. SQLite silently lowers a request above its built-in
  // maximum, so reading it back shows whether the wanted figure took effect.
  if (sqlite3_limit(db.handle(), SQLITE_LIMIT_LENGTH, -1) != kMaxBibleValueBytes)
    throw sql::SqliteError(SQLITE_MISUSE, "could not open the file with safe settings");
  // The settings must really be in force: a library built without one of them would
  // otherwise leave an outside file able to run triggers or views.
  const std::array<std::pair<int, int>, 4> kWanted = {{
      {SQLITE_DBCONFIG_DEFENSIVE, 1},
      {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
      {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
      {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
  }};
  for (const auto& [op, want] : kWanted) {
    // Passing -1 as the new setting asks for the current state without changing it. The starting
    // value of -1 equals neither wanted state, so an option that reports nothing counts as a
    // failure.
    int value = -1;
    if (sqlite3_db_config(db.handle(), op, -1, &value) != SQLITE_OK || value != want)
      throw sql::SqliteError(SQLITE_MISUSE, "could not open the file with safe settings");
  }
  return db;
}

// Title and language are required; a null abbreviation becomes the id in capitals and a null
// revision becomes 0. The SqliteError thrown here makes register_scanned skip the file and
// install_bible_file roll back.
BibleVersion read_meta(sql::Db& db, const std::string& id, bool removable) {
  auto q = db.prepare("SELECT title, abbreviation, language, revision FROM meta LIMIT 1");
  if (!q.step()) throw sql::SqliteError(0, sql::kNoRows);
  if (q.is_null(0) || q.is_null(2)) throw sql::SqliteError(0, "the Bible has no title or language");
  BibleVersion v;
  v.id = id;
  v.name = q.text(0);
  v.abbr = q.is_null(1) ? unicode::to_upper(id) : q.text(1);
  v.lang = language_code(q.text(2));
  v.removable = removable;
  v.revision = q.is_null(3) ? 0 : q.int64(3);
  return v;
}

namespace {

// Callers hold m_list_mutex exclusively, as this reorders the shared list.
void sort_by_name(std::vector<BibleVersion>& list) {
  // Byte order of the UTF-8 names; equal names keep the order they were registered in.
  std::stable_sort(list.begin(), list.end(),
                   [](const BibleVersion& a, const BibleVersion& b) { return a.name < b.name; });
}

// Only the last extension counts: "kjv.sqlite.part" has ".part", so the start-up scan does not
// take it for a Bible.
bool has_extension(const fs::path& p, std::string_view ext) { return p.extension() == ext; }

// "<id>.sqlite-wal", "<id>.sqlite.part-shm", …
bool is_side_file(const fs::path& p) {
  const std::string name = p.filename().string();
  for (const std::string_view base : {".sqlite", ".sqlite.part"})
    for (const std::string_view side : {"-wal", "-shm"})
      if (name.ends_with(std::string(base) + std::string(side))) return true;
  return false;
}

}  // namespace

// Runs before the scan in BibleStore::open, so a Bible moved back here is found and registered in
// the same start. A missing folder sets ec and the loop does not run.
void clean_unfinished_installs(const fs::path& bibles_dir) noexcept {
  std::error_code ec;
  for (fs::directory_iterator it(bibles_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (is_side_file(p)) {
      // Left by a read-only connection to a file in write-ahead log mode (such files are
      // no longer opened); nothing was ever written into them.
      std::error_code ignored;
      fs::remove(p, ignored);
      continue;
    }
    if (!has_extension(p, ".part") && !has_extension(p, ".old")) continue;
    // "<id>.sqlite.old" is the installed Bible a replacement moved aside. When the new file
    // never took its place the old one goes back; deleting it would lose the Bible.
    const fs::path installed = p.parent_path() / p.stem();
    std::error_code step;
    // For "kjv.sqlite.old" the installed name is "kjv.sqlite". If that file exists, the
    // replacement reached its place and the old copy is deleted below.
    if (has_extension(p, ".old") && has_extension(installed, ".sqlite") && !fs::exists(installed, step) && !step) {
      fs::rename(p, installed, step);
      if (!step) continue;
    }
    fs::remove(p, step);
  }
}

// rebuild_index writes to the ".tmp" name and renames it last, so these names belong to builds
// that did not finish. Finished ".fts" files stay, and their stamp is checked when they are next
// opened.
void clean_unfinished_indexes(const fs::path& search_dir) noexcept {
  std::error_code ec;
  for (fs::directory_iterator it(search_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.ends_with(".fts.tmp") && !name.ends_with(".fts.tmp-journal")) continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

std::unique_ptr<BibleStore> BibleStore::open(const fs::path& resource_dir, const fs::path& bibles_dir,
                                             const fs::path& search_dir) {
  clean_unfinished_installs(bibles_dir);
  clean_unfinished_indexes(search_dir);

  auto store = std::make_unique<BibleStore>(bibles_dir, search_dir);
  // The resource folder comes first, and the first file with an id wins, so a Bible there hides a
  // file of the same id in the Bibles folder and stays not removable.
  for (const auto& [dir, removable] : {std::pair{resource_dir, false}, std::pair{bibles_dir, true}}) {
    std::error_code scan;
    for (fs::directory_iterator it(dir, scan), end; !scan && it != end; it.increment(scan)) {
      if (has_extension(it->path(), ".sqlite")) store->register_scanned(it->path(), removable);
    }
  }
  // Registration appends in scan order; one sort at the end restores the name order that the other
  // changes keep.
  std::unique_lock lock(store->m_list_mutex);
  sort_by_name(store->m_list);
  return store;
}

BibleStore::BibleStore(fs::path bibles_dir, fs::path search_dir)
    : m_bibles_dir(std::move(bibles_dir)), m_search_dir(std::move(search_dir)) {}

void BibleStore::register_scanned(const fs::path& path, bool removable) {
  const std::string id = path.stem().string();
  if (id == "crossrefs") return;
  {
    std::shared_lock lock(m_map_mutex);
    // This check and the emplace below lock separately, which relies on the scan running in one
    // thread, as it does in open.
    if (m_map.count(id)) return;  // the first file with this id wins
  }
  try {
    sql::Db db = open_untrusted(path);
    BibleVersion v = read_meta(db, id, removable);
    {
      std::unique_lock lock(m_map_mutex);
      m_map.emplace(id, std::make_shared<Connection>(std::move(db)));
    }
    std::unique_lock lock(m_list_mutex);
    m_list.push_back(std::move(v));
  } catch (const sql::SqliteError&) {
    // Not a usable Bible: skipped without a word, as start-up must not fail over it.
  }
}

// Returns a copy, so callers can go through it without holding the lock.
std::vector<BibleVersion> BibleStore::versions() const {
  std::shared_lock lock(m_list_mutex);
  return m_list;
}

std::optional<BibleVersion> BibleStore::version(const std::string& id) const {
  std::shared_lock lock(m_list_mutex);
  for (const auto& v : m_list)
    if (v.id == id) return v;
  return std::nullopt;
}

bool BibleStore::is_malayalam(const std::string& id) const {
  const auto v = version(id);
  return v && v->lang == "ml";
}

// The shared pointer keeps the connection alive for its holder even if the id is removed or
// replaced meanwhile.
ConnectionPtr BibleStore::connection(const std::string& id) const {
  std::shared_lock lock(m_map_mutex);
  const auto it = m_map.find(id);
  if (it == m_map.end()) throw core::CommandError("unknown translation: " + id);
  return it->second;
}

void BibleStore::install_file(const std::string& id, const fs::path& path, bool removable) {
  // Opening and reading come before any change, so a file that fails leaves the registry
  // untouched, and no lock is held during the file work.
  sql::Db db = open_untrusted(path);
  BibleVersion v = read_meta(db, id, removable);
  {
    std::unique_lock lock(m_map_mutex);
    // Assignment replaces an existing connection, where the emplace in register_scanned would keep
    // it.
    m_map[id] = std::make_shared<Connection>(std::move(db));
  }
  std::unique_lock lock(m_list_mutex);
  std::erase_if(m_list, [&](const BibleVersion& x) { return x.id == id; });
  m_list.push_back(std::move(v));
  sort_by_name(m_list);
}

void BibleStore::unregister(const std::string& id) {
  {
    std::unique_lock lock(m_map_mutex);
    m_map.erase(id);
  }
  std::unique_lock lock(m_list_mutex);
  std::erase_if(m_list, [&](const BibleVersion& x) { return x.id == id; });
}

// Removes the id from both places and hands back what was there. The Entry holds the connection
// open, so put_back can restore it without opening the file again.
std::optional<BibleStore::Entry> BibleStore::take(const std::string& id) {
  ConnectionPtr conn;
  {
    std::unique_lock lock(m_map_mutex);
    const auto it = m_map.find(id);
    if (it != m_map.end()) {
      conn = std::move(it->second);
      m_map.erase(it);
    }
  }
  std::optional<BibleVersion> record;
  {
    std::unique_lock lock(m_list_mutex);
    const auto it = std::find_if(m_list.begin(), m_list.end(), [&](const BibleVersion& x) { return x.id == id; });
    if (it != m_list.end()) record = *it;
    std::erase_if(m_list, [&](const BibleVersion& x) { return x.id == id; });
  }
  // With only one half present there is nothing complete to restore, yet that half has been
  // removed all the same.
  if (!conn || !record) return std::nullopt;
  return Entry{std::move(*record), std::move(conn)};
}

void BibleStore::put_back(const Entry& entry) {
  {
    std::unique_lock lock(m_map_mutex);
    m_map[entry.version.id] = entry.connection;
  }
  std::unique_lock lock(m_list_mutex);
  // Erasing first keeps one record per id, even if something was registered under it since take.
  std::erase_if(m_list, [&](const BibleVersion& x) { return x.id == entry.version.id; });
  m_list.push_back(entry.version);
  sort_by_name(m_list);
}

bool BibleStore::claim_download(const std::string& id) {
  std::lock_guard lock(m_downloads_mutex);
  // The insert tests and claims in one step under the lock, so of two simultaneous callers one
  // gets false. That caller must not release the id: DownloadClaim throws from its constructor, so
  // its destructor does not run and the first claim stands.
  return m_downloads.insert(id).second;
}

void BibleStore::release_download(const std::string& id) {
  std::lock_guard lock(m_downloads_mutex);
  m_downloads.erase(id);
}

}  // namespace bible_store
