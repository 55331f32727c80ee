// Runs the fuzz targets' checks over their seed corpus and over every input the fuzzer
// ever found a fault with (tests/fixtures/themes/regressions/<target>/), so a fixed fault
// stays fixed in the ordinary test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../../../fuzz/theme_checks.h"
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

}  // namespace

TEST(FuzzRegressions, SeedsAreAcceptedAndRoundTrip) {
  const struct {
    const char* name;
    bool (*check)(std::string_view);
  } targets[] = {{"theme_file", fuzz_checks::check_theme_file}, {"theme_json", fuzz_checks::check_theme_json}};
  for (const auto& t : targets) {
    const auto seeds = files_in(kSource / "fuzz/corpus" / t.name);
    EXPECT_FALSE(seeds.empty()) << t.name;
    for (const auto& f : seeds) {
      SCOPED_TRACE(f.string());
      EXPECT_TRUE(t.check(files::read_all(f)));
    }
  }
}

TEST(FuzzRegressions, KeptInputsAreHandled) {
  // Each kept input once crashed or broke a property; the checks abort if it still does.
  for (const auto& f : files_in(kSource / "tests/fixtures/themes/regressions/theme_file")) {
    SCOPED_TRACE(f.string());
    fuzz_checks::check_theme_file(files::read_all(f));
  }
  for (const auto& f : files_in(kSource / "tests/fixtures/themes/regressions/theme_json")) {
    SCOPED_TRACE(f.string());
    fuzz_checks::check_theme_json(files::read_all(f));
  }
}
