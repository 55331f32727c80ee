// Runs the song-file fuzz target's checks over its seed corpus and over the kept hostile
// inputs (tests/fixtures/song_import/regressions/song_file/), so a fault fixed once stays
// fixed in the ordinary test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../../../fuzz/song_checks.h"
#include "util/files.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource(CANDLEWICK_SOURCE_DIR);

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && it->path().filename().string()[0] != '.') out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SongFuzzRegressions, EverySeedIsASong) {
  const auto seeds = files_in(kSource / "fuzz/corpus/song_file");
  EXPECT_GE(seeds.size(), 5u);
  for (const auto& f : seeds) {
    SCOPED_TRACE(f.string());
    EXPECT_TRUE(fuzz_checks::check_song_file(files::read_all(f)));
  }
}

// Each kept input is handled the way it must be: refused with a reader's message, or read
// into a song that keeps every property (the checks abort on a broken one). A missing or
// new file fails too, so the folder and this table stay in step.
TEST(SongFuzzRegressions, KeptInputsAreHandled) {
  const std::map<std::string, bool> accepted = {
      {"entity-expansion.bin", false},       // entity declarations: refused, never expanded
      {"external-entity-utf16.bin", false},  // the same in UTF-16, seen only after parsing
      {"deep-tags.bin", true},
      {"far-chord-column.bin", true},        // a chord far past the end of its lyric line
      {"lone-carriage-return.bin", true},    // a bare CR once stayed inside a body line
      {"chordpro-unclosed.bin", true},
      {"chordpro-meta-language-garbage.bin", true},  // "et: softly" once became the language
      {"chordpro-title-byte-order-mark.bin", true},  // a title that began with an invisible mark
      {"text-header-only.bin", false},               // a body with a header and no lyrics
  };
  const auto kept = files_in(kSource / "tests/fixtures/song_import/regressions/song_file");
  std::map<std::string, bool> got;
  for (const auto& f : kept) {
    SCOPED_TRACE(f.string());
    EXPECT_NO_THROW(got[f.filename().string()] = fuzz_checks::check_song_file(files::read_all(f)));
  }
  EXPECT_EQ(got, accepted);
}

}  // namespace
