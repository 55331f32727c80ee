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

// Each kept input once crashed or broke a property. Its outcome now has to be an answer:
// accepted, or refused with the reader's own error (the checks return which, and abort on
// a broken property); any other exception escaping is the fault coming back. An empty or
// missing folder fails, so a moved folder cannot turn this into a test of nothing.
TEST(FuzzRegressions, KeptInputsAreHandled) {
  const struct {
    const char* name;
    bool (*check)(std::string_view);
  } targets[] = {{"theme_file", fuzz_checks::check_theme_file}, {"theme_json", fuzz_checks::check_theme_json}};
  for (const auto& t : targets) {
    const fs::path dir = kSource / "tests/fixtures/themes/regressions" / t.name;
    const auto kept = files_in(dir);
    EXPECT_FALSE(kept.empty()) << "no kept inputs in " << dir.string() << " (missing or empty)";
    for (const auto& f : kept) {
      SCOPED_TRACE(f.string());
      EXPECT_NO_THROW(t.check(files::read_all(f)));
    }
  }
}
