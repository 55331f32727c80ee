#pragma once
// Theme files (".cwtheme"): one theme with the library pictures it shows, so it can move
// between installations.
//
//   offset 0   8 bytes  "CWTHEME1"
//   offset 8   4 bytes  n, little-endian: length of the header
//   offset 12  n bytes  header, UTF-8 JSON: format, version, name, theme, pictures
//   then the bytes of each picture in header order, back to back
//
// In the file, picture references in the theme (the background's and image layers'
// media_id) are 0-based indexes into `pictures`, not library ids.
//
// A theme file is outside input: every size is checked against the limits before the
// part it describes is parsed, and the reader never trusts a length it was given.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/locked.h"
#include "themes/theme.h"
#include "util/sqlite.h"

namespace themes {

namespace fs = std::filesystem;

inline constexpr std::string_view kThemeMagic = "CWTHEME1";
inline constexpr std::int64_t kThemeFileVersion = 1;
inline constexpr std::size_t kMaxThemePictures = 20;
inline constexpr std::uint64_t kMaxThemeFileBytes = 209'715'200;  // 200 MiB
inline constexpr std::uint64_t kMaxThemeHeaderBytes = 1'048'576;  // 1 MiB

struct ThemeFilePicture {
  std::string name;
  std::string_view bytes;  // points into the file's bytes
};

struct ThemeFile {
  std::string name;
  Theme theme;  // picture references are indexes into `pictures`
  std::vector<ThemeFilePicture> pictures;
};

// Reads a whole theme file held in memory. Throws core::CommandError with "This is not a
// valid theme file.", "This theme file was made by a newer version of the app." or "A theme
// file can hold at most 20 pictures.". The theme is decoded, not yet validated.
ThemeFile parse_theme_file(std::string_view bytes);

// Builds the bytes of a theme file. `pictures` are (name, bytes) in index order.
std::string build_theme_file(const std::string& name, const Theme& theme,
                             const std::vector<std::pair<std::string, std::string>>& pictures);

// "Choose a .cwtheme file." unless path is absolute and ends in ".cwtheme" (any case).
void check_theme_path(const std::string& path);

// The `export_theme` and `import_theme` commands (blocking pool): the events lock is
// taken only for the database steps, never while the file is read or written.
void export_theme_file(core::Locked<sql::Db>& events, const fs::path& media_dir, std::int64_t id,
                       const std::string& path);
std::int64_t import_theme_file(core::Locked<sql::Db>& events, const fs::path& media_dir, const std::string& path);

}  // namespace themes
