#pragma once
// What the backup, restore and archive code share inside this folder.
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "backup/backup.h"
#include "util/json.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace backup {

std::recursive_mutex& folder_mutex();

class Hasher {
 public:
  Hasher();
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;
  void add(const void* data, std::size_t n);
  std::string hex();

 private:
  EVP_MD_CTX* m_ctx;
};

struct Fd {
  int fd = -1;
  ~Fd();
};

std::string io_text(const std::string& what, const fs::path& where, const std::error_code& ec);
void sync_file(const fs::path& path);
void copy_synced(const fs::path& from, const fs::path& to, Hasher* hash = nullptr);
void link_or_copy(const fs::path& from, const fs::path& to);
bool is_backup_id(std::string_view id);
std::optional<json> read_manifest(const fs::path& dir);
std::vector<fs::path> library_files(const fs::path& dir, bool bibles);
Counts count_databases(sql::Db& songs, sql::Db* events);
std::string utc_text(std::int64_t t, const char* format);

// The staging folder a restore or an import is built in, and the name it has once it is
// whole (the commit point); both inside the data folder, so the swap is renames only.
inline constexpr const char* kStaging = "restore.part";
inline constexpr const char* kReady = "restore.ready";
inline constexpr const char* kDropped = "restore.dropped";
inline constexpr const char* kAside = "restore.old";
inline constexpr const char* kRestoreNote = "restore.json";
inline constexpr const char* kExportScratch = "export.tmp";
// The four parts of a library a restore swaps; a database the backup did not hold is
// staged as "<name>.absent" and the live one goes.
inline constexpr const char* kParts[] = {"songs.db", "events.db", "media", "bibles"};

// Makes data/restore.part afresh; commit_staging renames it to restore.ready after
// writing the note. Drops an earlier staged restore first.
fs::path begin_staging(const Library& lib);
void commit_staging(const Library& lib, const json& note);

}  // namespace backup
