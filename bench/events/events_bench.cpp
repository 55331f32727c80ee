// Run sheets and media imports at realistic sizes:
//  - list_event_items on a 60-item run sheet mixing songs, Bible passages in three real
//    versions (WEB, Malayalam 1910, Tamil 1957 from the shared test data), media items,
//    slides, clocks and timers, with backgrounds and themes set here and there;
//  - export_run_sheet_text of that run sheet with lyrics and chords;
//  - import of a 500 MB video next to `cp` of the same file (the file is made in the
//    temporary folder, TMPDIR, when the benchmark starts and deleted when it ends).
// Latencies are reported as p50/p99 counters in microseconds, throughput in MB/s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "events/migrate.h"
#include "lyrics/migrate.h"
#include "events/events.h"
#include "events/export.h"
#include "events/items.h"
#include "events/resolve.h"
#include "fixture.h"
#include "lyrics/songs.h"
#include "media/import.h"

namespace {

using namespace bible_test;

// A hymn-sized song: four stanzas of four chorded lines.
std::string song_body(int n) {
  static const char* chords[] = {"G", "C", "D", "Em", "Am", "D7", "G/B", "Cmaj7"};
  std::string body;
  for (int s = 0; s < 4; ++s) {
    // The first three stanzas are numbered verses and the fourth is the chorus, which stands once
    // at the end.
    body += s == 3 ? "#Chorus\n" : "#Verse " + std::to_string(s + 1) + "\n";
    for (int l = 0; l < 4; ++l) {
      body += "[" + std::string(chords[(n + s + l) % 8]) + "]Words of song " + std::to_string(n) + " line " +
              std::to_string(l) + " [" + chords[(n + l + 3) % 8] + "]sing along to the [" + chords[(n + 5) % 8] +
              "]end\n";
    }
    body += "\n";
  }
  return body;
}

// Member order matters: fx comes first because both database paths lie in its folder, and members
// are destroyed in reverse, so the databases and the store go before the fixture does.
struct World {
  StoreFixture fx;
  std::unique_ptr<bible_store::BibleStore> store;
  core::Locked<sql::Db> events{(fx.dir.path() / "events.db").string()};
  core::Locked<sql::Db> songs{(fx.dir.path() / "songs.db").string()};
  std::int64_t event_id = 0;
  // Song id as text, mapped to a transposition from -2 to 2; filled along with the run sheet and
  // passed to the text export.
  std::map<std::string, std::int64_t> transposes;

