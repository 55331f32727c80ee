#pragma once
// Small byte-string helpers that several modules need alike. For anything a person
// reads (names, labels, lyrics) use util/unicode.h instead: these know only ASCII.
#include <string>
#include <string_view>
#include <vector>

namespace strings {

// Lower-cases A-Z only, whatever the locale: for protocol tokens (header names, media
// types, file extensions, host names), never for text in other scripts.
inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

inline std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace strings
