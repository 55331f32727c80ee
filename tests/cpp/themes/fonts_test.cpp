// The font scan, on a folder of tiny fixture fonts (tests/fixtures/fonts/make_fixture_fonts.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "themes/fonts.h"

namespace fs = std::filesystem;

namespace {

const fs::path kScan = fs::path(CANDLEWICK_SOURCE_DIR) / "tests/fixtures/fonts/scan";

ordered_json scanned(const std::vector<fs::path>& folders) { return ordered_json(themes::scan_fonts(folders)); }

}  // namespace

TEST(FontScan, MergesFamiliesSkipsHiddenAndSortsByLowerCase) {
  // Hidden (".Hidden UI") and blank names, a file that is not a font and a text file are
  // left out; "Fixture Sans" is a regular face drawing Malayalam and a bold face in a
  // sub-folder that adds Latin; the collection holds two families.
  const ordered_json want = ordered_json::parse(R"([
    {"name": "Alpha Mono", "scripts": ["latin"]},
    {"name": "beta Serif", "scripts": ["si"]},
    {"name": "Collection One", "scripts": ["hi"]},
    {"name": "Collection Two", "scripts": ["ml", "ta"]},
    {"name": "Fixture Sans", "scripts": ["ml", "latin"]},
    {"name": "Spaced Family", "scripts": ["latin", "ta"]}
  ])");
  EXPECT_EQ(scanned({kScan}), want);
  // A folder given twice (or once more as its sub-folder) is scanned once; missing
  // folders are skipped.
  EXPECT_EQ(scanned({"/nonexistent-font-folder", kScan, kScan / "sub", kScan}), want);
}

TEST(FontScan, EmptyWhenNothingIsThere) {
  EXPECT_EQ(scanned({}), ordered_json::array());
  EXPECT_EQ(scanned({"/nonexistent-font-folder"}), ordered_json::array());
}

TEST(FontScan, SystemListIsScannedOnceAndSharedByConcurrentCallers) {
  std::vector<std::future<std::vector<themes::SystemFont>>> calls;
  for (int i = 0; i < 4; ++i) calls.push_back(std::async(std::launch::async, themes::list_system_fonts));
  const auto first = ordered_json(calls[0].get());
  for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(ordered_json(calls[i].get()), first);
  EXPECT_EQ(ordered_json(themes::list_system_fonts()), first);
  // The system list is what a scan of fontconfig's folders gives.
  EXPECT_EQ(first, scanned(themes::system_font_folders()));
}
