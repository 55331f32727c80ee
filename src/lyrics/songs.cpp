#include "lyrics/songs.h"

#include <algorithm>
#include <unordered_set>

#include "core/errors.h"
#include "lyrics/chords.h"
#include "indic/fts_query.h"
#include "indic/translit.h"
#include "util/row_ids.h"
#include "util/strings.h"
#include "util/unicode.h"

namespace lyrics {
namespace {

// A licence number is a handful of digits and a copyright line a sentence or two; the
// limits keep a pasted page from ending up in one line at the foot of every slide.
constexpr std::size_t kMaxCcliChars = 32;
constexpr std::size_t kMaxCopyrightChars = 1000;

struct CleanSong {
  std::string title, lang, body;
  std::optional<std::string> author, key, ccli, copyright;
};

std::optional<std::string> clean_optional(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  std::string t = unicode::nfc(unicode::trim(*v));
  if (t.empty()) return std::nullopt;
  return t;
}

bool is_language_code(std::string_view lang) {
  if (lang.size() < 2 || lang.size() > 8) return false;
  for (char c : lang)
    if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
  return true;
}

CleanSong clean(const SongInput& in) {
  CleanSong out;
  out.title = unicode::nfc(unicode::trim(in.title));
  const std::string body = in.stanzas ? compose_body(*in.stanzas) : in.body;
  check_body_size(body);
  out.body = unicode::nfc(unicode::trim(unicode::crlf_to_lf(body)));
  out.lang = unicode::trim(in.lang);
  for (char& c : out.lang)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (out.title.empty()) throw core::CommandError("Title is required");
  if (out.body.empty()) throw core::CommandError("Lyrics are required");
  if (!is_language_code(out.lang)) throw core::CommandError("Choose a language");
  out.author = clean_optional(in.author);
  out.key = clean_optional(in.key);
  // One line each: both are printed in a single line at the foot of a slide.
  out.ccli = clean_optional(in.ccli);
  out.copyright = clean_optional(in.copyright);
  for (auto* field : {&out.ccli, &out.copyright})
    if (*field) *field = strings::join(unicode::split_whitespace(**field), " ");
  if (out.ccli && unicode::to_u32(*out.ccli).size() > kMaxCcliChars)
    throw core::CommandError("The CCLI number is too long (at most 32 characters).");
  if (out.copyright && unicode::to_u32(*out.copyright).size() > kMaxCopyrightChars)
    throw core::CommandError("The copyright text is too long (at most 1,000 characters).");
  return out;
}

}  // namespace

void from_json(const json& j, SongInput& s) {
  // A missing title or language is answered like an empty one, with the editor's message.
  s.title = opt_string(j, "title").value_or("");
  s.lang = opt_string(j, "lang").value_or("");
  s.body = opt_string(j, "body").value_or("");
  s.stanzas.reset();
  if (const auto it = j.find("stanzas"); it != j.end() && !it->is_null())
    s.stanzas = it->get<std::vector<StanzaInput>>();
  s.author = opt_string(j, "author");
  s.key = opt_string(j, "key");
  s.ccli = opt_string(j, "ccli");
  s.copyright = opt_string(j, "copyright");
}

void to_json(ordered_json& j, const SongHit& h) {
  j = ordered_json::object();
  j["id"] = h.id;
  j["title"] = h.title;
  j["lang"] = h.lang;
}

void to_json(ordered_json& j, const Song& s) {
  j = ordered_json::object();
  j["id"] = s.id;
  j["title"] = s.title;
  j["lang"] = s.lang;
  j["body"] = s.body;
  j["author"] = opt(s.author);
  j["key"] = opt(s.key);
  j["original_key"] = opt(s.original_key);
  j["slides"] = s.slides;
  j["ccli"] = opt(s.ccli);
  j["copyright"] = opt(s.copyright);
}

std::optional<std::string> fts_query(std::string_view typed) { return fts::match_expression(typed); }

void size_cache_to_library(sql::Db& songs) {
  // A search reads the full-text index and the small index rows of every hit; with SQLite's
  // default 2 MB cache a large library reads them from the file again on every keystroke.
  // Pages are only cached once read, so a small library costs no more than before.
  constexpr std::int64_t kMinBytes = 2 << 20, kMaxBytes = 256 << 20;
  const std::int64_t bytes = songs.scalar_int("PRAGMA page_count") * songs.scalar_int("PRAGMA page_size");
  const std::int64_t kib = std::clamp(bytes, kMinBytes, kMaxBytes) / 1024;
  songs.exec("PRAGMA cache_size = -" + std::to_string(kib));
}

std::optional<std::string> song_match_expression(std::string_view typed) {
  return fts::match_expression(typed, "{title search_text}", "search_latin");
}

std::vector<std::string> song_languages(sql::Db& songs) {
  auto q = songs.prepare("SELECT DISTINCT lang FROM songs ORDER BY lang");
  std::vector<std::string> out;
  while (q.step()) out.push_back(q.text(0));
  return out;
}

namespace {

// The statements of a search, with or without the language filter. A hit's title and
// language come from the small rows of songs_hits, which the planner would not pick over
// the song rows themselves (each about a page of lyrics). The language is written as a
// plain equality (rather than "?2 IS NULL OR lang = ?2") so the planner can use it.
std::string hits_sql(bool by_lang, std::string_view order) {
  return std::string("SELECT s.id, s.title, s.lang FROM songs_fts JOIN songs s INDEXED BY songs_hits "
                     "ON s.id = songs_fts.rowid WHERE songs_fts MATCH ?1") +
         (by_lang ? " AND s.lang = ?2" : "") + " " + std::string(order) + " LIMIT ?3";
}

std::vector<SongHit> read_hits(sql::Db& songs, const std::string& sql, const std::string& match,
                               const std::optional<std::string>& lang, std::int64_t limit) {
  sql::Stmt q = songs.prepare(sql);
  q.bind(1, match);
  if (lang) q.bind(2, *lang);
  q.bind(3, limit);
  std::vector<SongHit> out;
  while (q.step()) out.push_back({q.int64(0), q.text(1), q.text(2)});
  return out;
}

constexpr const char* kByRank = "ORDER BY bm25(songs_fts, 5.0, 1.0)";
constexpr const char* kById = "ORDER BY songs_fts.rowid";

// How many songs match, counted up to `up_to`.
std::int64_t count_matches(sql::Db& songs, const std::string& match, const std::optional<std::string>& lang,
                           std::int64_t up_to) {
  sql::Stmt q = songs.prepare(
      lang ? "SELECT count(*) FROM (SELECT 1 FROM songs_fts JOIN songs s INDEXED BY songs_hits "
             "ON s.id = songs_fts.rowid WHERE songs_fts MATCH ?1 AND s.lang = ?2 LIMIT ?3)"
           : "SELECT count(*) FROM (SELECT 1 FROM songs_fts WHERE songs_fts MATCH ?1 LIMIT ?3)");
  q.bind(1, match);
  if (lang) q.bind(2, *lang);
  q.bind(3, up_to);
  return q.step() ? q.int64(0) : 0;
}

// The songs whose title begins with what was typed, in id order: the words at the start of
// the title, or for a query in Latin letters their keys at the start of the keyed Latin
// text, which begins with the title's keys when the title is in an Indian script. A phrase
// longer than such a title would run on into the first lyric line, so the title must have
// as many words as the phrase.
std::vector<SongHit> title_starts(sql::Db& songs, std::string_view query, const std::optional<std::string>& lang,
                                  std::int64_t limit) {
  std::vector<SongHit> out;
  if (const auto start = fts::start_expression(query, "title"))
    out = read_hits(songs, hits_sql(lang.has_value(), kById), *start, lang, limit);
  if (const auto keyed = fts::latin_start_expression(query, "search_latin")) {
    std::unordered_set<std::int64_t> seen;
    for (const SongHit& h : out) seen.insert(h.id);
    // In id order like the first list, so the first `limit` accepted are all that can stay.
    sql::Stmt q = songs.prepare(hits_sql(lang.has_value(), kById));
    q.bind(1, keyed->expression);
    if (lang) q.bind(2, *lang);
    q.bind(3, -1);
    std::int64_t accepted = 0;
    while (accepted < limit && q.step()) {
      SongHit h{q.int64(0), q.text(1), q.text(2)};
      if (seen.count(h.id) || translit::script_code(h.title).empty() ||
          unicode::split_whitespace(h.title).size() < keyed->keys)
        continue;
      out.push_back(std::move(h));
      ++accepted;
    }
    std::sort(out.begin(), out.end(), [](const SongHit& a, const SongHit& b) { return a.id < b.id; });
    if (static_cast<std::int64_t>(out.size()) > limit) out.resize(static_cast<std::size_t>(limit));
  }
  return out;
}

}  // namespace

std::vector<SongHit> search_songs(sql::Db& songs, const std::string& query, const std::optional<std::string>& lang) {
  return search_songs_within(songs, query, lang, SearchLimits{});
}

std::vector<SongHit> search_songs_within(sql::Db& songs, const std::string& query, const std::optional<std::string>& lang,
                                         const SearchLimits& limits) {
  const auto match = song_match_expression(query);
  const std::optional<std::string> by_lang = lang && !lang->empty() ? lang : std::nullopt;
  if (!match) {
    // The blank query lists by title; with a language, from the songs_lang_title index alone.
    sql::Stmt q = songs.prepare(by_lang ? "SELECT id, title, lang FROM songs WHERE lang = ?2 ORDER BY title LIMIT ?3"
                                        : "SELECT id, title, lang FROM songs ORDER BY title LIMIT ?3");
    if (by_lang) q.bind(2, *by_lang);
    q.bind(3, limits.hits);
    std::vector<SongHit> out;
    while (q.step()) out.push_back({q.int64(0), q.text(1), q.text(2)});
    return out;
  }

  // Titles first: the songs whose title begins with the query, then the others.
  std::vector<SongHit> starts = title_starts(songs, query, by_lang, limits.hits);
  std::unordered_set<std::int64_t> taken;
  for (const SongHit& h : starts) taken.insert(h.id);
  std::vector<SongHit> out;
  out.reserve(static_cast<std::size_t>(std::min<std::int64_t>(limits.hits, 1024)));
  const auto full = [&] { return static_cast<std::int64_t>(out.size()) >= limits.hits; };
  // Ranking costs every match a score before the best are known (FTS5 has no ranking that
  // skips songs that cannot win), and each word's weight a pass over every song that has
  // it: for "the l" (28,000 matches of 50,000 songs) about 50 ms. A query with few matches
  // is ranked whole. One that matches thousands of songs (a common word, a short last word)
  // is not ranked: its title matches come first, where the ranking's title weight puts its
  // best answers anyway, in title order like the blank query's list, then the songs that
  // match only in their lyrics in library order (song id), read straight from the index.
  if (count_matches(songs, *match, by_lang, limits.ranked + 1) <= limits.ranked) {
    // Every title start is among the matches; lifted to the front in rank order.
    const auto ranked = read_hits(songs, hits_sql(by_lang.has_value(), kByRank), *match, by_lang, limits.hits);
    for (const bool first : {true, false})
      for (const SongHit& h : ranked)
        if (taken.count(h.id) == (first ? 1u : 0u) && !full()) out.push_back(h);
    return out;
  }
  std::vector<SongHit> in_titles = read_hits(songs, hits_sql(by_lang.has_value(), kById),
                                             "title : (" + *fts::match_expression(query) + ")", by_lang, limits.hits);
  // Byte order with ties in id order: what ORDER BY title gives (BINARY collation).
  std::stable_sort(in_titles.begin(), in_titles.end(),
                   [](const SongHit& a, const SongHit& b) { return a.title < b.title; });
  std::stable_sort(starts.begin(), starts.end(), [](const SongHit& a, const SongHit& b) { return a.title < b.title; });
  for (const SongHit& h : starts)
    if (!full()) out.push_back(h);
  for (const SongHit& h : in_titles)
    if (!full() && taken.insert(h.id).second) out.push_back(h);
  if (full()) return out;
  sql::Stmt q = songs.prepare(hits_sql(by_lang.has_value(), kById));
  q.bind(1, *match);
  if (by_lang) q.bind(2, *by_lang);
  q.bind(3, -1);
  while (!full() && q.step()) {
    const std::int64_t id = q.int64(0);
    if (!taken.count(id)) out.push_back({id, q.text(1), q.text(2)});
  }
  return out;
}

Song get_song(sql::Db& songs, std::int64_t id, const std::optional<std::int64_t>& max_lines,
              const std::optional<std::int64_t>& transpose) {
  auto q = songs.prepare("SELECT id, title, lang, body, author, key, ccli, copyright FROM songs WHERE id = ?1");
  q.bind(1, id);
  if (!q.step()) throw sql::SqliteError(0, sql::kNoRows);
  Song s{q.int64(0), q.text(1), q.text(2), q.text(3), q.opt_text(4), q.opt_text(5), q.opt_text(5), {},
         q.opt_text(6), q.opt_text(7)};

  const int shift = transpose ? semitone_shift(*transpose) : 0;
  if (shift == 0) {
    s.slides = parse_body(s.body);
  } else {
    s.slides = parse_body(transpose_body(s.body, shift));
    if (s.original_key && is_chord_token(*s.original_key)) s.key = transpose_chord(*s.original_key, shift);
  }
  if (max_lines && *max_lines > 0) s.slides = split_slides(std::move(s.slides), static_cast<std::size_t>(*max_lines));
  return s;
}

std::int64_t create_song(sql::Db& songs, const SongInput& song) {
  const CleanSong c = clean(song);
  const std::int64_t id = sql::next_id(songs, "songs");  // never a deleted song's id
  songs.run(
      "INSERT INTO songs (id, title, lang, body, author, key, search_text, search_latin, ccli, copyright, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, datetime('now'))",
      id, c.title, c.lang, c.body, c.author, c.key, search_text(c.body), search_latin(c.title, c.body), c.ccli,
      c.copyright);
  return id;
}

void update_song(sql::Db& songs, std::int64_t id, const SongInput& song) {
  const CleanSong c = clean(song);
  songs.run(
      "UPDATE songs SET title = ?1, lang = ?2, body = ?3, author = ?4, key = ?5, search_text = ?6, "
      "search_latin = ?7, ccli = ?9, copyright = ?10, updated_at = datetime('now') WHERE id = ?8",
      c.title, c.lang, c.body, c.author, c.key, search_text(c.body), search_latin(c.title, c.body), id, c.ccli,
      c.copyright);
}

void delete_song(sql::Db& songs, std::int64_t id) {
  sql::Transaction tx(songs);
  songs.run("DELETE FROM book_numbers WHERE song_id = ?1", id);
  songs.run("DELETE FROM songs WHERE id = ?1", id);
  tx.commit();
}

}  // namespace lyrics
