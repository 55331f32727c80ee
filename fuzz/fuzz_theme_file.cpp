// Theme files come from anywhere. The reader must refuse every malformed file with one of
// its messages (never crash, hang or read out of bounds), and a file it accepts must
// survive being written again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/errors.h"
#include "themes/theme_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  themes::ThemeFile file;
  try {
    file = themes::parse_theme_file(bytes);
  } catch (const app::CommandError&) {
    return 0;
  }
  try {
    themes::normalise_theme_name(file.name);
    themes::validate(file.theme);
  } catch (const app::CommandError&) {
    return 0;
  }
  std::vector<std::pair<std::string, std::string>> pictures;
  for (const auto& p : file.pictures) pictures.emplace_back(p.name, std::string(p.bytes));
  std::string again;
  try {
    again = themes::build_theme_file(file.name, file.theme, pictures);
  } catch (const app::CommandError&) {
    return 0;  // larger than the limit once written out in full
  }
  const themes::ThemeFile reread = themes::parse_theme_file(again);
  themes::Theme theme = reread.theme;
  themes::validate(theme);
  if (ordered_json(theme) != ordered_json(file.theme) || reread.name != file.name ||
      reread.pictures.size() != file.pictures.size())
    std::abort();
  for (std::size_t i = 0; i < file.pictures.size(); ++i)
    if (reread.pictures[i].name != file.pictures[i].name || reread.pictures[i].bytes != file.pictures[i].bytes)
      std::abort();
  return 0;
}
