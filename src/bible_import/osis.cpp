#include "bible_import/osis.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bible_import/book_table.h"
#include "core/errors.h"
#include "util/unicode.h"
#include "xml/xml.h"

namespace bible_import {
namespace {

bool in(std::string_view name, std::initializer_list<std::string_view> set) {
  for (const auto s : set)
    if (name == s) return true;
  return false;
}

// Elements whose content is not verse text.
bool is_skipped(std::string_view name) {
  return in(name, {"note", "title", "speaker", "catchWord", "rdg", "figure", "index", "milestone", "header", "work"});
}
// Elements that separate words (lines, paragraphs, list items …).
bool is_break(std::string_view name) {
  return in(name, {"l", "lg", "lb", "p", "div", "item", "list", "chapter", "verse", "head", "row", "cell", "table"});
}
// Divisions that never belong to a verse: their start or end closes the open verse.
bool is_boundary_div(std::string_view type) {
  return in(type, {"book", "bookGroup", "glossary", "introduction", "front", "back", "colophon", "preface", "appendix",
                   "index", "titlePage", "x-testament"});
}

bool all_digits(std::string_view s) {
  if (s.empty() || s.size() > 6) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "John.3.16" → (JHN, 3, 16). A work prefix ("Bible.KJV:John.3.16") is allowed; a
// sub-identifier ("John.3.16!a") is ignored.
std::optional<std::tuple<std::string, int, int>> parse_osis_ref(std::string_view ref) {
  if (const auto colon = ref.find(':'); colon != std::string_view::npos) ref = ref.substr(colon + 1);
  if (const auto bang = ref.find('!'); bang != std::string_view::npos) ref = ref.substr(0, bang);
  const auto d1 = ref.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  const auto d2 = ref.find('.', d1 + 1);
  if (d2 == std::string_view::npos || ref.find('.', d2 + 1) != std::string_view::npos) return std::nullopt;
  const auto book = find_book(ref.substr(0, d1));
  const std::string_view ch = ref.substr(d1 + 1, d2 - d1 - 1), vs = ref.substr(d2 + 1);
  if (!book || !all_digits(ch) || !all_digits(vs)) return std::nullopt;
  return std::tuple{std::string(book->usfm), std::stoi(std::string(ch)), std::stoi(std::string(vs))};
}

// The verses of <osisText>, from its start to its end, as open, text and close events.
class Reader {
 public:
  Reader(BibleText& bible, std::string_view file) : m_bible(bible), m_file(file) {}

  void open(const xml::Element& e) {
    const std::string_view name = e.name();
    if (name == "verse") {
      if (e.attribute("eID")) {
        close_verse();
      } else if (const auto id = e.attribute("osisID")) {
        open_verse(*id, e.line());
        if (e.attribute("sID")) m_milestone = true;
      }
      return;
    }
    if (name == "div" && e.attribute("subType") == "x-preverse") {
      if (const auto s = e.attribute("sID")) m_preverse.insert(*s);
      else if (const auto end = e.attribute("eID")) m_preverse.erase(*end);
      return;
    }
    if ((name == "chapter" && e.attribute("eID")) ||
        (name == "div" && is_boundary_div(e.attribute("type").value_or("")))) {
      // The chapter or book ends, or a glossary begins: nothing here belongs to the last
      // verse, even when the file left it inside that verse's element.
      close_verse();
      return;
    }
    if (is_skipped(name)) {
      ++m_skip;
      return;
    }
    if (is_break(name) && m_current && m_skip == 0) m_text += ' ';
  }

  // An element with nothing inside is only opened: <verse osisID="…"></verse> leaves
  // its verse open like a milestone, <l/> makes one space, not two.
  void close(const xml::Element& e, bool had_content) {
    const std::string_view name = e.name();
    if (!had_content) {
      // Nothing was read inside it, so the count open() raised is exactly undone.
      if (is_skipped(name) && m_skip > 0) --m_skip;
      return;
    }
    if (name == "verse") {
      if (!m_milestone) close_verse();
      return;
    }
    if (name == "div" && e.attribute("subType") == "x-preverse") return;
    if (name == "chapter" || (name == "div" && is_boundary_div(e.attribute("type").value_or("")))) {
      close_verse();
      return;
    }
    if (is_skipped(name)) {
      if (m_skip > 0) --m_skip;
      m_gap = true;
      return;
    }
    if (is_break(name) && m_current && m_skip == 0) m_text += ' ';
  }

  // After the end of <osisText>.
  void finish() { close_verse(); }

  void text(std::string_view piece) {
    if (!m_current || m_skip > 0 || !m_preverse.empty()) {
      if (!unicode::trim(piece).empty()) m_gap = true;
      return;
    }
    if (!append_verse_piece(m_text, piece, std::exchange(m_gap, false))) {
      const auto& [book, chapter, verse] = *m_current;
      refuse_long_verse({m_file, m_line}, book, chapter, verse);
    }
  }

 private:
  void open_verse(const std::string& ids, long line) {
    close_verse();
    m_line = line;
    const auto first = unicode::split_whitespace(ids);
    if (first.empty()) return;
    m_current = parse_osis_ref(first[0]);
    m_text.clear();
    m_skip = 0;
    // Some exports open a heading region at the end of the previous verse and never
    // close it there; headings never run into a verse's own text.
    m_preverse.clear();
    m_gap = false;
  }

  void close_verse() {
    if (m_current) {
      const auto& [book, chapter, verse] = *m_current;
      m_bible.add(book, chapter, verse, m_text, {m_file, m_line});
    }
    m_current.reset();
    m_milestone = false;
    m_text.clear();
  }

  BibleText& m_bible;
  std::string_view m_file;
  long m_line = 0;                                             // where the open verse starts
  std::optional<std::tuple<std::string, int, int>> m_current;  // the open verse
  bool m_milestone = false;                                    // it was opened as a milestone
  std::string m_text;
  int m_skip = 0;                   // open skipped elements
  std::set<std::string> m_preverse;  // open heading regions before a verse
  bool m_gap = false;
};

// The root <osis> and its first <osisText> are read; the first <header><work> in that
// names the Bible, and every verse of it is read by Reader.
class OsisFile : public xml::StreamHandler {
 public:
  OsisFile(BibleText& bible, std::string_view file) : m_bible(bible), m_file(file), m_reader(bible, file) {}

  void start(const xml::Element& e) override {
    ++m_depth;
    if (m_depth == 1) {
      if (e.name() != "osis") throw core::CommandError("The file is XML but not an OSIS Bible.");
      return;
    }
    if (m_depth == 2 && !m_seen_text && e.name() == "osisText") {
      m_seen_text = m_in_text = true;
      m_text_lang = e.xml_lang();
      if (const auto work_id = e.attribute("osisIDWork")) m_abbr = clean_about_text(*work_id, {m_file, e.line()});
    }
    if (!m_in_text) return;
    header_start(e);
    m_reader.open(e);
  }

  void text(std::string_view piece) override {
    if (!m_in_text) return;
    if (m_gather != nullptr) *m_gather += piece;
    m_reader.text(piece);
  }

  void end(const xml::Element& e, bool had_content) override {
    const int depth = m_depth--;
    if (depth == 1) {
      if (!m_seen_text) throw core::CommandError("The OSIS file has no osisText element.");
      return;
    }
    if (!m_in_text) return;
    m_reader.close(e, had_content);
    header_end(depth);
    if (depth == 2) {
      m_in_text = false;
      m_reader.finish();
      if (m_work_line) {
        m_bible.about.name = clean_about_text(m_title, {m_file, *m_work_line});
        m_bible.about.lang = clean_about_text(m_language, {m_file, *m_work_line});
      }
      if (!m_bible.about.lang) m_bible.about.lang = m_text_lang;
      if (m_abbr) m_bible.about.abbr = m_abbr;
    }
  }

 private:
  // osisText (depth 2) > header (3) > work (4) > title, language (5): the text of each,
  // markup inside included; only the first of each name counts.
  void header_start(const xml::Element& e) {
    const std::string_view name = e.name();
    if (m_depth == 3 && name == "header" && !m_seen_header) {
      m_seen_header = m_in_header = true;
    } else if (m_depth == 4 && m_in_header && name == "work" && !m_work_line) {
      m_work_line = e.line();
      m_in_work = true;
    } else if (m_depth == 5 && m_in_work) {
      if (name == "title" && !m_seen_title) {
        m_seen_title = true;
        m_gather = &m_title;
      } else if (name == "language" && !m_seen_language) {
        m_seen_language = true;
        m_gather = &m_language;
      }
    }
  }

  void header_end(int depth) {
    if (depth == 5) m_gather = nullptr;
    if (depth == 4) m_in_work = false;
    if (depth == 3) m_in_header = false;
  }

  BibleText& m_bible;
  std::string_view m_file;
  Reader m_reader;
  int m_depth = 0;
  bool m_seen_text = false, m_in_text = false;
  std::optional<std::string> m_text_lang, m_abbr;
  bool m_seen_header = false, m_in_header = false, m_in_work = false;
  std::optional<long> m_work_line;  // the first <work> of the header
  bool m_seen_title = false, m_seen_language = false;
  std::string m_title, m_language;
  std::string* m_gather = nullptr;  // the header text being read
};

}  // namespace

std::unique_ptr<xml::StreamHandler> osis_reader(BibleText& bible, std::string_view file) {
  return std::make_unique<OsisFile>(bible, file);
}

}  // namespace bible_import
