#include "bible/search.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "bible/books.h"
#include "bible/passages.h"
#include "bible_store/store.h"
#include "indic/fts_query.h"
#include "indic/latin_key.h"

namespace bible {

namespace {

// Display names by code, for labels.
std::unordered_map<std::string, std::string> names_by_code(sql::Db& bible, bool malayalam) {
  std::unordered_map<std::string, std::string> out;
  for (auto& b : read_books(bible, malayalam)) out.try_emplace(b.usfm, std::move(b.name));
  return out;
}

std::string label_of(const std::unordered_map<std::string, std::string>& names, const std::string& book,
                     std::int64_t chapter, std::int64_t verse) {
  const auto it = names.find(book);
  return reference_label(it == names.end() ? book : it->second, chapter, verse);
}

bool read_int(std::string_view text, std::int64_t& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "JHN.3.16" → book, chapter, verse; parts after a third "." are ignored.
bool split_verseid(const std::string& id, std::string& book, std::int64_t& chapter, std::int64_t& verse) {
  const auto a = id.find('.');
  if (a == std::string::npos) return false;
  const auto b = id.find('.', a + 1);
  if (b == std::string::npos) return false;
  auto c = id.find('.', b + 1);
  if (c == std::string::npos) c = id.size();
  book = id.substr(0, a);
  const std::string_view s(id);
  return read_int(s.substr(a + 1, b - a - 1), chapter) && read_int(s.substr(b + 1, c - b - 1), verse);
}

// The ranking, bm25 as FTS5's own rank computes it (k1 = 1.2, b = 0.75, every column
// weighing 1, the same arithmetic in the same order, so the same scores), except that a
// verse's length comes from the index's table of lengths, read once per search, instead of
// a lookup of each matching verse: for a word in 11,000 verses that lookup was half the time.
struct VerseLengths {
  std::vector<std::uint32_t> tokens;  // by rowid - 1
};

struct RankData {
  std::vector<double> idf, freq;
  double avgdl = 0;
};

int count_row(const Fts5ExtensionApi*, Fts5Context*, void* count) {
  ++*static_cast<sqlite3_int64*>(count);
  return SQLITE_OK;
}

int rank_data(const Fts5ExtensionApi* api, Fts5Context* fts, RankData*& out) {
  out = static_cast<RankData*>(api->xGetAuxdata(fts, 0));
  if (out) return SQLITE_OK;
  auto data = std::make_unique<RankData>();
  sqlite3_int64 rows = 0, tokens = 0;
  int rc = api->xRowCount(fts, &rows);
  if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
  if (rc == SQLITE_OK) data->avgdl = (double)tokens / (double)rows;
  const int phrases = api->xPhraseCount(fts);
  for (int i = 0; rc == SQLITE_OK && i < phrases; ++i) {
    sqlite3_int64 hits = 0;
    rc = api->xQueryPhrase(fts, i, &hits, count_row);
    double idf = std::log((rows - hits + 0.5) / (hits + 0.5));
    if (idf <= 0.0) idf = 1e-6;
    data->idf.push_back(idf);
  }
  if (rc != SQLITE_OK) return rc;
  data->freq.assign(static_cast<std::size_t>(phrases), 0.0);
  RankData* raw = data.release();  // SQLite deletes it, also when it cannot keep it
  rc = api->xSetAuxdata(fts, raw, [](void* p) { delete static_cast<RankData*>(p); });
  if (rc == SQLITE_OK) out = raw;
  return rc;
}

void verse_rank(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int, sqlite3_value**) {
  const auto* lengths = static_cast<const VerseLengths*>(api->xUserData(fts));
  RankData* data = nullptr;
  int rc = rank_data(api, fts, data);
  int instances = 0;
  if (rc == SQLITE_OK) {
    std::fill(data->freq.begin(), data->freq.end(), 0.0);
    rc = api->xInstCount(fts, &instances);
  }
  for (int i = 0; rc == SQLITE_OK && i < instances; ++i) {
    int phrase = 0, column = 0, offset = 0;
    rc = api->xInst(fts, i, &phrase, &column, &offset);
    if (rc == SQLITE_OK) data->freq[static_cast<std::size_t>(phrase)] += 1.0;
  }
  double D = 0;
  if (rc == SQLITE_OK) {
    const sqlite3_int64 row = api->xRowid(fts);
    if (row >= 1 && static_cast<std::uint64_t>(row) <= lengths->tokens.size()) {
      D = (double)static_cast<int>(lengths->tokens[static_cast<std::size_t>(row - 1)]);
    } else {
      int n = 0;
      rc = api->xColumnSize(fts, -1, &n);
      D = (double)n;
    }
  }
  if (rc != SQLITE_OK) return sqlite3_result_error_code(ctx, rc);
  const double k1 = 1.2, b = 0.75;
  double score = 0.0;
  for (std::size_t i = 0; i < data->idf.size(); ++i)
    score += data->idf[i] * ((data->freq[i] * (k1 + 1.0)) / (data->freq[i] + k1 * (1 - b + b * D / data->avgdl)));
  sqlite3_result_double(ctx, -1.0 * score);
}

// Makes verse_rank(v) on the index connection, with the index's lengths.
void add_verse_rank(sql::Db& index) {
  auto lengths = std::make_unique<VerseLengths>();
  // (An index always has the table once its stamp is current; without it every verse's
  // length is looked up, as FTS5 does.)
  if (index.has_table("lengths")) {
    auto q = index.prepare("SELECT tokens FROM lengths LIMIT 1");
    if (q.step()) {
      const std::string blob = q.blob(0);
      lengths->tokens.resize(blob.size() / 4);
      for (std::size_t i = 0; i < lengths->tokens.size(); ++i) {
        std::uint32_t n = 0;
        for (int k = 3; k >= 0; --k) n = (n << 8) | static_cast<unsigned char>(blob[i * 4 + static_cast<std::size_t>(k)]);
        lengths->tokens[i] = n;
      }
    }
  }
  fts5_api* api = nullptr;
  {
    auto q = index.prepare("SELECT fts5(?1)");
    sqlite3_bind_pointer(q.handle(), 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    q.step();
  }
  if (!api) throw sql::SqliteError(SQLITE_ERROR, "The full-text search module is missing.");
  const int rc = api->xCreateFunction(api, "verse_rank", lengths.get(), verse_rank,
                                      [](void* p) { delete static_cast<VerseLengths*>(p); });
  if (rc != SQLITE_OK) throw sql::SqliteError(rc, sqlite3_errstr(rc));
  lengths.release();  // the connection deletes it when it closes
}

}  // namespace

void to_json(ordered_json& j, const SearchHit& h) {
  j = ordered_json{{"book", h.book}, {"chapter", h.chapter}, {"verse", h.verse}, {"label", h.label}, {"text", h.text}};
}

void to_json(ordered_json& j, const RelatedVerse& r) {
  j = ordered_json{{"reference", r.reference}, {"label", r.label}, {"book", r.book},  {"chapter", r.chapter},
                   {"verse", r.verse},         {"text", r.text},   {"votes", r.votes}};
}

std::optional<std::string> match_expression(std::string_view query) { return fts::match_expression(query); }

std::vector<SearchHit> search_bible(bible_store::BibleStore& store, const std::string& translation,
                                    const std::string& query) {
  // The index is checked (and built when stale) for every query, an empty one included,
  // so the first search of a version pays for the build whatever was typed.
  sql::Db index = store.open_search_index(translation);
  // A version in Malayalam or Tamil letters is also searched by the Latin keys of a query
  // typed in Latin letters; other versions have no keyed text to search.
  bool keyed = false;
  std::int64_t verses = 0;
  {
    auto q = index.prepare("SELECT key, value FROM info WHERE key IN ('latin', 'verses')");
    while (q.step()) {
      const bool set = !q.is_null(1);
      if (q.text(0) == "latin") keyed = set && q.text(1) != "0";
      else if (set) read_int(q.text(1), verses);
    }
  }
  const bool latin_typed = keyed && indic::is_latin_query(query);
  const auto expression = keyed ? fts::match_expression(query, "text", "latin") : match_expression(query);
  if (!expression) return {};

  // A word found in more than half of the verses carries no weight in the ranking (its
  // inverse document frequency is below zero and the ranking floors it at a millionth),
  // so among such verses the rank only prefers short ones. A query all of whose words
  // are like that ("the", "and", "of the") answers the first hundred verses in Bible
  // order instead: what the popup's "First 100 verses" says, and found without scoring
  // tens of thousands of verses. The matches are read in Bible order (the index's row
  // order) until more than half are seen; a rarer query is ranked as always. A Latin-typed
  // query on an Indian-script Bible is an alternative of two column searches, whose
  // words may be rare in one column, so it is always ranked.
  std::vector<std::int64_t> rows;
  bool weightless = false;
  if (!latin_typed && verses > 0) {
    auto q = index.prepare("SELECT rowid FROM v WHERE v MATCH ?1 ORDER BY rowid LIMIT ?2");
    // Read on to a full page even in a Bible so small that half of it is less.
    q.bind(1, *expression).bind(2, std::max(verses / 2 + 1, kSearchLimit));
    std::int64_t seen = 0;
    while (q.step()) {
      if (seen++ < kSearchLimit) rows.push_back(q.int64(0));
    }
    weightless = seen > verses / 2;
  }

  std::vector<SearchHit> hits;
  if (weightless) {
    auto q = index.prepare("SELECT book, chapter, verse, text FROM v WHERE rowid = ?1");
    for (const std::int64_t row : rows) {
      q.bind(1, row);
      if (q.step()) hits.push_back(SearchHit{q.text(0), q.int64(1), q.int64(2), {}, q.text(3)});
      q.reset();
    }
  } else {
    // Ranked first, read after: the best rowids are chosen from the rank alone, and only
    // those hundred rows are read, instead of every matching text going through the sort.
    // Equal ranks keep reading order.
    add_verse_rank(index);
    auto q = index.prepare(
        "WITH best AS (SELECT rowid AS r, verse_rank(v) AS k FROM v WHERE v MATCH ?1 ORDER BY k, rowid LIMIT ?2) "
        "SELECT v.book, v.chapter, v.verse, v.text FROM best JOIN v ON v.rowid = best.r ORDER BY best.k, best.r");
    q.bind(1, *expression).bind(2, kSearchLimit);
    while (q.step()) hits.push_back(SearchHit{q.text(0), q.int64(1), q.int64(2), {}, q.text(3)});
  }
  if (hits.empty()) return hits;

  auto conn = store.connection(translation);
  const bool malayalam = store.is_malayalam(translation);
  const auto names = conn->with([&](sql::Db& db) { return names_by_code(db, malayalam); });
  for (auto& h : hits) h.label = label_of(names, h.book, h.chapter, h.verse);
  return hits;
}

std::vector<RelatedVerse> cross_refs(bible_store::BibleStore& store, core::Locked<sql::Db>& crossrefs,
                                     const std::string& translation, const std::string& reference) {
  auto conn = store.connection(translation);
  const bool malayalam = store.is_malayalam(translation);
  // Lock order: the Bible's connection, then the cross references.
  return conn->with([&](sql::Db& bible) {
    struct Link {
      std::string to;
      std::int64_t votes;
    };
    std::vector<Link> links = crossrefs.with([&](sql::Db& x) {
      auto q = x.prepare(
          "SELECT to_reference, votes FROM cross_references WHERE from_reference=?1 ORDER BY votes DESC LIMIT ?2");
      q.bind(1, reference).bind(2, kCrossRefLimit);
      std::vector<Link> out;
      while (q.step()) out.push_back(Link{q.text(0), q.int64(1)});
      return out;
    });
    std::vector<RelatedVerse> out;
    if (links.empty()) return out;

    // All texts in one query: one placeholder per reference.
    std::string sql = "SELECT verseid, COALESCE(versetexts, '') FROM verses WHERE verseid IN (";
    for (std::size_t i = 0; i < links.size(); ++i) sql += i ? ",?" : "?";
    sql += ")";
    auto q = bible.prepare(sql);
    for (std::size_t i = 0; i < links.size(); ++i) q.bind(static_cast<int>(i + 1), links[i].to);
    std::unordered_map<std::string, std::string> texts;
    while (q.step()) texts.try_emplace(q.text(0), q.text(1));

    const auto names = names_by_code(bible, malayalam);
    for (const auto& link : links) {
      const auto found = texts.find(link.to);
      RelatedVerse r;
      if (found == texts.end() || !split_verseid(link.to, r.book, r.chapter, r.verse)) continue;
      r.reference = link.to;
      r.label = label_of(names, r.book, r.chapter, r.verse);
      r.text = shown_text(found->second);
      r.votes = link.votes;
      out.push_back(std::move(r));
    }
    return out;
  });
}

}  // namespace bible
