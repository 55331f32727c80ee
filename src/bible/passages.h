#pragma once
// Chapters and passages in up to three versions side by side, aligned by verse number.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/sqlite.h"

namespace bible_store {
class BibleStore;
}

namespace bible {

// One verse number across versions (element of `bible_chapter`).
struct ChapterRow {
  std::string id;                  // verseid from the first version that has this verse
  std::int64_t num = 0;
  std::vector<std::string> texts;  // one per version; "" where a version lacks the verse
};
void to_json(ordered_json& j, const ChapterRow& r);

// A chapter row with a reference label per version (element of `bible_passage`).
struct PassageRow {
  std::string id;
  std::int64_t num = 0;
  std::vector<std::string> texts;
  std::vector<std::string> refs;
};
void to_json(ordered_json& j, const PassageRow& r);

// A stored verse text as shown: pilcrow signs removed, every run of white space one
// space, trimmed.
std::string shown_text(std::string_view versetext);

// One verse of one version.
struct Verse {
  std::string id;
  std::int64_t num = 0;
  std::string text;  // as shown
};
// One chapter of one open Bible in reading order. The caller holds its lock.
std::vector<Verse> read_chapter(sql::Db& bible, const std::string& book, std::int64_t chapter);

// Rows by verse number, one text slot per version (chapters[k] is version k's chapter).
std::vector<ChapterRow> align(const std::vector<std::vector<Verse>>& chapters);

// ---- commands ------------------------------------------------------------------------
std::vector<ChapterRow> bible_chapter(bible_store::BibleStore& store, const std::vector<std::string>& translations,
                                      const std::string& book, std::int64_t chapter);
std::vector<PassageRow> bible_passage(bible_store::BibleStore& store, const std::vector<std::string>& translations,
                                      const std::string& book, std::int64_t chapter,
                                      std::optional<std::int64_t> verse_start, std::optional<std::int64_t> verse_end);

}  // namespace bible
