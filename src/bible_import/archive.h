#pragma once
// Files inside a .zip or .tar(.gz) archive, read into memory. Nothing is ever extracted:
// an entry's name is only compared, never used as a path, so names like "../x" or "/etc/x"
// cannot reach the file system.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bible_import {

struct ArchiveEntry {
  std::string name;
  std::string bytes;
};

// The regular-file entries whose names `wanted` accepts, sorted by name. Throws
// core::CommandError when the bytes are not a readable archive, or with too_large when the
// archive's entries, accepted or not, hold more than max_total bytes once unpacked
// (counted as they are read, whatever sizes the archive announces).
std::vector<ArchiveEntry> read_archive(std::string_view bytes, const std::function<bool(std::string_view)>& wanted,
                                       std::uint64_t max_total, const std::string& too_large);

}  // namespace bible_import
