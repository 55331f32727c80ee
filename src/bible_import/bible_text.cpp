/*
 * Gathers a Bible's verses and book names in memory and refuses input past the content caps. A
 * reader builds up one verse with append_verse_piece, then hands it to BibleText::add, which
 * cleans it and either stores it or joins it to the verse already held under the same number. The
 * verses sit in a vector for each book, while m_index maps chapter and verse to a position in that
 * vector, so the two must change together. Refusals go through refuse, which throws.
 */
#include "bible_import/bible_text.h"

#include <algorithm>

#include "bible_import/book_table.h"
#include "core/errors.h"
#include "util/unicode.h"

namespace bible_import {
namespace {

char32_t first_code_point(std::string_view s) {
  const std::u32string u = unicode::to_u32(unicode::prefix(s, 1));
  return u.empty() ? 0 : u[0];
}

// Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so only the last character
// is decoded however long the text is. For "é" (C3 A9), i goes from 2 to 1 to 0.
char32_t last_code_point(std::string_view s) {
  std::size_t i = s.size();
  while (i > 0 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) --i;
  if (i > 0) --i;
  const std::u32string u = unicode::to_u32(s.substr(i));
  return u.empty() ? 0 : u.back();
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Whole kilobytes, rounded down: 1536 bytes gives "1 KB".
std::string kilobytes(std::size_t bytes) { return std::to_string(bytes / 1024) + " KB"; }

// A chapter or verse as a message names it: "GEN 3:16".
std::string reference(std::string_view usfm, int chapter, int verse) {
  return std::string(usfm) + " " + std::to_string(chapter) + ":" + std::to_string(verse);
}

}  // namespace

void refuse(const Place& at, const std::string& what) {
  std::string where;
  if (!at.file.empty()) {
    where = "In " + std::string(at.file);
    if (at.line > 0) where += " at line " + std::to_string(at.line);
    where += ", ";
  }
  std::string text = where + what;
  // With no file name in front, the message starts with `what` itself, so "verse GEN 3:16 …"
  // becomes "Verse GEN 3:16 …". Only ASCII a to z is changed.
  if (where.empty() && !text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  throw core::CommandError(text);
}

void refuse_long_verse(const Place& at, std::string_view usfm, int chapter, int verse) {
  refuse(at, "verse " + reference(usfm, chapter, verse) + " is longer than " + kilobytes(bible_store::kMaxVerseBytes) +
                 "; no Bible verse comes near that.");
}

std::string clean_verse_text(std::string_view text) {
  const std::string nfc = unicode::nfc(text);
  std::string out;
  for (const std::string& piece : unicode::split_whitespace(nfc)) {
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

std::optional<std::string> clean_about_text(std::string_view text, const Place& at) {
  // Cleaning takes many times its input in memory: an outsized header is refused first.
  if (text.size() > kMaxGatheredBytes)
    refuse(at, "what the file says about the Bible is longer than " + kilobytes(kMaxGatheredBytes) + ".");
  std::string s = clean_verse_text(text);
  if (s.empty()) return std::nullopt;
  return s;
}

// On false, the words that did fit stay in `text`, so the caller must give the verse up rather
// than go on with it. The gap rule needs a letter or digit on both sides: "word" and "next" get a
// space, "word" and "," do not.
bool append_verse_piece(std::string& text, std::string_view piece, bool after_gap) {
  if (after_gap && !text.empty() && unicode::is_alnum(last_code_point(text)) &&
      unicode::is_alnum(first_code_point(piece)))
    text += ' ';
  for (std::size_t i = 0; i < piece.size();) {
    if (is_ascii_space(piece[i])) {
      while (i < piece.size() && is_ascii_space(piece[i])) ++i;
      // Looking at the end of `text` also joins white space split across two calls: "a " then " b"
      // gives "a b".
      if (text.empty() || text.back() != ' ') text += ' ';
      if (text.size() > kMaxGatheredBytes) return false;
      continue;
    }
    std::size_t j = i;
    while (j < piece.size() && !is_ascii_space(piece[j])) ++j;
    if (text.size() + (j - i) > kMaxGatheredBytes) return false;
    text.append(piece, i, j - i);
    i = j;
  }
  return true;
}

// The order counts only when the book is first created. The reference stays good as more books
// come in, because std::map does not move its elements.
BookText& BibleText::book(std::string_view usfm, int order) {
  auto it = m_books.find(usfm);
  if (it == m_books.end()) {
    it = m_books.emplace(std::string(usfm), BookText{}).first;
    it->second.usfm = std::string(usfm);
    it->second.order = order;
  }
  return it->second;
}

void BibleText::add(std::string_view book_name, int chapter, int verse, std::string_view text, const Place& at) {
  using namespace bible_store;
  const auto info = find_book(book_name);
  // This comes before the caps, so an outsized chapter number in an unknown book is dropped, not
  // refused.
  if (!info || chapter < 1 || verse < 1) return;
  if (chapter > kMaxChapterNumber)
    refuse(at, "chapter " + std::to_string(chapter) + " of " + std::string(info->usfm) +
                   " is past the last chapter number a Bible book can have (" + std::to_string(kMaxChapterNumber) +
                   ").");
  if (verse > kMaxVerseNumber)
    refuse(at, "verse " + reference(info->usfm, chapter, verse) + " is past the last verse number a chapter can have (" +
                   std::to_string(kMaxVerseNumber) + ").");
  // Cleaning takes many times its input in memory, so an outsized text goes before it.
  if (text.size() > kMaxGatheredBytes) refuse_long_verse(at, info->usfm, chapter, verse);
  std::string clean = clean_verse_text(text);
  if (clean.empty()) return;
  if (clean.size() > kMaxVerseBytes) refuse_long_verse(at, info->usfm, chapter, verse);
  BookText& b = book(info->usfm, info->order);
  auto& index = m_index[std::string(info->usfm)];
  if (const auto it = index.find({chapter, verse}); it != index.end()) {
    std::string& old = b.verses[it->second].text;
    // The 1 is the joining space: 10 and 20 bytes make 31. A joined verse adds nothing to the
    // chapter and Bible counts.
    if (old.size() + 1 + clean.size() > kMaxVerseBytes) refuse_long_verse(at, info->usfm, chapter, verse);
    old += ' ';
    old += clean;
    return;
  }
  std::int64_t& in_chapter = m_chapter_counts[{std::string(info->usfm), chapter}];
  if (in_chapter >= kMaxVersesPerChapter)
    refuse(at, std::string(info->usfm) + " " + std::to_string(chapter) + " has more than " +
                   std::to_string(kMaxVersesPerChapter) + " verses; no Bible chapter has that many.");
  if (static_cast<std::int64_t>(m_count) >= kMaxVersesPerBible)
    refuse(at, "the Bible has more than " + std::to_string(kMaxVersesPerBible) +
                   " verses; no Bible has that many.");
  // The size before the push is the position the new verse will take, so this must run before
  // push_back.
  index.emplace(std::pair{chapter, verse}, b.verses.size());
  b.verses.push_back({chapter, verse, std::move(clean)});
  ++in_chapter;
  ++m_count;
}

void BibleText::set_names(std::string_view book_name, std::string_view short_name, std::string_view long_name,
                          const Place& at) {
  const auto info = find_book(book_name);
  if (!info) return;
  if (short_name.size() > kMaxGatheredBytes || long_name.size() > kMaxGatheredBytes)
    refuse(at, "the name of " + std::string(info->usfm) + " is longer than " + kilobytes(kMaxGatheredBytes) + ".");
  // This may create a book with no verses yet; books() leaves it out until add gives it one.
  BookText& b = book(info->usfm, info->order);
  if (std::string s = clean_verse_text(short_name); !s.empty()) b.short_name = std::move(s);
  if (std::string l = clean_verse_text(long_name); !l.empty()) b.long_name = std::move(l);
}

// The map runs by code, which would put EXO before GEN, hence the sort by order. The pointers lead
// into this object and must not outlive it.
std::vector<const BookText*> BibleText::books() const {
  std::vector<const BookText*> out;
  for (const auto& [code, b] : m_books)
    if (!b.verses.empty()) out.push_back(&b);
  std::sort(out.begin(), out.end(), [](const BookText* a, const BookText* b) { return a->order < b->order; });
  return out;
}

// The code must match the stored USFM code exactly, since find_book is not asked here. A book that
// was only named has no index entry and gives nullptr.
const std::string* BibleText::find(std::string_view usfm, int chapter, int verse) const {
  const auto b = m_books.find(usfm);
  const auto idx = m_index.find(usfm);
  if (b == m_books.end() || idx == m_index.end()) return nullptr;
  const auto at = idx->second.find({chapter, verse});
  return at == idx->second.end() ? nullptr : &b->second.verses[at->second].text;
}

}  // namespace bible_import
