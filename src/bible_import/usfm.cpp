#include "bible_import/usfm.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

#include "bible_import/book_table.h"
#include "bible_store/limits.h"
#include "util/unicode.h"

namespace bible_import {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_marker_char(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }
bool is_space_byte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool in(std::string_view name, std::initializer_list<std::string_view> set) {
  for (const auto s : set)
    if (name == s) return true;
  return false;
}

// base, or base followed by one digit (or only the latter when the digit is required).
bool numbered(std::string_view name, std::string_view base, bool digit_required = false) {
  if (!name.starts_with(base)) return false;
  const std::string_view rest = name.substr(base.size());
  if (rest.empty()) return !digit_required;
  return rest.size() == 1 && is_ascii_digit(rest[0]);
}

// Paragraph markers whose text is not verse text (identification, headers, titles,
// headings, introductions, comments): it runs until the next paragraph marker.
bool is_skipped_paragraph(std::string_view name) {
  if (in(name, {"id", "ide", "mr", "sr", "r", "sp", "d", "cl", "cd", "qa", "rem", "sts", "restore", "usfm", "lit",
                "cp", "periph", "iex", "ie", "esb", "esbe", "pb"}))
    return true;
  for (const auto base : {"h", "mt", "mte", "ms", "s", "sd"})
    if (numbered(name, base)) return true;
  if (numbered(name, "toc", true) || numbered(name, "toca", true)) return true;
  // Introduction markers (\ip, \is1, \imt2 …), but not \it, which is italic verse text.
  if (name.starts_with('i') && name != "it") {
    std::size_t i = 1;
    while (i < name.size() && name[i] >= 'a' && name[i] <= 'z') ++i;
    if (i == name.size()) return true;
    return i + 1 == name.size() && is_ascii_digit(name[i]);
  }
  return false;
}

// Paragraph markers that carry verse text on: prose, poetry, lists, tables.
bool is_paragraph(std::string_view name) {
  if (in(name, {"p", "m", "po", "pr", "cls", "pmo", "pm", "pmc", "pmr", "mi", "nb", "pc", "b", "qr", "qc", "qd", "lh",
                "lf", "tr"}))
    return true;
  for (const auto base : {"pi", "ph", "q", "qm", "li", "lim", "th", "thr", "tc", "tcr", "tcc"})
    if (numbered(name, base)) return true;
  return false;
}

// Footnotes and cross references: everything up to the matching closing marker goes.
bool is_note(std::string_view name) { return in(name, {"f", "fe", "ef", "x", "ex"}); }
// Character spans whose content is not verse text (figures, published numbers, …).
bool is_skipped_char(std::string_view name) { return in(name, {"fig", "vp", "va", "ca", "rq", "cat"}); }

bool is_header_name(std::string_view name) {
  return in(name, {"toc1", "toc2", "h", "mt", "mt1", "mt2", "mt3", "mt4"});
}

// The leading decimal digits of a chapter or verse number ("16a" → 16); nullopt when
// there are none or the number is implausibly large.
std::optional<int> leading_int(std::string_view token) {
  int n = 0;
  std::size_t i = 0;
  for (; i < token.size() && is_ascii_digit(token[i]); ++i) {
    if (i >= 6) return std::nullopt;
    n = n * 10 + (token[i] - '0');
  }
  if (i == 0) return std::nullopt;
  return n;
}

class BookReader {
 public:
  BookReader(BibleText& bible, std::string_view file) : m_bible(bible), m_file(file) {}