  World() {
    for (const char* id : {"engweb", "mal1910", "tamov1957"})
      fs::create_symlink(real_bible(id), fx.resource / (std::string(id) + ".sqlite"));
    store = fx.open();
    // Events before songs, the same lock order as in the benchmarks below. Both guards last until
    // the constructor ends.
    auto ev = events.lock();
    auto so = songs.lock();
    events::migrate_events(*ev);
    lyrics::create_first_songs_layout(*so);
    lyrics::migrate_songs(*so);
    // A library of 500 songs, of which the run sheet uses 20.
    std::vector<std::int64_t> song_ids;
    {
      // One transaction around all 500 inserts, so the set-up doesn't pay for a commit per song.
      sql::Transaction tx(*so);
      for (int i = 0; i < 500; ++i) {
        lyrics::SongInput in;
        in.title = "Song " + std::to_string(i);
        in.lang = "en";
        in.body = song_body(i);
        in.key = "G";
        in.author = i % 2 ? std::optional<std::string>("Author " + std::to_string(i)) : std::nullopt;
        song_ids.push_back(lyrics::create_song(*so, in));
      }
      tx.commit();
    }
    std::vector<std::int64_t> media_ids;
    // Even indexes are images and odd ones videos. The picks below rely on this: 0 and 2 are
    // images, 1 is a video.
    for (int i = 0; i < 10; ++i) {
      (*ev).run("INSERT INTO media (kind, name, file, bytes) VALUES (?1, ?2, 'x', 1)",
                std::string(i % 2 ? "video" : "image"), "Media " + std::to_string(i));
      media_ids.push_back((*ev).last_insert_rowid());
    }
    event_id = events::create_event(*ev, {"Sunday"});
    events::set_event_background(*ev, event_id, {"media", std::nullopt, media_ids[0], 30, std::nullopt, std::nullopt});
    events::set_event_theme(*ev, event_id, 2);
    const std::vector<std::vector<std::string>> versions = {
        {"engweb", "mal1910", "tamov1957"}, {"mal1910", "engweb"}, {"tamov1957"}};
    const char* books[] = {"JHN", "PSA", "GEN", "ROM", "MAT"};
    // Each remainder of 6 comes up ten times in 60 items, which gives 20 songs, 20 Bible passages,
    // 10 media items and 10 from the default case.
    for (int i = 0; i < 60; ++i) {
      json item;
      switch (i % 6) {
        case 0:
        case 3:
          // i is a multiple of 3 up to 57, so i * 7 runs from 0 to 399 in steps of 21: 20
          // different songs, with no wrap at 500.
          item = {{"kind", "song"}, {"song_id", song_ids[static_cast<std::size_t>(i * 7 % 500)]}};
          transposes[std::to_string(song_ids[static_cast<std::size_t>(i * 7 % 500)])] = i % 5 - 2;
          break;
        case 1:
        case 4:
          item = {{"kind", "bible"}, {"translations", versions[static_cast<std::size_t>(i % 3)]},
                  {"book", books[i % 5]}, {"chapter", 1 + i % 3}, {"verse_start", 1}, {"verse_end", 1 + i % 8}};
          break;
        case 2:
          // i is even here, so i % 4 is 2 or 0: item 2 is a video using media_ids[1], item 8 an
          // image using media_ids[2]. Kind and media row have to agree.
          item = {{"kind", i % 4 ? "video" : "image"}, {"media_id", media_ids[static_cast<std::size_t>(i % 4 ? 1 : 2)]}};
          break;
        default:
          item = i % 4 ? json{{"kind", "slide"}, {"body", "Welcome\nto our service\n\nPlease stand"}}
                       : json{{"kind", "timer"}, {"timer_mode", "down"}, {"duration_secs", 300}};
      }
      const auto id = events::add_event_item(*ev, event_id, item.get<events::ItemInput>());
      // Items 5, 15, ... 55 get their own colour, and items 7, 22, 37 and 52 their own theme; no
      // item gets both.
      if (i % 10 == 5) events::set_item_background(*ev, id, {"color", "#112233", std::nullopt, 0, std::nullopt, std::nullopt});
      if (i % 15 == 7) events::set_item_theme(*ev, id, 3);
    }
  }
};

// Built on the first call, which the benchmarks make before their timed loop, so the set-up stays
// out of the figures.
World& world() {
  static World w;
  return w;
}

// Times each call on its own, since the library by itself reports only a mean. The samples are
// local, so a repeated run with another iteration count starts afresh.
template <class F>
void timed(benchmark::State& state, F&& fn) {
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  // Takes the sorted sample at p * size, capped at the last one: of 200 samples, p50 is index 100
  // and p99 index 198. Needs at least one sample.
  auto at = [&](double p) { return us[std::min(us.size() - 1, static_cast<std::size_t>(p * us.size()))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}

// As the command does it: the events lock, the song library's, then the Bibles'.
void BM_ListEventItems(benchmark::State& state) {
  auto& w = world();
  // Made once outside the timed call, so only its use is measured.
  const auto names = events::store_book_names(*w.store);
  std::size_t n = 0;
  timed(state, [&] {
    // The guards are released when the lambda returns, before the clock is read again, so taking
    // and releasing both locks counts in each sample.
    auto ev = w.events.lock();
    auto so = w.songs.lock();
    const ordered_json out = events::list_event_items(*ev, *so, w.event_id, names);  // JSON included
    n = out.size();
  });
  state.counters["items"] = static_cast<double>(n);
}
BENCHMARK(BM_ListEventItems)->Unit(benchmark::kMicrosecond);

void BM_ExportRunSheetText(benchmark::State& state) {
  auto& w = world();
  const auto names = events::store_book_names(*w.store);
  std::size_t bytes = 0;
  timed(state, [&] {
    auto ev = w.events.lock();
    auto so = w.songs.lock();
    bytes = events::export_run_sheet_text(*ev, *so, w.event_id, true, true, w.transposes, names).size();
  });
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportRunSheetText)->Unit(benchmark::kMicrosecond);

// ---- import of a 500 MB video ------------------------------------------------------

constexpr std::size_t kVideoBytes = 500ull * 1024 * 1024;

struct BigVideo {
  fs::path dir;
  fs::path file;
  BigVideo() {
    std::random_device rd;
    // A random suffix keeps two runs at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("cw-events-bench-" + std::to_string(rd()));
    fs::create_directories(dir / "media");
    file = dir / "sermon.mp4";
    std::string chunk(1 << 20, '\0');
    // The fixed seed gives the same bytes on every run.
    std::mt19937_64 rng(42);
    for (std::size_t i = 0; i + 8 <= chunk.size(); i += 8) {
      const auto v = rng();
      std::memcpy(&chunk[i], &v, 8);
    }
    // An MP4 opening: a four-byte box size (0x18 is 24), then "ftyp" and the brand "isom". The
    // literal is split because "f" would otherwise be read as a further hex digit of \x18, and the
    // length is explicit because of the zero bytes.
    std::memcpy(chunk.data(), "\0\0\0\x18" "ftypisom", 12);
    // A failed open shows up at the first write, which then returns -1 and aborts. The fsync
    // before closing keeps write-back of this file from running into the timed copies.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::size_t done = 0; done < kVideoBytes; done += chunk.size()) {
      if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) std::abort();
      chunk[12] = static_cast<char>(done);  // no two megabytes alike
    }
    ::fsync(fd);
    ::close(fd);
  }
  ~BigVideo() {
    // With an error code, a failed delete doesn't throw out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

BigVideo& video() {
  static BigVideo v;
  return v;
}

void report_rate(benchmark::State& state) {
  // Five iterations make 5 * 524,288,000 bytes, which the library divides by the measured time.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kVideoBytes));
}

void BM_ImportVideo500MB(benchmark::State& state) {
  auto& v = video();
  // In memory, so database writes add no disk work to the file import being measured.
  core::Locked<sql::Db> db(":memory:");
  db.with([](sql::Db& d) { events::migrate_events(d); });
  for (auto _ : state) {
    const auto rec = media::import_file(db, v.dir / "media", v.file);
    // Deleting the copy is not timed, and it keeps five runs from piling up 2.5 GB.
    state.PauseTiming();
    fs::remove(rec.path);
    state.ResumeTiming();
  }
  report_rate(state);
}
BENCHMARK(BM_ImportVideo500MB)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CpVideo500MB(benchmark::State& state) {
  auto& v = video();
  // The same folder the import writes to, so both benchmarks use the same disk.
  const fs::path out = v.dir / "media" / "cp-copy.mp4";
  for (auto _ : state) {
    pid_t pid = 0;
    // argv needs writable char pointers, so these strings must live until the spawn has returned.
    std::string a0 = "cp", a1 = v.file.string(), a2 = out.string();
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) std::abort();
    int status = 0;
    // waitpid returns -1 when a signal interrupts it, so it is called again until the child has
    // been collected.
    while (waitpid(pid, &status, 0) < 0) {
    }
    state.PauseTiming();
    fs::remove(out);
    state.ResumeTiming();
  }
  report_rate(state);
}
// Real time, because the copying happens in a child process whose CPU time is not this one's.
BENCHMARK(BM_CpVideo500MB)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The shared World and BigVideo are destroyed when main returns normally, which deletes the
// video's folder; an abort skips that.
BENCHMARK_MAIN();
