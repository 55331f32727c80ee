#pragma once
// What every reader produces: the verses of a Bible in reading order, grouped by book,
// with the names the file gives its books and what it says about itself.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bible_store/limits.h"

namespace bible_import {

struct Verse {
  int chapter = 0;
  int verse = 0;
  std::string text;
};

struct BookText {
  std::string usfm;
  int order = 0;
  std::string short_name;  // as the file names it; empty when it does not
  std::string long_name;
  std::vector<Verse> verses;  // in the order the file gives them
};

// What a file says about the Bible as a whole, to prefill the import form.
struct AboutFile {
  std::optional<std::string> name;
  std::optional<std::string> abbr;
  std::optional<std::string> lang;  // language code ("ml") when the file says or its script shows
  bool operator==(const AboutFile&) const = default;
};

// Where a reader is in its file, for the message that refuses what it found there.
struct Place {
  std::string_view file;  // the file's name; empty when it has none
  long line = 0;          // 0 when not known
};

// Throws core::CommandError: "In gen.usfm at line 12, " followed by what is wrong.
[[noreturn]] void refuse(const Place& at, const std::string& what);
// The same for a verse longer than kMaxVerseBytes.
[[noreturn]] void refuse_long_verse(const Place& at, std::string_view usfm, int chapter, int verse);

// A verse text as stored: NFC, runs of Unicode white space made one space, trimmed.
std::string clean_verse_text(std::string_view text);

// What a file says about itself (a name, an abbreviation, a language), cleaned like a
// verse text; nothing when no text is left. Refused (at `at`) when longer than a verse may be.
std::optional<std::string> clean_about_text(std::string_view text, const Place& at = {});

// Appends a piece of verse text. `after_gap` says something left out (a note, a heading)
// stood just before it: where that would glue two words together, it stood for a space.
// Each run of ASCII white space becomes one space as it goes (cleaning makes it one
// anyway), and nothing is appended past kMaxGatheredBytes: answers false when the piece
// did not fit, so a reader never holds more of one verse than a verse may be.
bool append_verse_piece(std::string& text, std::string_view piece, bool after_gap);

// What a reader may gather of one verse (or one name) before cleaning: twice a verse's
// cap, for what cleaning still takes away (other white space, composed accents).
inline constexpr std::size_t kMaxGatheredBytes = 2 * bible_store::kMaxVerseBytes;

class BibleText {
 public:
  // Adds a verse of a known book (USFM code or OSIS name). Verses of unknown books, with
  // a chapter or verse below 1, or with no text left after cleaning are dropped (a
  // translation that omits a verse keeps only its number and a footnote); a verse given
  // twice is joined into one. Refused (core::CommandError naming `at`) past the content
  // caps of bible_store/limits.h: a chapter or verse number above its cap, a verse longer
  // than a verse may be, a chapter or a Bible with more verses than it may have.
  void add(std::string_view book, int chapter, int verse, std::string_view text, const Place& at = {});
  // Names a book; an empty name keeps what was there. A name longer than a verse may be
  // is refused.
  void set_names(std::string_view book, std::string_view short_name, std::string_view long_name,
                 const Place& at = {});

  std::size_t verse_count() const { return m_count; }
  // The books that have verses, in reading order.
  std::vector<const BookText*> books() const;
  // A verse's text, or nullptr.
  const std::string* find(std::string_view usfm, int chapter, int verse) const;

  AboutFile about;

 private:
  BookText& book(std::string_view usfm, int order);

  std::map<std::string, BookText, std::less<>> m_books;  // by USFM code
  std::map<std::string, std::map<std::pair<int, int>, std::size_t>, std::less<>> m_index;
  std::map<std::pair<std::string, int>, std::int64_t> m_chapter_counts;  // verses of each (book, chapter)
  std::size_t m_count = 0;
};

}  // namespace bible_import
