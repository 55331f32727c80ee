// The Bible read commands on real Bibles: WEB, Malayalam 1910 and Tamil 1957 from the
// shared test data (converted from USFM by tools/bibles), and the OpenBible.info cross
// references. Search reports p50/p99 over all iterations as counters (microseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "bible/books.h"
#include "bible/passages.h"
#include "bible/search.h"
#include "fixture.h"

namespace {

using namespace bible_test;

struct World {
  StoreFixture fx;
  std::unique_ptr<bible_store::BibleStore> store;
  std::unique_ptr<core::Locked<sql::Db>> crossrefs;
  World() {
    for (const char* id : {"engweb", "mal1910", "tamov1957"})
      fs::create_symlink(real_bible(id), fx.resource / (std::string(id) + ".sqlite"));
    store = fx.open();
    crossrefs = std::make_unique<core::Locked<sql::Db>>(bible_store::open_untrusted(real_crossrefs()));
    // The first search of a version builds its index; that is the store's benchmark.
    for (const char* id : {"engweb", "mal1910", "tamov1957"}) bible::search_bible(*store, id, "");
  }
};

World& world() {
  static World w;
  return w;
}

// Runs fn once per iteration, timing each, and reports the 50th and 99th percentiles.
template <class F>
void timed(benchmark::State& state, F&& fn) {
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  auto at = [&](double p) { return us[std::min(us.size() - 1, static_cast<std::size_t>(p * us.size()))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}

void BM_SearchBible(benchmark::State& state, const std::string& id, const std::string& query) {
  auto& w = world();
  std::size_t hits = 0;
  timed(state, [&] { hits = bible::search_bible(*w.store, id, query).size(); });
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK_CAPTURE(BM_SearchBible, web_one_word, std::string("engweb"), std::string("love"));
// Common words: "the" and "and" are in more than half of the verses (Bible order, no
// ranking); "he" is in 37 %, the most a ranked word here meets; "lord" and "grace" are ordinary.
BENCHMARK_CAPTURE(BM_SearchBible, web_common_word, std::string("engweb"), std::string("the"));
BENCHMARK_CAPTURE(BM_SearchBible, web_and, std::string("engweb"), std::string("and"));
BENCHMARK_CAPTURE(BM_SearchBible, web_he, std::string("engweb"), std::string("he"));
BENCHMARK_CAPTURE(BM_SearchBible, web_lord, std::string("engweb"), std::string("lord"));
BENCHMARK_CAPTURE(BM_SearchBible, web_grace, std::string("engweb"), std::string("grace"));
BENCHMARK_CAPTURE(BM_SearchBible, mal_common_word, std::string("mal1910"), std::string("യഹോവ"));
BENCHMARK_CAPTURE(BM_SearchBible, web_two_words, std::string("engweb"), std::string("God said"));
BENCHMARK_CAPTURE(BM_SearchBible, web_three_words_prefix, std::string("engweb"), std::string("love one anoth"));
BENCHMARK_CAPTURE(BM_SearchBible, web_prefix, std::string("engweb"), std::string("righteo"));
BENCHMARK_CAPTURE(BM_SearchBible, mal_two_words, std::string("mal1910"), std::string("ദൈവം യഹോവ"));
BENCHMARK_CAPTURE(BM_SearchBible, tam_one_word, std::string("tamov1957"), std::string("கர்த்தர்"));
// One word typed hundreds of times: searched as that word once.
BENCHMARK_CAPTURE(BM_SearchBible, web_the_x400, std::string("engweb"), [] {
  std::string q;
  for (int i = 0; i < 400; ++i) q += "the ";
  return q;
}());

void BM_ChapterThreeVersions(benchmark::State& state, const std::string& book, std::int64_t chapter) {
  auto& w = world();
  const std::vector<std::string> ids = {"engweb", "mal1910", "tamov1957"};
  timed(state, [&] { benchmark::DoNotOptimize(bible::bible_chapter(*w.store, ids, book, chapter)); });
}
BENCHMARK_CAPTURE(BM_ChapterThreeVersions, john_3, std::string("JHN"), 3);
BENCHMARK_CAPTURE(BM_ChapterThreeVersions, psalm_119, std::string("PSA"), 119);

void BM_PassageThreeVersions(benchmark::State& state) {
  auto& w = world();
  const std::vector<std::string> ids = {"engweb", "mal1910", "tamov1957"};
  timed(state, [&] { benchmark::DoNotOptimize(bible::bible_passage(*w.store, ids, "JHN", 3, 16, 21)); });
}
BENCHMARK(BM_PassageThreeVersions);

void BM_CrossRefsJohn316(benchmark::State& state) {
  auto& w = world();
  timed(state, [&] { benchmark::DoNotOptimize(bible::cross_refs(*w.store, *w.crossrefs, "engweb", "JHN.3.16")); });
}
BENCHMARK(BM_CrossRefsJohn316);

void BM_ParseReference(benchmark::State& state) {
  auto& w = world();
  timed(state, [&] { benchmark::DoNotOptimize(bible::parse_reference(*w.store, "engweb", "1 cor 13:4-7")); });
}
BENCHMARK(BM_ParseReference);

}  // namespace


namespace {
// What every search pays before its query: the index check (stamp) and opening the index.
void BM_OpenSearchIndex(benchmark::State& state) {
  auto& w = world();
  timed(state, [&] { benchmark::DoNotOptimize(w.store->open_search_index("engweb")); });
}
BENCHMARK(BM_OpenSearchIndex);
}  // namespace

BENCHMARK_MAIN();
