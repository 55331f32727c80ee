#include "core/install_dirs.h"

#include <fstream>
#include <optional>
#include <string>

namespace core {

namespace fs = std::filesystem;

namespace {

// A build folder names its source tree in CMake's cache; that line is all we read.
std::optional<fs::path> source_tree_of(const fs::path& build_dir) {
  std::ifstream cache(build_dir / "CMakeCache.txt");
  if (!cache) return std::nullopt;
  constexpr std::string_view kKey = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  for (std::string line; std::getline(cache, line);)
    if (line.starts_with(kKey)) return fs::path(line.substr(kKey.size()));
  return std::nullopt;
}

}  // namespace

InstallDirs find_install_dirs(const fs::path& exe) {
  std::error_code ec;
  const fs::path bin = exe.parent_path();
  const fs::path share = bin.parent_path() / "share" / "candlewick";
  if (bin.filename() == "bin" && fs::is_directory(share, ec)) return {share / "data", share / "ui"};
  // Test programs sit in sub-folders of the build folder, the program at its top.
  for (fs::path dir = bin; !dir.empty(); dir = dir.parent_path()) {
    if (const auto source = source_tree_of(dir)) return {*source / "data", *source / "ui"};
    if (dir == dir.root_path()) break;
  }
  return {"data", "ui"};
}

const InstallDirs& install_dirs() {
  static const InstallDirs dirs = [] {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? InstallDirs{"data", "ui"} : find_install_dirs(exe);
  }();
  return dirs;
}

}  // namespace core
