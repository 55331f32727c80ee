#pragma once
// Bibles for the tests: small hand-made files that show one rule each, and the real
// Bibles of the shared test data built with the converter in tools/bibles (cached in the
// build tree, rebuilt when the converter or the source changes; never committed).
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "../shared_data.h"
#include "../temp_dir.h"
#include "core/locked.h"
#include "bible_store/store.h"
#include "util/sqlite.h"

extern char** environ;

namespace bible_test {

namespace fs = std::filesystem;

using cw_test::TempDir;

struct BookSpec {
  std::string usfm, short_name, long_name;
  std::int64_t chapters;
};
struct VerseSpec {
  std::string book;
  std::int64_t chapter;
  std::string verse;  // the last part of the verse id, as stored
  std::optional<std::string> text;
};

// Writes a Bible file the way a third party might: just the tables the program reads.
inline void write_bible(const fs::path& path, const std::string& title, const std::string& language,
                        const std::vector<BookSpec>& books, const std::vector<VerseSpec>& verses) {
  sql::Db db(path.string());
  db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");  // a test file: no need to survive a crash
  db.exec(
      "CREATE TABLE meta (title TEXT, abbreviation TEXT, language TEXT, revision INTEGER);"
      "CREATE TABLE books (book_id INTEGER, usfm TEXT, short_name TEXT, long_name TEXT, chapters INTEGER);"
      "CREATE TABLE verses (book TEXT, chapter INTEGER, verseid TEXT, versetexts TEXT, canon_order INTEGER);");
  db.run("INSERT INTO meta VALUES (?1, NULL, ?2, 1)", title, language);
  std::int64_t id = 0;
  for (const auto& b : books)
    db.run("INSERT INTO books VALUES (?1, ?2, ?3, ?4, ?5)", ++id, b.usfm, b.short_name, b.long_name, b.chapters);
  sql::Transaction tx(db);
  std::int64_t order = 0;
  for (const auto& v : verses) {
    auto s = db.prepare("INSERT INTO verses VALUES (?1, ?2, ?3, ?4, ?5)");
    s.bind(1, v.book).bind(2, v.chapter).bind(3, v.book + "." + std::to_string(v.chapter) + "." + v.verse);
    s.bind(4, v.text).bind(5, ++order);
    s.run();
  }
  tx.commit();
}

// Runs a program with an argument vector; throws when it cannot start or fails.
inline void run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("failed: " + args[0] + " " + args[1]);
}

inline fs::path tool_dir() { return fs::path(CANDLEWICK_SOURCE_DIR) / "tools" / "bibles"; }
inline fs::path shared_data() { return test_data::folder(); }

// Newer than every input: the converter's sources and the given source files.
inline bool up_to_date(const fs::path& out, const std::vector<fs::path>& inputs) {
  if (!fs::exists(out)) return false;
  const auto built = fs::last_write_time(out);
  std::vector<fs::path> all = inputs;
  for (const auto& e : fs::recursive_directory_iterator(tool_dir()))
    if (e.path().extension() == ".py") all.push_back(e.path());
  for (const auto& in : all)
    if (fs::last_write_time(in) > built) return false;
  return true;
}

inline fs::path cache_dir() {
  const fs::path dir = fs::path(CANDLEWICK_BINARY_DIR) / "test-data" / "bibles";
  fs::create_directories(dir);
  return dir;
}

// Held while a cached file is checked and built: test processes that CTest runs side by
// side wait for the first one's conversion instead of each converting again.
class CacheLock {
 public:
  CacheLock() : m_fd(::open((cache_dir() / ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644)) {
    if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
  }
  ~CacheLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
  }
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;

 private:
  int m_fd;
};

// The shared test Bible `id` (mal1910, tamov1957, engweb) converted from its original
// USFM, with the names of its books table. The converter writes atomically, so tests
// running side by side at worst build the same file twice.
inline fs::path real_bible(const std::string& id) {
  static const std::map<std::string, std::pair<std::string, std::string>> kMeta = {
      {"mal1910", {"Sathyavedapusthakam 1910", "Malayalam"}},
      {"tamov1957", {"Tamil Bible Old Version 1957", "Tamil"}},
      {"engweb", {"World English Bible (2013)", "English"}},
  };
  const fs::path src = shared_data() / "bibles" / id;
  const fs::path out = cache_dir() / (id + ".sqlite");
  const std::vector<fs::path> inputs = {src / "source-usfm.tar.gz", src / "books.tsv"};
  CacheLock lock;
  if (!up_to_date(out, inputs))
    run({"python3", (tool_dir() / "make_bible.py").string(), "usfm", (src / "source-usfm.tar.gz").string(), "--out",
         out.string(), "--title", kMeta.at(id).first, "--language", kMeta.at(id).second, "--book-names",
         (src / "books.tsv").string(), "--revision", "1"});
  return out;
}

// The cross-reference database built from the shared OpenBible.info file.
inline fs::path real_crossrefs() {
  const fs::path src = shared_data() / "crossrefs" / "cross_references.txt";
  const fs::path out = cache_dir() / "crossrefs.sqlite";
  CacheLock lock;
  if (!up_to_date(out, {src}))
    run({"python3", (tool_dir() / "make_bible.py").string(), "crossrefs", src.string(), "--out", out.string()});
  return out;
}

// A store over the given resource folder, with empty bibles and search folders of its own.
struct StoreFixture {
  TempDir dir;
  fs::path resource = dir.path() / "resource";
  fs::path bibles = dir.path() / "bibles";
  fs::path search = dir.path() / "search";
  StoreFixture() {
    fs::create_directories(resource);
    fs::create_directories(bibles);
  }
  std::unique_ptr<bible_store::BibleStore> open() { return bible_store::BibleStore::open(resource, bibles, search); }
};

}  // namespace bible_test
