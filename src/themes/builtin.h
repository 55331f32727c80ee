#pragma once
// The nine themes every installation starts with (and gets back after a reset), in the
// order they are inserted into an empty `themes` table. The ninth, the stream lower third,
// came later: the events.db ladder adds it to the themes of an older file.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "themes/theme.h"
#include "util/json.h"

namespace themes {

inline constexpr std::string_view kStreamLowerThird = "Lower third for streams";

// Name and theme record of each built-in theme, in insertion order.
std::vector<std::pair<std::string, Theme>> builtin_theme_records();

// The same, each theme serialised with every key in record order (what the table stores).
std::vector<std::pair<std::string, ordered_json>> builtin_themes();

}  // namespace themes
