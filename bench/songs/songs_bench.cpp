// Song library speed on libraries of 5,000 and 50,000 songs: searches as the operator types them,
// reading a song for showing, and saving a song. Every call goes through the command
// function with the song library lock held and the answer turned into JSON, as the
// command table does.
//
// The library is generated: bodies of 4 to 6 stanzas of 4 lines built from the verse
// lists of the shared test data (60% English, 20% Malayalam, 20% Tamil), 10% with chords,
// half of the Indian-script songs with "~" transliteration lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

#include "../../tests/cpp/shared_data.h"
#include "core/locked.h"
#include "lyrics/migrate.h"
#include "lyrics/body.h"
#include "lyrics/songs.h"

namespace {

namespace fs = std::filesystem;
constexpr int kLargeLibrary = 50000;
constexpr int kChurchLibrary = 5000;  // a large church's own library

std::vector<std::string> verse_texts(const std::string& id) {
  std::ifstream in(test_data::path({"bibles", id, "verses.tsv"}));
  std::vector<std::string> out;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const auto tab = line.rfind('\t');
    if (tab != std::string::npos) out.push_back(line.substr(tab + 1));
  }
  if (out.size() < 30000) throw std::runtime_error("verse list " + id + " is missing or short");
  return out;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto j = text.find(' ', i);
    const std::string w = text.substr(i, j == std::string::npos ? std::string::npos : j - i);
    if (!w.empty()) out.push_back(w);
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return out;
}

// A line of about seven words starting at a random verse.
std::string lyric_line(const std::vector<std::string>& verses, std::mt19937& rng) {
  const auto words = words_of(verses[rng() % verses.size()]);
  const std::size_t n = std::min<std::size_t>(words.size(), 5 + rng() % 4);
  std::string line;
  for (std::size_t i = 0; i < n; ++i) line += (i ? " " : "") + words[i];
  return line;
}

std::string latin_line(std::mt19937& rng) {
  static const char* syl[] = {"ka", "ra", "va", "ne", "thu", "yi", "lo", "ma", "pa", "sa", "dhi", "nna", "kku", "lam"};
  std::string line;
  for (int w = 0, n = 4 + rng() % 4; w < n; ++w) {
    if (w) line += ' ';
    for (int s = 0, k = 2 + rng() % 3; s < k; ++s) line += syl[rng() % 14];
  }
  return line;
}

std::string with_chords(const std::string& line, std::mt19937& rng) {
  static const char* chords[] = {"G", "C", "D", "Em", "Am", "D/F#", "G7", "Bb"};
  const auto words = words_of(line);
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) out += ' ';
    if (i % 3 == 0) out += std::string("[") + chords[rng() % 8] + "]";
    out += words[i];
  }
  return out;
}

std::string make_body(const std::vector<std::string>& verses, bool indic, bool chords, int stanzas, std::mt19937& rng) {
  const bool translit = indic && rng() % 2 == 0;
  std::string body;
  for (int s = 0; s < stanzas; ++s) {
    if (s) body += "\n\n";
    body += s % 2 == 1 ? "#Chorus\n" : "#Verse " + std::to_string(s / 2 + 1) + "\n";
    for (int l = 0; l < 4; ++l) {
      const std::string line = lyric_line(verses, rng);
      body += (chords ? with_chords(line, rng) : line) + "\n";
      if (translit) body += "~ " + latin_line(rng) + "\n";
    }
  }
  return body;
}

struct Library {
  fs::path path;
  core::Locked<sql::Db> songs;
  std::int64_t six_stanza_id = 0;