  std::optional<std::string> read(std::string_view content) {
    m_content = content;
    std::size_t pos = 0;
    std::size_t scan = 0;
    while (true) {
      const std::size_t at = content.find('\\', scan);
      if (at == std::string_view::npos) break;
      std::size_t p = at + 1;
      const bool plus = p < content.size() && content[p] == '+';
      if (plus) ++p;
      if (p >= content.size() || !is_ascii_letter(content[p])) {
        scan = at + 1;  // a lone backslash is text
        continue;
      }
      const std::size_t name_start = p;
      while (p < content.size() && is_marker_char(content[p])) ++p;
      const std::string_view name = content.substr(name_start, p - name_start);
      const bool closing = p < content.size() && content[p] == '*';
      if (closing) ++p;
      emit(content.substr(pos, at - pos));
      pos = marker(plus, name, closing, at, p, content);
      scan = pos;
    }
    emit(content.substr(pos));
    flush();
    if (m_code && m_keep)
      m_bible.set_names(*m_code, header_line({"toc2", "h", "mt1", "mt"}), long_name(), {m_file, 0});
    return m_keep ? m_code : std::nullopt;
  }

 private:
  void flush() {
    if (m_keep && m_verse) m_bible.add(*m_code, m_chapter, *m_verse, m_text, {m_file, m_verse_line});
    m_verse.reset();
    m_text.clear();
  }

  void emit(std::string_view piece) {
    if (piece.empty()) return;
    if (m_header_marker) {
      if (!append_verse_piece(m_header[*m_header_marker], piece, false))
        refuse({m_file, m_header_line}, "the \\" + *m_header_marker + " line is longer than " +
                           std::to_string(kMaxGatheredBytes / 1024) + " KB.");
      return;
    }
    if (m_skip_paragraph || m_note_depth > 0 || !m_skip_char.empty() || !m_verse) {
      if (!unicode::trim(piece).empty()) m_gap = true;
      return;
    }
    if (m_in_attributes) return;
    if (m_char_depth > 0) {
      // USFM 3 word attributes: \w grace|strong="H2580"\w* keeps "grace".
      if (const auto bar = piece.find('|'); bar != std::string_view::npos) {
        piece = piece.substr(0, bar);
        m_in_attributes = true;
      }
    }
    if (piece.empty()) return;
    // A note between two letters ("God\f …\f*created") stood for a space.
    if (!append_verse_piece(m_text, piece, std::exchange(m_gap, false)) && m_keep)
      refuse_long_verse({m_file, m_verse_line}, *m_code, m_chapter, *m_verse);
  }

  std::size_t marker(bool plus, std::string_view name, bool closing, std::size_t at, std::size_t end,
                     std::string_view content) {
    m_in_attributes = false;
    if (closing) {
      if (is_note(name)) {
        if (m_note_depth > 0) --m_note_depth;
        m_gap = true;
      } else if (!m_skip_char.empty() && m_skip_char.back() == name) {
        m_skip_char.pop_back();
        m_gap = true;
      } else if (m_char_depth > 0) {
        --m_char_depth;
      }
      return end;
    }
    // An opening marker is followed by one white-space character that belongs to it.
    if (end < content.size() && (content[end] == ' ' || content[end] == '\t' || content[end] == '\r' || content[end] == '\n'))
      ++end;
    if (name == "c" || name == "v" || name == "id") {
      std::size_t p = end;
      while (p < content.size() && is_space_byte(content[p])) ++p;
      const std::size_t token_start = p;
      while (p < content.size() && !is_space_byte(content[p])) ++p;
      std::string_view token = content.substr(token_start, p - token_start);
      if (p < content.size() && (content[p] == ' ' || content[p] == '\t' || content[p] == '\r' || content[p] == '\n')) ++p;
      if (token.empty() || (name != "id" && token.starts_with('\\'))) {
        token = {};  // "\c" straight before the next marker has no number; the marker stays
        p = end;
      }
      if (name == "id") {
        start_book(token);
      } else if (name == "c") {
        flush();
        end_paragraph();
        // A number the reader cannot take would leave the verses after it in the chapter
        // before, or make a book of a million chapters: the file is refused instead.
        if (m_keep) m_chapter = number(token, at, "chapter", bible_store::kMaxChapterNumber);
        else if (const auto n = leading_int(token)) m_chapter = *n;
      } else {
        flush();
        end_paragraph();
        m_verse_line = line_at(at);
        if (m_keep) m_verse = number(token, at, "verse", bible_store::kMaxVerseNumber);
        else if (const auto n = leading_int(token)) m_verse = *n;
      }
      return p;
    }
    if (is_note(name)) {
      ++m_note_depth;
      return end;
    }
    if (is_skipped_char(name)) {
      m_skip_char.emplace_back(name);
      return end;
    }
    if (!plus && is_skipped_paragraph(name)) {
      end_paragraph();
      m_skip_paragraph = true;
      if (is_header_name(name) && m_chapter == 0) {
        m_header_marker = std::string(name);
        m_header_line = line_at(at);
      }
      return end;
    }
    if (!plus && is_paragraph(name)) {
      end_paragraph();
      if (m_verse) m_text += ' ';
      return end;
    }
    // Character markup (\wj \add \nd \qs \w …) and anything unknown: the marker goes,
    // its text stays.
    ++m_char_depth;
    return end;
  }

