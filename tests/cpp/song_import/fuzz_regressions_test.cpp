// Runs the song-file fuzz target's checks over its seed corpus and over the kept hostile
// inputs (tests/fixtures/song_import/regressions/song_file/), so a fault fixed once stays
// fixed in the ordinary test run.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../../../fuzz/song_checks.h"
#include "../fuzz_regressions.h"

namespace {

TEST(SongFuzzRegressions, EverySeedIsASong) {
  fuzz_regressions::expect_seeds_accepted("song_file", fuzz_checks::check_song_file, 5);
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
  EXPECT_EQ(fuzz_regressions::kept_input_outcomes("song_import", "song_file", fuzz_checks::check_song_file),
            accepted);
}

}  // namespace
