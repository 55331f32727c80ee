/*
 * Gathers verses into books keyed by USFM code, cleaning the text on the way in. m_books holds
 * each book's verses in order of arrival, and m_index maps (chapter, verse) to a position in that
 * list; the positions stay right because verses are only ever appended. Lookups go through the
 * index, while books() sorts by reading order.
 */
#include "bible_import/bible_text.h"

#include <algorithm>

#include "bible_import/book_table.h"
#include "util/unicode.h"

namespace bible_import {
namespace {

char32_t first_code_point(std::string_view s) {
  const std::u32string u = unicode::to_u32(unicode::prefix(s, 1));
  return u.empty() ? 0 : u[0];
}

// Steps back over UTF-8 continuation bytes to the lead byte, so only the last character is
// decoded: for "é" (C3 A9) i goes from 2 to 1 and then to 0. Empty text gives 0.
char32_t last_code_point(std::string_view s) {
  std::size_t i = s.size();
  while (i > 0 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) --i;
  if (i > 0) --i;
  const std::u32string u = unicode::to_u32(s.substr(i));
  return u.empty() ? 0 : u.back();
}

}  // namespace

std::string clean_verse_text(std::string_view text) {
  const std::string nfc = unicode::nfc(text);
  std::string out;
  for (const std::string& piece : unicode::split_whitespace(nfc)) {
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

std::optional<std::string> clean_about_text(std::string_view text) {
  std::string s = clean_verse_text(text);
  if (s.empty()) return std::nullopt;
  return s;
}

void append_verse_piece(std::string& text, std::string_view piece, bool after_gap) {
  // "God" + note + "said" becomes "God said", but "God" + note + "," stays "God,".
  if (after_gap && !text.empty() && unicode::is_alnum(last_code_point(text)) &&
      unicode::is_alnum(first_code_point(piece)))
    text += ' ';
  text += piece;
}

BookText& BibleText::book(std::string_view usfm, int order) {
  auto it = m_books.find(usfm);
  if (it == m_books.end()) {
    it = m_books.emplace(std::string(usfm), BookText{}).first;
    it->second.usfm = std::string(usfm);
    it->second.order = order;
  }
  return it->second;
}

void BibleText::add(std::string_view book_name, int chapter, int verse, std::string_view text) {
  const auto info = find_book(book_name);
  if (!info || chapter < 1 || verse < 1) return;
  std::string clean = clean_verse_text(text);
  if (clean.empty()) return;
  // The table's code is the key, not the caller's spelling, so "John" and "jhn" share one book.
  BookText& b = book(info->usfm, info->order);
  auto& index = m_index[std::string(info->usfm)];
  // A repeated verse keeps its first position and is not counted again.
  if (const auto it = index.find({chapter, verse}); it != index.end()) {
    std::string& old = b.verses[it->second].text;
    old += ' ';
    old += clean;
    return;
  }
  index.emplace(std::pair{chapter, verse}, b.verses.size());
  b.verses.push_back({chapter, verse, std::move(clean)});
  ++m_count;
}

void BibleText::set_names(std::string_view book_name, std::string_view short_name, std::string_view long_name) {
  const auto info = find_book(book_name);
  if (!info) return;
  // This may create a book without verses, which books() leaves out.
  BookText& b = book(info->usfm, info->order);
  if (std::string s = clean_verse_text(short_name); !s.empty()) b.short_name = std::move(s);
  if (std::string l = clean_verse_text(long_name); !l.empty()) b.long_name = std::move(l);
}

std::vector<const BookText*> BibleText::books() const {
  std::vector<const BookText*> out;
  for (const auto& [code, b] : m_books)
    if (!b.verses.empty()) out.push_back(&b);
  std::sort(out.begin(), out.end(), [](const BookText* a, const BookText* b) { return a->order < b->order; });
  return out;
}

// Takes the exact USFM code; "John" finds nothing here. The pointer is good only until the next
// add(), which may move the verses.
const std::string* BibleText::find(std::string_view usfm, int chapter, int verse) const {
  const auto b = m_books.find(usfm);
  const auto idx = m_index.find(usfm);
  if (b == m_books.end() || idx == m_index.end()) return nullptr;
  const auto at = idx->second.find({chapter, verse});
  return at == idx->second.end() ? nullptr : &b->second.verses[at->second].text;
}

}  // namespace bible_import
