// Runs the USFM fuzz target's checks over its seed corpus and over the kept hostile inputs
// (tests/fixtures/bible_import/regressions/usfm_file/), so a fault fixed once stays fixed in
// the ordinary test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../../../fuzz/usfm_checks.h"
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

TEST(UsfmFuzzRegressions, EverySeedIsABible) {
  const auto seeds = files_in(kSource / "fuzz/corpus/usfm_file");
  EXPECT_GE(seeds.size(), 5u);
  for (const auto& f : seeds) {
    SCOPED_TRACE(f.string());
    EXPECT_TRUE(fuzz_checks::check_usfm_file(files::read_all(f)));
  }
}

// Each kept input is handled the way it must be: refused with a reader's message, or read
// into verses that keep every property (the checks abort on a broken one). A missing or new
// file fails too, so the folder and this table stay in step.
TEST(UsfmFuzzRegressions, KeptInputsAreHandled) {
  const std::map<std::string, bool> accepted = {
      {"nested-notes.bin", true},            // thousands of open footnotes inside a verse
      {"huge-numbers.bin", true},            // chapter and verse numbers past any integer
      {"markers-at-end.bin", true},          // word attributes cut off by the end of the file
      {"lone-backslashes.bin", true},        // backslashes that open no marker are text
      {"bare-id.bin", false},                // \id and nothing else
      {"not-utf8.bin", false},
      {"zip-traversal-names.bin", true},     // "../" and absolute names, read in memory only
      {"tgz-cut-short.bin", false},
  };
  const auto kept = files_in(kSource / "tests/fixtures/bible_import/regressions/usfm_file");
  std::map<std::string, bool> got;
  for (const auto& f : kept) {
    SCOPED_TRACE(f.string());
    EXPECT_NO_THROW(got[f.filename().string()] = fuzz_checks::check_usfm_file(files::read_all(f)));
  }
  EXPECT_EQ(got, accepted);
}

}  // namespace
