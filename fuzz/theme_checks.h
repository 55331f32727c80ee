#pragma once
// The properties the theme fuzz targets check, shared with the regression test that runs
// every kept input (tests/fixtures/themes/regressions/) through them. Each answers whether
// the input was accepted; a broken property aborts.
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "themes/theme.h"
#include "themes/theme_file.h"

namespace fuzz_checks {

// A theme file is refused with one of the reader's messages, or accepted; an accepted
// file that is also a valid theme is written again and reads back the same.
inline bool check_theme_file(std::string_view bytes) {
  themes::ThemeFile file;
  try {
    file = themes::parse_theme_file(bytes);
  } catch (const core::CommandError&) {
    return false;
  }
  try {
    themes::normalise_theme_name(file.name);
    themes::validate(file.theme);
  } catch (const core::CommandError&) {
    return true;
  }
  std::vector<std::pair<std::string, std::string>> pictures;
  for (const auto& p : file.pictures) pictures.emplace_back(p.name, std::string(p.bytes));
  std::string again;
  try {
    again = themes::build_theme_file(file.name, file.theme, pictures);
  } catch (const core::CommandError&) {
    return true;  // larger than the limit once written out in full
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
  return true;
}

// Theme JSON is refused by decoding (json::type_error) or validation (a message), or
// accepted; what an accepted theme stores reads back exactly the same.
inline bool check_theme_json(std::string_view text) {
  const json j = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return false;
  themes::Theme theme;
  try {
    theme = themes::decode_theme(j);
    themes::validate(theme);
  } catch (const json::type_error&) {
    return false;
  } catch (const core::CommandError&) {
    return false;
  }
  const std::string stored = ordered_json(theme).dump();
  themes::Theme reread = themes::decode_theme(json::parse(stored));
  themes::validate(reread);
  if (ordered_json(reread).dump() != stored) std::abort();
  return true;
}

}  // namespace fuzz_checks
