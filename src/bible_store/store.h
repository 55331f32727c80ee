#pragma once
// The Bible registry: every installed Bible version with its open read-only connection,
// the set of running downloads and the search lock. One BibleStore lives in AppState.
//
// Locks, and the order they are taken in:
//   - the version list and the connection map each have a reader-writer lock; no code
//     holds both at once, and neither is held while a connection lock is taken or held;
//   - each version's connection has its own exclusive lock (core::Locked), shared by
//     reference: a command that looked a connection up keeps it usable even when the
//     version is removed meanwhile;
//   - the search lock comes before any version's connection lock;
//   - several versions' connection locks are taken in one fixed global order (by
//     connection identity), see with_versions();
//   - a Bible's connection lock comes before the cross-reference connection's.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "bible_store/limits.h"
#include "core/errors.h"
#include "core/locked.h"
#include "util/json.h"
#include "util/sqlite.h"

namespace bible_store {

namespace fs = std::filesystem;

// One installed version (element of `bible_versions`).
struct BibleVersion {
  std::string id;
  std::string name;
  std::string abbr;
  std::string lang;  // language code ("en", "ml", …) or empty
  bool removable = false;
  std::int64_t revision = 0;
};
void to_json(ordered_json& j, const BibleVersion& v);
inline bool operator==(const BibleVersion& a, const BibleVersion& b) {
  return a.id == b.id && a.name == b.name && a.abbr == b.abbr && a.lang == b.lang &&
         a.removable == b.removable && a.revision == b.revision;
}

// A version's open connection behind its own exclusive lock.
using Connection = core::Locked<sql::Db>;
using ConnectionPtr = std::shared_ptr<Connection>;

// "english" → "en", "Malayalam" → "ml", …; anything else → "".
std::string language_code(std::string_view language_name);

// The longest value (string or blob) a connection to a Bible file reads, and the longest
// row: a verse at its cap with room for the other columns of its row. Anything longer
// fails as "string or blob too big" instead of being loaded, also a value SQLite makes
// on the fly such as a generated column.
inline constexpr int kMaxBibleValueBytes = static_cast<int>(2 * kMaxVerseBytes);

// Whether the file starts with an SQLite header whose journal mode is not the rollback
// journal (a write-ahead log, or a mode this SQLite does not know). Even a read-only
// connection to a file in write-ahead log mode makes "-wal" and "-shm" files beside it,
// which it cannot remove again, so such a file is never opened.
bool has_side_file_header(const fs::path& path);

// Opens a Bible file (or any outside database) read only with the defensive settings:
// no SQLite-side mutex, defensive on, triggers and views off, untrusted schema, values
// and rows capped at kMaxBibleValueBytes; a file with has_side_file_header() is refused.
// Throws sql::SqliteError when the file cannot be opened that way.
sql::Db open_untrusted(const fs::path& path);

// Reads the first `meta` row of an open Bible into a record with the given id.
// Throws sql::SqliteError (or CommandError) when the row is missing or not usable.
BibleVersion read_meta(sql::Db& db, const std::string& id, bool removable);

// The verse number of a `verseid`: its last "."-separated part read as a signed decimal
// integer (optional "+" or "-"); 0 when that part is not a number. "GEN.1.1" → 1.
std::int64_t verse_number(std::string_view verseid);

// A verse text as the search index holds it: every U+00B6 PILCROW SIGN removed, runs of
// Unicode white space made one space, trimmed, then NFC.
std::string index_text(std::string_view versetext);
// What the index holds of a verse in Malayalam or Tamil letters beside its text: the
// Latin search key of its transliteration (indic/latin_key.h). Nothing for other scripts.
std::optional<std::string> index_latin(std::string_view text);

// Start-up, in the Bibles folder: deletes unfinished downloads (`*.part`) and Bibles moved
// aside by a replacement (`<id>.sqlite.old`), except that an `.old` whose `<id>.sqlite`
// is missing (the replacement stopped between its two renames) is put back; also the
// "-wal" and "-shm" files an earlier version left beside a Bible or a `.part` file. Errors
// are ignored.
void clean_unfinished_installs(const fs::path& bibles_dir) noexcept;

// Start-up, in the search folder: deletes index builds that never finished
// (`<id>.fts.tmp` and its journal). Errors are ignored.
void clean_unfinished_indexes(const fs::path& search_dir) noexcept;

class BibleStore {
 public:
  // Start-up: clean_unfinished_installs(bibles_dir) (the caller has created bibles_dir)
  // and clean_unfinished_indexes(search_dir), then registers the Bibles found in resource_dir
  // and then in bibles_dir (the first file with a given id wins). search_dir need not
  // exist yet. Unusable files are skipped.
  static std::unique_ptr<BibleStore> open(const fs::path& resource_dir, const fs::path& bibles_dir,
                                          const fs::path& search_dir);

  BibleStore(fs::path bibles_dir, fs::path search_dir);
  BibleStore(const BibleStore&) = delete;
  BibleStore& operator=(const BibleStore&) = delete;

