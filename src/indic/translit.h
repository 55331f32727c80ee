#pragma once
// Phonetic transliteration of Malayalam and Tamil into Latin letters, for search: the
// same engine and the same scheme tables as the pages' (ui/js/translit), so a song or
// verse is indexed under exactly the Latin spelling the operator sees on screen. The
// tables are not copied here: the build embeds the pages' scheme files and this engine
// reads the scheme text in them.
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace translit {

// A scheme text that does not follow the format (the build embeds it, so this only
// happens while someone edits a scheme file).
struct SchemeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Scheme {
  using Table = std::vector<std::pair<std::u32string, std::u32string>>;  // key → Latin, in order
  std::u32string virama;
  std::u32string inherent_vowel = U"a";
  std::u32string word_final_virama_vowel;
  std::u32string word_boundary_chars = U" ).;,\"'/%!";
  Table vowels, compounds, consonants, modifiers, finals, nasal;
};

// The scheme text of a scheme module: what stands between its first and last backquote.
std::string_view scheme_text_of_module(std::string_view module_source);
// Reads a scheme text ("name:" fields, "#" comments; see parseScheme in engine.js).
Scheme parse_scheme(std::string_view text);

// Runs the engine over UTF-8 text; anything the scheme does not know passes through.
std::string run(std::string_view text, const Scheme& scheme);

// Whether a built-in scheme exists for exactly this code ("ml", "ta").
bool supports(std::string_view code);
// The text in Latin letters, or unchanged when the code has no scheme.
std::string transliterate(std::string_view text, std::string_view code);
// The code of the first letter of the text that a built-in scheme writes ("ml" for a
// Malayalam letter, "ta" for a Tamil one), or "" when it has none.
std::string_view script_code(std::string_view text);

}  // namespace translit
