#pragma once
// Where the program's read-only files are: the resources (seed song library, cross
// references, shipped Bibles) and the pages. Worked out from where the executable is,
// never from a path compiled into it, so a build can be moved or installed.
#include <filesystem>

namespace core {

struct InstallDirs {
  std::filesystem::path resources;
  std::filesystem::path pages;
  bool operator==(const InstallDirs&) const = default;
};

// For an executable at `exe`:
//   installed as <prefix>/bin/candlewick  → <prefix>/share/candlewick/{data,ui}
//   run from a build folder (a folder at or above it holds CMakeCache.txt)
//                                         → the source tree's data/ and ui/
//   anything else                         → data/ and ui/ below the working folder
InstallDirs find_install_dirs(const std::filesystem::path& exe);

// The running program's folders (from /proc/self/exe), worked out once.
const InstallDirs& install_dirs();

}  // namespace core
