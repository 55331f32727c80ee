#pragma once
// The properties the search-query fuzz target checks, shared with the regression test that
// runs every kept input (tests/fixtures/indic/regressions/fts_query/) through them: the
// words are bounded, non-empty, free of white space and control characters and never
// repeated (but for the last, prefix word); the expression made of them is one the full-text
// index takes, with the tokenizers the song and Bible indexes use. A broken property aborts.
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "indic/fts_query.h"
#include "indic/indic.h"
#include "util/sqlite.h"
#include "util/unicode.h"

namespace fuzz_checks {

inline sql::Db& search_tables() {
  static sql::Db db = [] {
    sql::Db d(":memory:");
    d.exec("CREATE VIRTUAL TABLE songs_fts USING fts5(title, search_text, tokenize=\"" +
           indic::indic_tokenize_option() + "\");"
           "CREATE VIRTUAL TABLE verses USING fts5(text, tokenize=\"porter unicode61 tokenchars '" +
           indic::indic_tokenchars() + "'\");"
           "INSERT INTO songs_fts VALUES ('Amazing grace', 'how sweet the sound');"
           "INSERT INTO verses VALUES ('For God so loved the world');");
    return d;
  }();
  return db;
}

inline void check_search_query(std::string_view typed) {
  const auto words = fts::query_words(typed);
  if (words.size() > fts::kMaxQueryTerms) std::abort();
  std::size_t chars = 0;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.empty()) std::abort();
    for (const char c : w)
      if (static_cast<unsigned char>(c) < 0x20 || c == ' ') std::abort();
    if (i + 1 < words.size() && !seen.insert(w).second) std::abort();
    chars += unicode::to_u32(w).size();
  }
  // NFC may compose or decompose a little; far beyond the bound means it was not applied.
  if (chars > 4 * fts::kMaxQueryChars) std::abort();

  const auto expr = fts::match_expression(typed);
  if (expr.has_value() == words.empty()) std::abort();
  if (!expr) return;
  for (const char* table : {"songs_fts", "verses"}) {
    auto st = search_tables().prepare(std::string("SELECT count(*) FROM ") + table + " WHERE " + table + " MATCH ?1");
    st.bind(1, *expr);
    try {
      st.step();
    } catch (const sql::SqliteError&) {
      std::abort();  // a query the index refuses is an error text shown to the operator
    }
  }
}

}  // namespace fuzz_checks
