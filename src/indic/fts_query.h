#pragma once
// What the operator typed into a search box, as an FTS5 match expression. Song search
// and Bible search read a query the same way: every word quoted (inner quotes doubled)
// so nothing typed is read as query syntax, the last word also a prefix.
//
// The cost of a match grows with the number of terms times the rows each one matches, so
// a query is bounded before it reaches the index: at most kMaxQueryChars code points are
// read, a word typed again adds nothing (it would match the same rows), and at most
// kMaxQueryTerms terms are kept. A query a person types is far inside these bounds and
// finds exactly what it found before.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fts {

inline constexpr std::size_t kMaxQueryChars = 1000;
inline constexpr std::size_t kMaxQueryTerms = 64;

// The words that go into the expression, in order, the last one being the prefix word:
// NFC, control characters read as spaces (SQLite ends a query at a NUL), split at
// Unicode white space, earlier words typed again left out.
std::vector<std::string> query_words(std::string_view typed);

// "love one anoth" → "\"love\" \"one\" \"anoth\"*"; nullopt when no word was typed.
std::optional<std::string> match_expression(std::string_view typed);

// For an index that also holds keyed Latin text (indic/latin_key.h) in `latin_column`: a
// query typed in Latin letters matches its words as typed in `columns` (an FTS5 column
// filter: "text" or "{title search_text}") or their Latin keys in `latin_column`, the
// last key also a prefix; any other query matches `columns` as match_expression would.
// "Yeshu karth" → {title search_text} : ("Yeshu" "karth"*) OR search_latin : ("yisu" "kart"*).
// The column names are the caller's constants and stand in the expression as given.
std::optional<std::string> match_expression(std::string_view typed, std::string_view columns,
                                            std::string_view latin_column);

// The words as typed, in order (a word typed twice stays twice), as one phrase at the start
// of `column`, the last word also a prefix: "Holy, holy h" → title : ^ "Holy, holy h" *.
// nullopt when no word was typed.
std::optional<std::string> start_expression(std::string_view typed, std::string_view column);
// The same for the Latin keys of a query typed in Latin letters, at the start of
// `latin_column`; `keys` is how many key words the phrase has. nullopt for any other query.
struct KeyedStart {
  std::string expression;
  std::size_t keys = 0;
};
std::optional<KeyedStart> latin_start_expression(std::string_view typed, std::string_view latin_column);

}  // namespace fts
