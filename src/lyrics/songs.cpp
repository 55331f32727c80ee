#include "lyrics/songs.h"

#include <algorithm>

#include "core/errors.h"
#include "lyrics/chords.h"
#include "indic/fts_query.h"
#include "util/row_ids.h"
#include "util/unicode.h"

namespace lyrics {
namespace {

constexpr std::int64_t kMaxHits = 10000;

struct CleanSong {
  std::string title, lang, body;
  std::optional<std::string> author, key;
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

std::vector<SongHit> search_songs(sql::Db& songs, const std::string& query, const std::optional<std::string>& lang) {
  const auto match = song_match_expression(query);
  const bool by_lang = lang && !lang->empty();
  // Four fixed statements rather than "(?2 IS NULL OR lang = ?2)": with the language
  // written as a plain equality the planner answers the blank query from the songs_lang_title
  // index alone. A hit's title and language come from the small rows of songs_hits, which the
  // planner would not pick over the song rows themselves (each about a page of lyrics).
  sql::Stmt q = songs.prepare(
      match ? (by_lang ? "SELECT s.id, s.title, s.lang FROM songs_fts JOIN songs s INDEXED BY songs_hits "
                         "ON s.id = songs_fts.rowid WHERE songs_fts MATCH ?1 AND s.lang = ?2 "
                         "ORDER BY bm25(songs_fts, 5.0, 1.0) LIMIT ?3"
                       : "SELECT s.id, s.title, s.lang FROM songs_fts JOIN songs s INDEXED BY songs_hits "
                         "ON s.id = songs_fts.rowid WHERE songs_fts MATCH ?1 "
                         "ORDER BY bm25(songs_fts, 5.0, 1.0) LIMIT ?3")
            : (by_lang ? "SELECT id, title, lang FROM songs WHERE lang = ?2 ORDER BY title LIMIT ?3"
                       : "SELECT id, title, lang FROM songs ORDER BY title LIMIT ?3"));
  if (match) q.bind(1, *match);
  if (by_lang) q.bind(2, *lang);
  q.bind(3, kMaxHits);
  std::vector<SongHit> out;
  while (q.step()) out.push_back({q.int64(0), q.text(1), q.text(2)});
  return out;
}

Song get_song(sql::Db& songs, std::int64_t id, const std::optional<std::int64_t>& max_lines,
              const std::optional<std::int64_t>& transpose) {
  auto q = songs.prepare("SELECT id, title, lang, body, author, key FROM songs WHERE id = ?1");
  q.bind(1, id);
  if (!q.step()) throw sql::SqliteError(0, sql::kNoRows);
  Song s{q.int64(0), q.text(1), q.text(2), q.text(3), q.opt_text(4), q.opt_text(5), q.opt_text(5), {}};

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
      "INSERT INTO songs (id, title, lang, body, author, key, search_text, search_latin, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, datetime('now'))",
      id, c.title, c.lang, c.body, c.author, c.key, search_text(c.body), search_latin(c.title, c.body));
  return id;
}

void update_song(sql::Db& songs, std::int64_t id, const SongInput& song) {
  const CleanSong c = clean(song);
  songs.run(
      "UPDATE songs SET title = ?1, lang = ?2, body = ?3, author = ?4, key = ?5, search_text = ?6, "
      "search_latin = ?7, updated_at = datetime('now') WHERE id = ?8",
      c.title, c.lang, c.body, c.author, c.key, search_text(c.body), search_latin(c.title, c.body), id);
}

void delete_song(sql::Db& songs, std::int64_t id) {
  sql::Transaction tx(songs);
  songs.run("DELETE FROM book_numbers WHERE song_id = ?1", id);
  songs.run("DELETE FROM songs WHERE id = ?1", id);
  tx.commit();
}

}  // namespace lyrics