  const fs::path& bibles_dir() const { return m_bibles_dir; }
  const fs::path& search_dir() const { return m_search_dir; }

  // ---- the version list ------------------------------------------------------------
  // All installed versions, sorted by name (stable).
  std::vector<BibleVersion> versions() const;
  // One version's record, or nullopt.
  std::optional<BibleVersion> version(const std::string& id) const;
  // True when the version exists and its language code is "ml".
  bool is_malayalam(const std::string& id) const;

  // ---- connections -----------------------------------------------------------------
  // The version's shared connection; throws CommandError "unknown translation: {id}".
  ConnectionPtr connection(const std::string& id) const;

  // Runs fn(sql::Db&) on the version's connection under its lock. A crash inside fn (an
  // exception that is not an ordinary command failure) poisons the lock.
  template <class F>
  decltype(auto) with_version(const std::string& id, F&& fn) const {
    ConnectionPtr c = connection(id);
    return c->with(std::forward<F>(fn));
  }

  // Runs fn(std::vector<sql::Db*>&) with the connection locks of all ids held at once.
  // The vector is in the order of ids. Every id is looked up first (an unknown one
  // throws "unknown translation: {id}" before any lock is taken); the locks are then
  // taken in one fixed global order, by connection identity, so two callers over the
  // same versions can never wait on each other. The same version twice is refused with
  // std::logic_error (its lock would be taken twice): callers check for duplicates first.
  template <class F>
  decltype(auto) with_versions(const std::vector<std::string>& ids, F&& fn) const {
    std::vector<ConnectionPtr> conns;
    conns.reserve(ids.size());
    for (const auto& id : ids) conns.push_back(connection(id));
    std::vector<Connection*> order;
    for (const auto& c : conns) order.push_back(c.get());
    std::sort(order.begin(), order.end(), std::less<Connection*>());
    if (std::adjacent_find(order.begin(), order.end()) != order.end())
      throw std::logic_error("with_versions: the same version twice");
    std::vector<Connection::Guard> guards;
    guards.reserve(order.size());
    for (Connection* c : order) guards.push_back(c->lock());
    std::vector<sql::Db*> dbs;
    dbs.reserve(conns.size());
    for (const auto& c : conns) {
      const auto at = std::find(order.begin(), order.end(), c.get()) - order.begin();
      dbs.push_back(&*guards[static_cast<std::size_t>(at)]);
    }
    try {
      return std::forward<F>(fn)(dbs);
    } catch (...) {
      if (!core::is_ordinary(std::current_exception()))
        for (auto& g : guards) g.poison();
      throw;
    }
  }

  // ---- the search index ------------------------------------------------------------
  // Makes sure `<search>/<id>.fts` is current for the version (built or rebuilt under
  // the search lock, then the version's connection lock) and answers a new read-only
  // connection to it, owned by the caller and used without any lock held.
  // Throws "unknown translation: {id}" or the database/file error text.
  sql::Db open_search_index(const std::string& id);

  // "v1:r{revision}:n{count}" of an open Bible.
  static std::string index_stamp(sql::Db& bible);

  // ---- registry changes (downloads and removal) ------------------------------------
  // Opens path as a Bible and registers it under id (replacing any connection with the
  // same id and any list record with the same id). Throws when the file is not usable.
  void install_file(const std::string& id, const fs::path& path, bool removable);
  // Takes id out of the connection map, then out of the list (locks one after another).
  void unregister(const std::string& id);

  // What the registry holds for one id; take() removes it (like unregister) and
  // answers it, put_back() registers it again, so a failed install can restore exactly
  // what was there, even a shipped version whose file was never touched.
  struct Entry {
    BibleVersion version;
    ConnectionPtr connection;
  };
  std::optional<Entry> take(const std::string& id);
  void put_back(const Entry& entry);

  // Deletes `<search>/<id>.fts` and what an unfinished build of it left (errors ignored)
  // under the search lock, so a build that is running for this version finishes first
  // instead of leaving an index behind.
  void remove_search_index(const std::string& id);

  // The download set: claim(id) answers false when id is already being downloaded.
  bool claim_download(const std::string& id);
  void release_download(const std::string& id);

 private:
  // Registers one scanned file unless its id is already known. Skips unusable files.
  void register_scanned(const fs::path& path, bool removable);

  fs::path m_bibles_dir;
  fs::path m_search_dir;

  mutable std::shared_mutex m_list_mutex;
  std::vector<BibleVersion> m_list;  // sorted by name, guarded by m_list_mutex

  mutable std::shared_mutex m_map_mutex;
  std::unordered_map<std::string, ConnectionPtr> m_map;  // guarded by m_map_mutex

  std::mutex m_downloads_mutex;
  std::set<std::string> m_downloads;  // guarded by m_downloads_mutex

  std::mutex m_search_mutex;  // serialises index checks and builds
};

}  // namespace bible_store
