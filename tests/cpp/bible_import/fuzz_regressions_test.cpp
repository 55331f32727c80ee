// Runs the USFM fuzz target's checks over its seed corpus and over the kept hostile inputs
// (tests/fixtures/bible_import/regressions/usfm_file/), so a fault fixed once stays fixed in
// the ordinary test run.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../../../fuzz/usfm_checks.h"
#include "../fuzz_regressions.h"

namespace {

TEST(UsfmFuzzRegressions, EverySeedIsABible) {
  fuzz_regressions::expect_seeds_accepted("usfm_file", fuzz_checks::check_usfm_file, 5);
}

// Each kept input is handled the way it must be: refused with a reader's message, or read
// into verses that keep every property (the checks abort on a broken one). A missing or new
// file fails too, so the folder and this table stay in step.
TEST(UsfmFuzzRegressions, KeptInputsAreHandled) {
  const std::map<std::string, bool> accepted = {
      {"nested-notes.bin", true},            // thousands of open footnotes inside a verse
      {"huge-numbers.bin", false},           // chapter and verse numbers past any integer
      {"markers-at-end.bin", true},          // word attributes cut off by the end of the file
      {"lone-backslashes.bin", true},        // backslashes that open no marker are text
      {"bare-id.bin", false},                // \id and nothing else
      {"not-utf8.bin", false},
      {"zip-traversal-names.bin", true},     // "../" and absolute names, read in memory only
      {"tgz-cut-short.bin", false},
  };
  EXPECT_EQ(fuzz_regressions::kept_input_outcomes("bible_import", "usfm_file", fuzz_checks::check_usfm_file),
            accepted);
}

}  // namespace
