#pragma once
// The inputs a fuzz target's checks are run over in the ordinary tests: its seed corpus
// (fuzz/corpus/<name>/) and the inputs it once failed on, kept under
// tests/fixtures/<domain>/regressions/<name>/ so a fault fixed once stays fixed.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fuzz_inputs {

namespace fs = std::filesystem;

// (file name, bytes) of every input, seeds first, each group in name order.
inline std::vector<std::pair<std::string, std::string>> inputs(const std::string& domain, const std::string& name) {
  const fs::path source(CANDLEWICK_SOURCE_DIR);
  std::vector<std::pair<std::string, std::string>> out;
  for (const fs::path& dir : {source / "fuzz/corpus" / name, source / "tests/fixtures" / domain / "regressions" / name}) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file() && it->path().filename().string()[0] != '.') files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      out.emplace_back(f.lexically_relative(source).string(), s.str());
    }
  }
  return out;
}

}  // namespace fuzz_inputs