  explicit Library(int count)
      : path(fs::temp_directory_path() /
             ("cw-bench-songs-" + std::to_string(count) + "-" + std::to_string(::getpid()) + ".db")),
        songs(path.string()) {
    auto g = songs.lock();
    sql::Db& db = *g;
    lyrics::create_first_songs_layout(db);
    lyrics::migrate_songs(db);
    const auto en = verse_texts("engweb"), ml = verse_texts("mal1910"), ta = verse_texts("tamov1957");
    std::mt19937 rng(20240601);
    sql::Transaction tx(db);
    for (int i = 0; i < count; ++i) {
      const int pick = i % 10;
      const auto& verses = pick < 6 ? en : pick < 8 ? ml : ta;
      const char* lang = pick < 6 ? "en" : pick < 8 ? "ml" : "ta";
      const bool chords = i % 10 == 3;
      const int stanzas = 4 + rng() % 3;
      std::string title = lyric_line(verses, rng);
      if (i == 4242) title = "Amazing Grace";
      lyrics::SongInput in{title, lang, make_body(verses, pick >= 6, chords, stanzas, rng), std::nullopt,
                           std::nullopt, chords ? std::optional<std::string>("G") : std::nullopt};
      const auto id = lyrics::create_song(db, in);
      if (chords && stanzas == 6 && six_stanza_id == 0) six_stanza_id = id;
    }
    tx.commit();
    lyrics::size_cache_to_library(db);  // as start-up does
    // For trying connection settings the program does not use (e.g. "PRAGMA cache_size = -65536").
    if (const char* pragma = std::getenv("CW_BENCH_SONGS_PRAGMA")) db.exec(pragma);
  }
  ~Library() {
    std::error_code ec;
    if (std::getenv("CW_BENCH_KEEP_DB")) {
      std::fprintf(stderr, "library kept at %s\n", path.string().c_str());
    } else {
      fs::remove(path, ec);
    }
  }
};

Library& library(int count = kLargeLibrary) {
  if (count == kChurchLibrary) {
    static Library church(kChurchLibrary);
    return church;
  }
  static Library large(kLargeLibrary);
  return large;
}

// Runs fn once per iteration, timing each call, and reports the median and the 99th percentile.
template <class F>
void timed(benchmark::State& state, F&& fn) {
  std::vector<double> ms;
  std::size_t size = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    size = fn();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["result"] = static_cast<double>(size);
}

void search(benchmark::State& state, std::string query, std::optional<std::string> lang, int count) {
  auto& lib = library(count);
  timed(state, [&] {
    auto g = lib.songs.lock();
    ordered_json answer = lyrics::search_songs(*g, query, lang);
    benchmark::DoNotOptimize(answer);
    return answer.size();
  });
}

void BM_GetSong(benchmark::State& state) {
  auto& lib = library();
  timed(state, [&] {
    auto g = lib.songs.lock();
    ordered_json answer = lyrics::get_song(*g, lib.six_stanza_id, 4, 3);
    benchmark::DoNotOptimize(answer);
    return answer["slides"].size();
  });
}

void BM_CreateSong(benchmark::State& state) {
  auto& lib = library();
  const auto en = verse_texts("engweb");
  std::mt19937 rng(7);
  std::vector<lyrics::SongInput> inputs;
  for (int i = 0; i < 64; ++i)
    inputs.push_back({lyric_line(en, rng), "en", make_body(en, false, i % 10 == 0, 5, rng), std::nullopt, "Someone",
                      std::nullopt});
  std::size_t i = 0;
  timed(state, [&] {
    auto g = lib.songs.lock();
    ordered_json answer = lyrics::create_song(*g, inputs[i++ % inputs.size()]);
    benchmark::DoNotOptimize(answer);
    return std::size_t{1};
  });
}

// preview_slides on a body just under the size limit, in shapes that once made the parser
// quadratic (every "[" searched to the end of the line for its "]"). No library needed.
void preview(benchmark::State& state, std::string body) {
  timed(state, [&] {
    ordered_json answer = lyrics::preview_slides(body);
    benchmark::DoNotOptimize(answer);
    return answer.size();
  });
}

