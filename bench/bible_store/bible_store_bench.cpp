// Search-index build on a whole Bible: what the first search of a newly installed version
// pays. The Bible file is made from the World English Bible verse list of the shared test
// data (31,098 verses), in the Bible file format the program reads.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

#include "../../tests/cpp/shared_data.h"
#include "bible_store/store.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path path = fs::temp_directory_path() / ("cw-bench-bstore-" + std::to_string(::getpid()));
  Folder() {
    fs::remove_all(path);
    fs::create_directories(path / "bibles");
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream s(line);
  std::string field;
  while (std::getline(s, field, '\t')) out.push_back(field);
  return out;
}

// Writes <bibles>/web.sqlite from the shared verse and book lists.
void make_web(const fs::path& bibles) {
  const fs::path src = test_data::path({"bibles", "engweb"});
  sql::Db db((bibles / "web.sqlite").string());
  db.exec(
      "CREATE TABLE meta (title TEXT, abbreviation TEXT, language TEXT, revision INTEGER);"
      "INSERT INTO meta VALUES ('World English Bible', 'WEB', 'English', 1);"
      "CREATE TABLE books (book_id INTEGER, usfm TEXT, short_name TEXT, long_name TEXT, chapters INTEGER);"
      "CREATE TABLE verses (book TEXT, chapter INTEGER, verseid TEXT, versetexts TEXT, canon_order INTEGER);");
  sql::Transaction tx(db);
  std::ifstream verses(src / "verses.tsv");
  std::string line;
  std::getline(verses, line);  // header
  auto insert = db.prepare("INSERT INTO verses VALUES (?1, ?2, ?3, ?4, ?5)");
  std::int64_t order = 0;
  while (std::getline(verses, line)) {
    const auto f = split_tabs(line);
    if (f.size() < 4) continue;
    insert.bind(1, f[0]).bind(2, static_cast<std::int64_t>(std::stoll(f[1])));
    insert.bind(3, f[0] + "." + f[1] + "." + f[2]).bind(4, f[3]).bind(5, ++order);
    insert.run();
    insert.reset();
  }
  tx.commit();
  if (order < 30000) throw std::runtime_error("the WEB verse list is missing or short");
}

void BM_IndexBuildWeb(benchmark::State& state) {
  Folder folder;
  make_web(folder.path / "bibles");
  auto store = bible_store::BibleStore::open(folder.path / "none", folder.path / "bibles", folder.path / "search");
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(folder.path / "search" / "web.fts");
    state.ResumeTiming();
    benchmark::DoNotOptimize(store->open_search_index("web"));
  }
}
BENCHMARK(BM_IndexBuildWeb)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every later search only checks the stamp.
void BM_IndexCurrentCheckWeb(benchmark::State& state) {
  Folder folder;
  make_web(folder.path / "bibles");
  auto store = bible_store::BibleStore::open(folder.path / "none", folder.path / "bibles", folder.path / "search");
  store->open_search_index("web");
  for (auto _ : state) benchmark::DoNotOptimize(store->open_search_index("web"));
}
BENCHMARK(BM_IndexCurrentCheckWeb)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
