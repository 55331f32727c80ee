#pragma once
// Word search over one version through its search index, and the related verses of one
// verse from the cross-reference database.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/locked.h"
#include "util/json.h"
#include "util/sqlite.h"

namespace bible_store {
class BibleStore;
}

namespace bible {

// Element of `search_bible`.
struct SearchHit {
  std::string book;
  std::int64_t chapter = 0;
  std::int64_t verse = 0;
  std::string label;
  std::string text;
};
void to_json(ordered_json& j, const SearchHit& h);

// Element of `cross_refs`.
struct RelatedVerse {
  std::string reference;  // to_reference as stored
  std::string label;
  std::string book;
  std::int64_t chapter = 0;
  std::int64_t verse = 0;
  std::string text;
  std::int64_t votes = 0;
};
void to_json(ordered_json& j, const RelatedVerse& r);

// The FTS5 match expression for what the operator typed (indic/fts_query.h): every word
// quoted (so quotes, hyphens and operators in it are plain text), the last one also a
// prefix, control characters read as spaces, the query bounded. nullopt when there are no
// words. "love one anoth" → "\"love\" \"one\" \"anoth\"*".
std::optional<std::string> match_expression(std::string_view query);

inline constexpr std::int64_t kSearchLimit = 100;
inline constexpr std::int64_t kCrossRefLimit = 30;

// ---- commands ------------------------------------------------------------------------
std::vector<SearchHit> search_bible(bible_store::BibleStore& store, const std::string& translation,
                                    const std::string& query);
std::vector<RelatedVerse> cross_refs(bible_store::BibleStore& store, core::Locked<sql::Db>& crossrefs,
                                     const std::string& translation, const std::string& reference);

}  // namespace bible
