// The song-body fuzz target's checks over its seeds and kept inputs (see fuzz_regressions.h):
// bodies with headers, chords and transliteration, slides split at every size, and editor
// cards with blank, missing and header-like fields through compose_body. A broken
// property aborts the test program.
#include <gtest/gtest.h>

#include "../../../fuzz/lyrics_checks.h"
#include "../fuzz_regressions.h"

namespace {

TEST(SongBodyFuzzInputs, KeepEveryProperty) {
  const auto all = fuzz_regressions::all_inputs("lyrics", "song_body");
  ASSERT_GE(all.size(), 3u);
  for (const auto& [name, bytes] : all) {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW(fuzz_checks::check_song_body(bytes));
  }
}

}  // namespace
