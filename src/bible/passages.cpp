/*
 * Reads one chapter from several Bible versions and sets the verses side by side. read_chapter
 * turns a version's stored rows into verses ready to show, and align merges these lists by verse
 * number. bible_chapter locks one version at a time, while bible_passage reads all of them inside
 * a single with_versions call, then cuts the rows to the verse range and adds labels. Position k
 * in each list stands for the k-th requested translation, so the order of the ids must be kept
 * throughout.
 */
#include "bible/passages.h"

#include <limits>
#include <map>
#include <set>

#include "core/errors.h"
#include "bible/books.h"
#include "bible_store/store.h"
#include "util/unicode.h"

namespace bible {

void to_json(ordered_json& j, const ChapterRow& r) {
  j = ordered_json{{"id", r.id}, {"num", r.num}, {"texts", r.texts}};
}

void to_json(ordered_json& j, const PassageRow& r) {
  j = ordered_json{{"id", r.id}, {"num", r.num}, {"texts", r.texts}, {"refs", r.refs}};
}

std::string shown_text(std::string_view versetext) {
  // U+00B6 is C2 B6 in UTF-8; B6 never starts a character, so a byte search is exact.
  std::string text;
  text.reserve(versetext.size());
  for (std::size_t i = 0; i < versetext.size(); ++i) {
    if (versetext[i] == '\xC2' && i + 1 < versetext.size() && versetext[i + 1] == '\xB6') {
      // Together with the loop's own step this passes both bytes of the sign.
      ++i;
      continue;
    }
    text += versetext[i];
  }
  std::string out;
  out.reserve(text.size());
  // The signs are gone before the split: "a ¶ b" is now "a", two spaces and "b", and rejoining the
  // words leaves one space.
  for (const auto& word : unicode::split_whitespace(text)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

std::vector<Verse> read_chapter(sql::Db& bible, const std::string& book, std::int64_t chapter) {
  // A NULL text is read as an empty one, so the verse still gets its row.
  auto q = bible.prepare(
      "SELECT verseid, COALESCE(versetexts, '') FROM verses WHERE book=?1 AND chapter=?2 ORDER BY canon_order");
  q.bind(1, book).bind(2, chapter);
  std::vector<Verse> out;
  while (q.step()) {
    std::string id = q.text(0);
    // The number is taken from the id before the id is moved into the Verse.
    const std::int64_t num = bible_store::verse_number(id);
    out.push_back(Verse{std::move(id), num, shown_text(q.text(1))});
  }
  return out;
}

std::vector<ChapterRow> align(const std::vector<std::vector<Verse>>& chapters) {
  // The map sorts by verse number, so a verse found only in a later version still lands in its
  // numeric place.
  std::map<std::int64_t, ChapterRow> rows;
  for (std::size_t k = 0; k < chapters.size(); ++k) {
    for (const Verse& v : chapters[k]) {
      auto [it, added] = rows.try_emplace(v.num);
      if (added) {
        it->second.id = v.id;
        it->second.num = v.num;
        // All slots are filled at once, so a version without the verse keeps an empty text and the
        // others do not shift. With verses 1 and 2 in one version and 2 and 3 in the next, rows 1
        // and 3 each have one empty slot.
        it->second.texts.assign(chapters.size(), std::string());
      }
      it->second.texts[k] = v.text;  // a later verse with the same number replaces it
    }
  }
  std::vector<ChapterRow> out;
  out.reserve(rows.size());
  for (auto& [num, row] : rows) out.push_back(std::move(row));
  return out;
}

std::vector<ChapterRow> bible_chapter(bible_store::BibleStore& store, const std::vector<std::string>& translations,
                                      const std::string& book, std::int64_t chapter) {
  // Every id is looked up before anything is read, so an unknown one fails the command
  // without work; each version's lock is then held only while its chapter is read.
  std::vector<bible_store::ConnectionPtr> conns;
  conns.reserve(translations.size());
  for (const auto& id : translations) conns.push_back(store.connection(id));
  std::vector<std::vector<Verse>> chapters;
  chapters.reserve(conns.size());
  for (const auto& c : conns) chapters.push_back(c->with([&](sql::Db& db) { return read_chapter(db, book, chapter); }));
  return align(chapters);
}

std::vector<PassageRow> bible_passage(bible_store::BibleStore& store, const std::vector<std::string>& translations,
                                      const std::string& book, std::int64_t chapter,
                                      std::optional<std::int64_t> verse_start, std::optional<std::int64_t> verse_end) {
  for (const auto& id : translations) store.connection(id);  // "unknown translation: {id}" comes first
  // The set drops repeated ids, so a smaller size means that a version was asked for twice.
  if (std::set<std::string>(translations.begin(), translations.end()).size() != translations.size())
    throw core::CommandError("Choose two different Bible versions.");
  std::vector<bool> malayalam;
  malayalam.reserve(translations.size());
  // Asked before with_versions, because the version list's lock must not be taken while a
  // connection lock is held.
  for (const auto& id : translations) malayalam.push_back(store.is_malayalam(id));

  std::vector<std::string> names;
  std::vector<std::vector<Verse>> chapters;
  store.with_versions(translations, [&](std::vector<sql::Db*>& dbs) {
    for (std::size_t k = 0; k < dbs.size(); ++k) {
      names.push_back(book_name(*dbs[k], book, malayalam[k]));
      chapters.push_back(read_chapter(*dbs[k], book, chapter));
    }
  });

  const std::int64_t lo = verse_start.value_or(1);
  // Without a start the range runs from 1 to the chapter's end and verse_end is ignored. A start
  // of 16 alone gives just verse 16, and 16 with 18 gives 16 to 18. An end below the start gives
  // no rows.
  const std::int64_t hi = !verse_start ? std::numeric_limits<std::int64_t>::max() : verse_end.value_or(*verse_start);
  std::vector<PassageRow> out;
  for (auto& row : align(chapters)) {
    if (row.num < lo || row.num > hi) continue;
    PassageRow p{std::move(row.id), row.num, std::move(row.texts), {}};
    p.refs.reserve(names.size());
    // Each version gets its label, even where its text for this verse is empty, so refs and texts
    // have the same length.
    for (const auto& name : names) p.refs.push_back(reference_label(name, chapter, p.num));
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace bible