  // The line of a position in the file, counted on from the last one asked for (the
  // reader only moves forward).
  long line_at(std::size_t pos) {
    if (pos < m_line_pos) {
      m_line_pos = 0;
      m_line = 1;
    }
    for (; m_line_pos < pos && m_line_pos < m_content.size(); ++m_line_pos)
      if (m_content[m_line_pos] == '\n') ++m_line;
    return m_line;
  }

  // The chapter or verse number a \c or \v at `at` gives ("16a" and "17-18" count as 16
  // and 17), refused unless it is 1..max.
  int number(std::string_view token, std::size_t at, const char* what, std::int64_t max) {
    const auto n = leading_int(token);
    if (n && *n >= 1 && *n <= max) return *n;
    const Place place{m_file, line_at(at)};
    if (token.empty()) refuse(place, std::string("\\") + what[0] + " has no " + what + " number.");
    refuse(place, std::string(what) + " number " + std::string(unicode::prefix(token, 20)) + " is not one from 1 to " +
                      std::to_string(max) + ".");
  }

  void end_paragraph() {
    m_skip_paragraph = false;
    m_note_depth = 0;
    m_skip_char.clear();
    m_char_depth = 0;
    m_header_marker.reset();
  }

  void start_book(std::string_view token) {
    flush();
    const auto info = find_book(token);
    m_keep = info.has_value();
    m_code = info ? std::optional<std::string>(std::string(info->usfm)) : std::nullopt;
    m_skip_paragraph = true;  // the rest of the \id line is a description
  }

  std::string header_line(std::initializer_list<std::string_view> markers) const {
    for (const auto mk : markers) {
      const auto it = m_header.find(mk);
      if (it == m_header.end()) continue;
      std::string line = clean_verse_text(it->second);
      if (!line.empty()) return line;
    }
    return {};
  }

  std::string long_name() const {
    if (std::string toc1 = header_line({"toc1"}); !toc1.empty()) return toc1;
    std::string out;
    for (const auto mk : {"mt1", "mt", "mt2", "mt3", "mt4"}) {
      const std::string t = header_line({mk});
      if (t.empty()) continue;
      if (!out.empty()) out += ' ';
      out += t;
    }
    return out;
  }

  BibleText& m_bible;
  std::string_view m_file;
  std::string_view m_content;
  std::size_t m_line_pos = 0;  // line_at has counted the lines up to here
  long m_line = 1;
  long m_verse_line = 0;   // the line of the open verse's \v
  long m_header_line = 0;  // the line of the open header
  std::optional<std::string> m_code;
  bool m_keep = false;
  int m_chapter = 0;
  std::optional<int> m_verse;
  std::string m_text;
  bool m_skip_paragraph = false;
  int m_note_depth = 0;
  std::vector<std::string> m_skip_char;  // open skipped character spans
  int m_char_depth = 0;                  // open character spans whose text is kept
  bool m_in_attributes = false;          // after "|" inside character markup
  bool m_gap = false;  // something was dropped here: the words on each side may need a space
  std::optional<std::string> m_header_marker;
  std::map<std::string, std::string, std::less<>> m_header;
};

}  // namespace

std::optional<std::string> read_usfm(BibleText& bible, std::string_view text, std::string_view file) {
  return BookReader(bible, file).read(text);
}

}  // namespace bible_import