// Start-up's catch-up when a library's keyed Latin text is missing or was made by an older
// derivation (the first start of this version on an existing library): every song derived
// again in batches of the start-up size, the way start-up does it. lock_p50/p99_ms is how
// long the song library's lock is held at a time (a batch's read, or its write), total_s
// the whole library, result the number of batches.
void BM_RefreshSearchLatin(benchmark::State& state) {
  auto& lib = library();
  std::vector<double> ms;
  double total = 0;
  std::size_t batches = 0;
  const auto locked = [&](auto&& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    auto g = lib.songs.lock();
    fn(*g);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  };
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto g = lib.songs.lock();
      g->exec("UPDATE songs SET search_latin = NULL; UPDATE derived SET stamp = 'older', next_id = NULL");
    }
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    while (true) {
      std::optional<lyrics::SearchLatinBatch> batch;
      locked([&](sql::Db& db) { batch = lyrics::read_search_latin_batch(db, lyrics::kSearchRefreshBatch); });
      if (!batch) break;
      lyrics::derive_search_latin(*batch);
      locked([&](sql::Db& db) { lyrics::store_search_latin(db, *batch); });
      ++batches;
      if (batch->last) break;
    }
    total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  std::sort(ms.begin(), ms.end());
  state.counters["lock_p50_ms"] = ms[ms.size() / 2];
  state.counters["lock_p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["total_s"] = total;
  state.counters["result"] = static_cast<double>(batches);
}

std::string up_to_limit(const std::string& piece, const std::string& tail = "") {
  std::string out;
  while (out.size() + piece.size() + tail.size() <= lyrics::kMaxBodyBytes) out += piece;
  return out + tail;
}

const struct {
  const char* name;
  const char* query;
  const char* lang;
} kSearches[] = {
    {"one-word/grace", "grace", nullptr},
    {"one-word/lord", "lord", nullptr},
    {"one-word/jerusalem", "jerusalem", nullptr},
    {"one-word/lord-en-only", "lord", "en"},
    {"two-word-prefix/amazing-gra", "amazing gra", nullptr},
    {"two-word-prefix/holy-sp", "holy sp", nullptr},
    {"two-word-prefix/the-l", "the l", nullptr},
    {"indic/ml-yahova", "യഹോവ", nullptr},
    {"indic/ml-prefix", "യഹോവ ദൈ", nullptr},
    {"indic/ta-karthar", "கர்த்தர்", nullptr},
    {"indic/ta-prefix", "கர்த்தர் தே", nullptr},
    {"indic/latin-translit", "kara", nullptr},
    {"blank/ml-by-title", "", "ml"},
};

const int kRegistered = [] {
  for (const int count : {kChurchLibrary, kLargeLibrary})
    for (const auto& s : kSearches)
      benchmark::RegisterBenchmark(
          (std::string("search_songs/") + (count == kChurchLibrary ? "5k/" : "") + s.name).c_str(), search,
          std::string(s.query), s.lang ? std::optional<std::string>(s.lang) : std::nullopt, count)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(200);
  benchmark::RegisterBenchmark("get_song/maxLines4-transpose3-6stanzas", BM_GetSong)
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(2000);
  benchmark::RegisterBenchmark("create_song", BM_CreateSong)->Unit(benchmark::kMicrosecond)->Iterations(300);
  benchmark::RegisterBenchmark("refresh_search_latin/whole-library", BM_RefreshSearchLatin)
      ->Unit(benchmark::kSecond)
      ->Iterations(1);
  // A query of one word thousands of times; it is read as that word once.
  std::string the;
  for (int i = 0; i < 4000; ++i) the += "the ";
  benchmark::RegisterBenchmark("search_songs/hostile/the-x4000", search, the, std::nullopt, kLargeLibrary)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20);
  const std::pair<const char*, std::string> bodies[] = {
      {"1MB-stanzas", up_to_limit("#Verse\n[G]Amazing grace how [D]sweet the sound\nThat saved a wretch\n\n")},
      {"1MB-open-brackets-one-line", up_to_limit("[", "]")},
      {"1MB-open-brackets-then-chord", up_to_limit("[", "G]")},
      {"1MB-short-lines", up_to_limit("a\n")},
  };
  for (const auto& [name, body] : bodies)
    benchmark::RegisterBenchmark((std::string("preview_slides/") + name).c_str(), preview, body)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
