#pragma once
// Installed font families and the scripts each can draw, so font pickers only offer
// fonts that can render the language being set.
#include <filesystem>
#include <string>
#include <vector>

#include "util/json.h"

namespace themes {

struct SystemFont {
  std::string name;                  // family name
  std::vector<std::string> scripts;  // script codes of kScriptTests, no repeats
};
void to_json(ordered_json& j, const SystemFont& f);

// Scans every TrueType/OpenType file (ttf, ttc, otf, otc in any case) under the folders,
// sub-folders included, in folder order. Faces are merged by exact family name, hidden
// faces (name beginning with ".") and blank names skipped, and the result sorted by the
// lower-cased name. Unreadable folders and files are skipped; it never fails.
std::vector<SystemFont> scan_fonts(const std::vector<std::filesystem::path>& folders);

// The font folders fontconfig is configured with (system, local and the user's own).
std::vector<std::filesystem::path> system_font_folders();

// Command: the system's fonts, scanned once per process. Concurrent first calls wait for
// the one scan.
std::vector<SystemFont> list_system_fonts();

}  // namespace themes
