#pragma once
// The runner behind every fuzz-regression test: a fuzz target's checks fed its seed corpus
// (fuzz/corpus/<target>/) and every input the fuzzer ever found a fault with
// (tests/fixtures/<domain>/regressions/<target>/), so a fault fixed once stays fixed in the
// ordinary test run. A check answers whether the input was accepted and aborts on a broken
// property.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "util/files.h"

namespace fuzz_regressions {

using Check = bool (*)(std::string_view);

// The files of a folder, sorted, hidden ones left out; none when the folder is missing.
inline std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && it->path().filename().string()[0] != '.') out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

// Every seed of the target is accepted. Fewer than min_seeds fails, so a moved folder
// cannot turn the test into a test of nothing.
inline void expect_seeds_accepted(std::string_view target, Check check, std::size_t min_seeds) {
  const std::filesystem::path dir = std::filesystem::path(CANDLEWICK_SOURCE_DIR) / "fuzz/corpus" / target;
  const auto seeds = files_in(dir);
  EXPECT_GE(seeds.size(), min_seeds) << "too few seeds in " << dir.string();
  for (const auto& f : seeds) {
    SCOPED_TRACE(f.string());
    EXPECT_TRUE(check(files::read_all(f)));
  }
}

// Feeds each kept input of the target to check and answers, by file name, whether it was
// accepted. Each one once crashed or broke a property, so any exception escaping the check
// is the fault coming back: it fails the test and leaves that file out of the answer. An
// empty or missing folder fails too.
inline std::map<std::string, bool> kept_input_outcomes(std::string_view domain, std::string_view target,
                                                       Check check) {
  const std::filesystem::path dir =
      std::filesystem::path(CANDLEWICK_SOURCE_DIR) / "tests/fixtures" / domain / "regressions" / target;
  const auto kept = files_in(dir);
  EXPECT_FALSE(kept.empty()) << "no kept inputs in " << dir.string() << " (missing or empty)";
  std::map<std::string, bool> got;
  for (const auto& f : kept) {
    SCOPED_TRACE(f.string());
    EXPECT_NO_THROW(got[f.filename().string()] = check(files::read_all(f)));
  }
  return got;
}

// (file name, bytes) of every seed and kept input of a target, seeds first, each group in
// name order: for targets whose checks abort on a broken property instead of answering.
inline std::vector<std::pair<std::string, std::string>> all_inputs(std::string_view domain, std::string_view target) {
  const std::filesystem::path source(CANDLEWICK_SOURCE_DIR);
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& dir : {source / "fuzz/corpus" / target, source / "tests/fixtures" / domain / "regressions" / target})
    for (const auto& f : files_in(dir)) out.emplace_back(f.lexically_relative(source).string(), files::read_all(f));
  return out;
}

}  // namespace fuzz_regressions
