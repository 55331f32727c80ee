// Builds the seed song library (data/songs.db) from the song files in tools/songs/library.
// Usage: build_song_seed LIBRARY_DIR OUTPUT_DB
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "song_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LIBRARY_DIR OUTPUT_DB\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path out = argv[2];
  // Built beside the target and renamed into place, so a failed build never leaves a
  // half-filled library where the program would copy it from.
  const fs::path part = out.string() + ".part";
  try {
    fs::create_directories(out.parent_path());
    fs::remove(part);
    std::size_t n = 0;
    {
      sql::Db db(part.string());
      n = seed::build_seed(db, argv[1]);
      db.exec("VACUUM");
    }
    fs::rename(part, out);
    std::printf("%s: %zu songs\n", out.string().c_str(), n);
    return 0;
  } catch (const std::exception& e) {
    std::error_code ignored;
    fs::remove(part, ignored);
    std::fprintf(stderr, "build_song_seed: %s\n", e.what());
    return 1;
  }
}
