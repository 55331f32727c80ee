// Backups of a large church's library: 5,000 songs, a run sheet's worth of events and 2 GB of
// media (100 files of 20 MB), generated once in a temporary data folder.
//
//  - copy: `cp -r` of the two databases and the media folder, the yardstick of a first backup
//    (to the same disk, and to another file system: /dev/shm stands for a USB stick)
//  - first backup: into an empty backup folder (same disk: hard links, every file read once
//    for its checksum; other file system: every file copied)
//  - later backup of the unchanged library
//  - restore: a backup staged and put in place as the next start does (from the same disk:
//    hard links; from another file system: copies)
//
// CW_BENCH_BACKUP_DIR=<folder> generates the library there and keeps it (for /usr/bin/time
// runs of the program on it).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "backup/backup.h"
#include "events/migrate.h"
#include "lyrics/migrate.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kSongs = 5000;
constexpr int kMediaFiles = 100;
constexpr std::size_t kMediaBytes = 20u << 20;

struct Lab {
  fs::path root;
  fs::path data;
  bool keep = false;

  Lab() {
    if (const char* dir = std::getenv("CW_BENCH_BACKUP_DIR")) {
      root = dir;
      keep = true;
    } else {
      root = fs::temp_directory_path() / ("cw-bench-backup-" + std::to_string(::getpid()));
    }
    data = root / "data";
    if (fs::exists(data / "songs.db")) return;
    fs::create_directories(data / "media");
    fs::create_directories(data / "bibles");
    std::mt19937_64 rng(20270102);
    {
      sql::Db songs((data / "songs.db").string());
      lyrics::create_first_songs_layout(songs);
      lyrics::migrate_songs(songs);
      sql::Transaction tx(songs);
      auto ins = songs.prepare("INSERT INTO songs (title, lang, body, search_text) VALUES (?1, 'en', ?2, ?2)");
      static const char* kWords[] = {"grace", "lord", "holy", "light", "praise", "river", "mercy", "glory", "faith", "hope"};
      for (int i = 0; i < kSongs; ++i) {
        std::string body;
        for (int line = 0; line < 24; ++line) {
          for (int w = 0; w < 7; ++w) body += std::string(kWords[rng() % 10]) + (w == 6 ? "" : " ");
          body += line % 4 == 3 ? "\n\n" : "\n";
        }
        ins.bind(1, "Song " + std::to_string(i)).bind(2, body);
        ins.run();
        ins.reset();
      }
      tx.commit();
    }
    {
      sql::Db events((data / "events.db").string());
      events::migrate_events(events);
      for (int i = 0; i < kMediaFiles; ++i)
        events.run("INSERT INTO media (kind, name, file, bytes) VALUES ('video', ?1, ?2, ?3)", "clip " + std::to_string(i),
                   std::to_string(i + 1) + ".mp4", static_cast<std::int64_t>(kMediaBytes));
    }
    std::vector<std::uint64_t> block(kMediaBytes / 8);
    for (int i = 0; i < kMediaFiles; ++i) {
      for (auto& v : block) v = rng();
      std::ofstream out(data / "media" / (std::to_string(i + 1) + ".mp4"), std::ios::binary);
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(kMediaBytes));
    }
  }
  ~Lab() {
    std::error_code ec;
    if (!keep) fs::remove_all(root, ec);
  }
};

Lab& lab() {
  static Lab l;
  return l;
}

void run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) std::abort();
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

fs::path other_disk() { return fs::path("/dev/shm") / ("cw-bench-backup-" + std::to_string(::getpid())); }

void copy_library(benchmark::State& state, const fs::path& to) {
  Lab& l = lab();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(to);
    fs::create_directories(to);
    state.ResumeTiming();
    run({"cp", "-r", (l.data / "songs.db").string(), (l.data / "events.db").string(), (l.data / "media").string(), to.string()});
    run({"sync", "-f", to.string()});
  }
  fs::remove_all(to);
}

void BM_CopySameDisk(benchmark::State& state) { copy_library(state, lab().root / "cp"); }
void BM_CopyOtherDisk(benchmark::State& state) { copy_library(state, other_disk()); }

backup::BackupInfo take(const fs::path& folder) {
  Lab& l = lab();
  sql::Db songs((l.data / "songs.db").string()), events((l.data / "events.db").string());
  return backup::create_backup(backup::library_in(l.data), folder, {&songs, &events}, "manual");
}

void first_backup(benchmark::State& state, const fs::path& folder) {
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    fs::create_directories(folder);
    state.ResumeTiming();
    benchmark::DoNotOptimize(take(folder));
    run({"sync", "-f", folder.string()});
  }
  fs::remove_all(folder);
}

void BM_FirstBackupSameDisk(benchmark::State& state) { first_backup(state, lab().root / "backups"); }
void BM_FirstBackupOtherDisk(benchmark::State& state) { first_backup(state, other_disk()); }

void BM_LaterBackupUnchanged(benchmark::State& state) {
  const fs::path folder = lab().root / "backups";
  fs::remove_all(folder);
  fs::create_directories(folder);
  take(folder);
  for (auto _ : state) benchmark::DoNotOptimize(take(folder));
  fs::remove_all(folder);
}

void restore(benchmark::State& state, const fs::path& folder) {
  Lab& l = lab();
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string id = take(folder).id;
  for (auto _ : state) {
    backup::stage_restore(backup::library_in(l.data), folder, id, {});
    backup::finish_pending_restore(backup::library_in(l.data));  // what the next start does
    run({"sync", "-f", l.data.string()});
  }
  fs::remove_all(folder);
}

void BM_RestoreSameDisk(benchmark::State& state) { restore(state, lab().root / "backups"); }
void BM_RestoreFromOtherDisk(benchmark::State& state) { restore(state, other_disk()); }

}  // namespace

BENCHMARK(BM_CopySameDisk)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstBackupSameDisk)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyOtherDisk)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstBackupOtherDisk)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterBackupUnchanged)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreSameDisk)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreFromOtherDisk)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
