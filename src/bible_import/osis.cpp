#include "bible_import/osis.h"

#include <libxml/tree.h>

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

class Reader {
 public:
  Reader(BibleText& bible, std::string_view file) : m_bible(bible), m_file(file) {}

  // Walks the tree in document order without recursion (a hostile file may nest deeper
  // than the stack allows), as a stream of open, text and close events.
  void walk(const xml::Node* root) {
    const xml::Node* cur = root;
    while (cur != nullptr) {
      bool descend = false;
      if (xml::is_text(cur)) {
        text(xml::content(cur));
      } else if (xml::is_element(cur)) {
        descend = open(cur) && cur->children != nullptr;
      }
      if (descend) {
        cur = cur->children;
        continue;
      }
      while (cur != nullptr && cur != root && cur->next == nullptr) {
        cur = cur->parent;
        if (xml::is_element(cur) && cur->children != nullptr) close(cur);
      }
      if (cur == nullptr || cur == root) break;
      cur = cur->next;
    }
    close_verse();
  }

 private:
  // Answers whether the walk goes into the element's children.
  bool open(const xml::Node* n) {
    const std::string_view name = xml::name(n);
    if (name == "verse") {
      if (xml::attribute(n, "eID")) {
        close_verse();
      } else if (const auto id = xml::attribute(n, "osisID")) {
        open_verse(*id, xml::line(n));
        if (xml::attribute(n, "sID")) m_milestone = true;
      }
      return true;
    }
    if (name == "div" && xml::attribute(n, "subType") == "x-preverse") {
      if (const auto s = xml::attribute(n, "sID")) m_preverse.insert(*s);
      else if (const auto e = xml::attribute(n, "eID")) m_preverse.erase(*e);
      return true;
    }
    if ((name == "chapter" && xml::attribute(n, "eID")) ||
        (name == "div" && is_boundary_div(xml::attribute(n, "type").value_or("")))) {
      // The chapter or book ends, or a glossary begins: nothing here belongs to the last
      // verse, even when the file left it inside that verse's element.
      close_verse();
      return true;
    }
    if (is_skipped(name)) {
      if (n->children == nullptr) return false;
      ++m_skip;
      return true;
    }
    if (is_break(name) && m_current && m_skip == 0) m_text += ' ';
    return true;
  }

  void close(const xml::Node* n) {
    const std::string_view name = xml::name(n);
    if (name == "verse") {
      if (!m_milestone) close_verse();
      return;
    }
    if (name == "div" && xml::attribute(n, "subType") == "x-preverse") return;
    if (name == "chapter" || (name == "div" && is_boundary_div(xml::attribute(n, "type").value_or("")))) {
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

}  // namespace

void read_osis(BibleText& bible, const xml::Document& doc, std::string_view file) {
  const xml::Node* root = doc.root();
  if (xml::name(root) != "osis") throw core::CommandError("The file is XML but not an OSIS Bible.");
  const xml::Node* text = xml::first(root, "osisText");
  if (text == nullptr) throw core::CommandError("The OSIS file has no osisText element.");
  if (const xml::Node* work = xml::first(xml::first(text, "header"), "work")) {
    bible.about.name = clean_about_text(xml::text(xml::first(work, "title")), {file, xml::line(work)});
    bible.about.lang = clean_about_text(xml::text(xml::first(work, "language")), {file, xml::line(work)});
  }
  if (!bible.about.lang) bible.about.lang = xml::xml_lang(text);
  if (const auto work_id = xml::attribute(text, "osisIDWork"))
    bible.about.abbr = clean_about_text(*work_id, {file, xml::line(text)});
  Reader(bible, file).walk(text);
}

}  // namespace bible_import
