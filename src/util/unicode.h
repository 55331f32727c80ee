#pragma once
// Unicode helpers on UTF-8 strings, backed by ICU. Invalid UTF-8 is replaced by U+FFFD.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace unicode {

std::string nfc(std::string_view text);
bool is_nfc(std::string_view text);
// Full Unicode lower-case mapping (locale-independent).
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

bool is_space(char32_t c);      // Unicode White_Space
bool is_alnum(char32_t c);      // alphabetic or numeric, in any script
bool is_alpha(char32_t c);

// Trims Unicode white space at both ends / at the end only / at the start only.
std::string trim(std::string_view text);
std::string trim_end(std::string_view text);
std::string trim_start(std::string_view text);

// Splits at runs of Unicode white space, dropping empty pieces.
std::vector<std::string> split_whitespace(std::string_view text);

// Code points of a UTF-8 string, and back.
std::u32string to_u32(std::string_view text);
std::string to_utf8(std::u32string_view text);
std::string to_utf8(char32_t c);
// Number of code points.
std::size_t length(std::string_view text);
// The first n code points.
std::string prefix(std::string_view text, std::size_t n);
// Decodes bytes as UTF-8, replacing invalid sequences with U+FFFD.
std::string sanitize_utf8(std::string_view bytes);

// Replaces every "\r\n" with "\n".
std::string crlf_to_lf(std::string_view text);

// The language a text is in, told from the script most of its letters are written in
// (Malayalam, Tamil, Latin → "ml", "ta", "en"); nothing when it has no such letters.
std::optional<std::string> language_of_script(std::string_view text);

}  // namespace unicode
