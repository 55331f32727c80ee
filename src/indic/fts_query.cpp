#include "indic/fts_query.h"

#include <algorithm>
#include <unordered_set>

#include "indic/latin_key.h"
#include "util/unicode.h"

namespace fts {

namespace {

// NFC, control characters read as spaces, split at white space, within the query bounds.
std::vector<std::string> typed_words(std::string_view typed) {
  std::string text = unicode::nfc(unicode::prefix(typed, kMaxQueryChars));
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return unicode::split_whitespace(text);
}

}  // namespace

std::vector<std::string> query_words(std::string_view typed) {
  std::vector<std::string> words = typed_words(typed);
  if (words.empty()) return words;

  // The last word stays last and stays even when typed before: as a prefix it matches
  // more than the exact word does, so the exact one still narrows the search.
  std::string last = std::move(words.back());
  words.pop_back();
  std::vector<std::string> out;
  std::unordered_set<std::string_view> seen;
  for (const std::string& w : words) {
    if (out.size() + 1 >= kMaxQueryTerms) break;
    if (seen.insert(w).second) out.push_back(w);
  }
  out.push_back(std::move(last));
  return out;
}

namespace {

std::string quoted_words(const std::vector<std::string>& words) {
  std::string q;
  for (const std::string& w : words) {
    if (!q.empty()) q += ' ';
    q += '"';
    for (char c : w) {
      if (c == '"') q += '"';
      q += c;
    }
    q += '"';
  }
  q += '*';
  return q;
}

// One quoted phrase of the words, at the start of the column, the last word a prefix.
std::string start_phrase(std::string_view column, const std::vector<std::string>& words) {
  std::string q = std::string(column) + " : ^ \"";
  for (std::size_t i = 0; i < words.size() && i < kMaxQueryTerms; ++i) {
    if (i) q += ' ';
    for (char c : words[i]) {
      if (c == '"') q += '"';
      q += c;
    }
  }
  return q + "\" *";
}

}  // namespace

std::optional<std::string> match_expression(std::string_view typed) {
  const auto words = query_words(typed);
  if (words.empty()) return std::nullopt;
  return quoted_words(words);
}

std::optional<std::string> match_expression(std::string_view typed, std::string_view columns,
                                            std::string_view latin_column) {
  const auto words = query_words(typed);
  if (words.empty()) return std::nullopt;
  std::string q = std::string(columns) + " : (" + quoted_words(words) + ")";
  if (!indic::is_latin_query(typed)) return q;
  // The keys of the words, in order, each once; a word may key to several (it's → it s)
  // or to none (punctuation only).
  std::vector<std::string> keys;
  std::unordered_set<std::string> seen;
  for (const std::string& w : words)
    for (std::string& k : unicode::split_whitespace(indic::latin_key(w)))
      if (keys.size() < kMaxQueryTerms && seen.insert(k).second) keys.push_back(std::move(k));
  if (keys.empty()) return q;
  // The last typed word is the prefix word; keep its key last.
  const auto last_keys = unicode::split_whitespace(indic::latin_key(words.back()));
  if (!last_keys.empty() && keys.back() != last_keys.back()) {
    keys.erase(std::find(keys.begin(), keys.end(), last_keys.back()));
    keys.push_back(last_keys.back());
  }
  return q + " OR " + std::string(latin_column) + " : (" + quoted_words(keys) + ")";
}

std::optional<std::string> start_expression(std::string_view typed, std::string_view column) {
  const auto words = typed_words(typed);
  if (words.empty()) return std::nullopt;
  return start_phrase(column, words);
}

std::optional<KeyedStart> latin_start_expression(std::string_view typed, std::string_view latin_column) {
  if (!indic::is_latin_query(typed)) return std::nullopt;
  std::vector<std::string> keys;
  for (const std::string& w : typed_words(typed))
    for (std::string& k : unicode::split_whitespace(indic::latin_key(w)))
      if (keys.size() < kMaxQueryTerms) keys.push_back(std::move(k));
  if (keys.empty()) return std::nullopt;
  return KeyedStart{start_phrase(latin_column, keys), keys.size()};
}

}  // namespace fts
