#include "util/fts_query.h"

#include <unordered_set>

#include "util/unicode.h"

namespace fts {

std::vector<std::string> query_words(std::string_view typed) {
  std::string text = unicode::nfc(unicode::prefix(typed, kMaxQueryChars));
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  std::vector<std::string> words = unicode::split_whitespace(text);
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

std::optional<std::string> match_expression(std::string_view typed) {
  const auto words = query_words(typed);
  if (words.empty()) return std::nullopt;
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

}  // namespace fts
