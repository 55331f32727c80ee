#include "bible_import/zefania.h"

#include <memory>
#include <optional>
#include <string>

#include "bible_import/book_table.h"
#include "core/errors.h"
#include "xml/xml.h"

namespace bible_import {
namespace {

std::optional<int> number(const xml::Element& e, const char* attr) {
  const auto v = e.attribute(attr);
  if (!v || v->empty() || v->size() > 6) return std::nullopt;
  int out = 0;
  for (char c : *v) {
    if (c < '0' || c > '9') return std::nullopt;
    out = out * 10 + (c - '0');
  }
  return out;
}

// Elements inside a verse whose words are not verse text: notes, cross references and the like.
bool is_skipped(std::string_view n) {
  return n == "NOTE" || n == "XREF" || n == "DIV" || n == "CAPTION" || n == "MEDIA";
}

// XMLBIBLE (depth 1) > BIBLEBOOK (2) > CHAPTER (3) > VERS (4): the words of a verse are
// its text and that of any markup inside it, but for the skipped elements. The first
// INFORMATION (2) gives the first title, identifier and language (3) in it, markup inside
// included.
class ZefaniaFile : public xml::StreamHandler {
 public:
  ZefaniaFile(BibleText& bible, std::string_view file) : m_bible(bible), m_file(file) {}

  void start(const xml::Element& e) override {
    const int depth = ++m_depth;
    const std::string_view name = e.name();
    if (depth == 1) {
      if (name != "XMLBIBLE") throw core::CommandError("The file is XML but not a Zefania Bible.");
      m_root_line = e.line();
      m_bible_name = e.attribute("biblename").value_or("");
    } else if (depth == 2) {
      if (name == "INFORMATION" && !m_info_line) {
        m_info_line = e.line();
        m_in_info = true;
      } else if (name == "BIBLEBOOK") {
        const auto n = number(e, "bnumber");
        const auto info_of = n ? book_by_number(*n) : std::nullopt;
        if (!info_of) return;  // books outside the common numbering are not read
        m_book = std::string(info_of->usfm);
        const std::string long_name = e.attribute("bname").value_or("");
        m_bible.set_names(*m_book, e.attribute("bsname").value_or(long_name), long_name, {m_file, e.line()});
      }
    } else if (depth == 3) {
      if (m_in_info) {
        const auto gather = [&](bool& seen, std::string& into) {
          if (seen) return;
          seen = true;
          m_gather = &into;
          m_gather_depth = depth;
        };
        if (name == "title") gather(m_seen_title, m_title);
        else if (name == "identifier") gather(m_seen_identifier, m_identifier);
        else if (name == "language") gather(m_seen_language, m_language);
      } else if (m_book && name == "CHAPTER") {
        m_chapter = number(e, "cnumber");
      }
    } else if (depth == 4) {
      if (m_chapter && name == "VERS") {
        m_verse = number(e, "vnumber");
        m_verse_at = {m_file, e.line()};
        m_text.clear();
        m_skip_depth = 0;
      }
    } else if (m_verse && m_skip_depth == 0) {
      if (is_skipped(name)) m_skip_depth = depth;
      else if (name == "BR") append(" ");
    }
  }

  void text(std::string_view piece) override {
    if (m_gather != nullptr) *m_gather += piece;
    if (m_verse && m_depth >= 4 && m_skip_depth == 0) append(piece);
  }

  void end(const xml::Element&, bool) override {
    const int depth = m_depth--;
    if (depth == m_skip_depth) m_skip_depth = 0;
    if (depth == m_gather_depth) {
      m_gather = nullptr;
      m_gather_depth = 0;
    }
    if (depth == 4 && m_verse) {
      m_bible.add(*m_book, *m_chapter, *m_verse, m_text, m_verse_at);
      m_verse.reset();
    } else if (depth == 3) {
      m_chapter.reset();
    } else if (depth == 2) {
      m_book.reset();
      m_in_info = false;
    } else if (depth == 1) {
      about();
    }
  }

 private:
  void append(std::string_view piece) {
    if (!append_verse_piece(m_text, piece, false)) refuse_long_verse(m_verse_at, *m_book, *m_chapter, *m_verse);
  }

  void about() {
    const Place header{m_file, m_info_line.value_or(m_root_line)};
    m_bible.about.name = clean_about_text(m_title, header);
    if (!m_bible.about.name) m_bible.about.name = clean_about_text(m_bible_name, {m_file, m_root_line});
    m_bible.about.abbr = clean_about_text(m_identifier, header);
    m_bible.about.lang = clean_about_text(m_language, header);
  }

  BibleText& m_bible;
  std::string_view m_file;
  int m_depth = 0;
  long m_root_line = 0;
  std::string m_bible_name;
  std::optional<long> m_info_line;
  bool m_in_info = false;
  bool m_seen_title = false, m_seen_identifier = false, m_seen_language = false;
  std::string m_title, m_identifier, m_language;
  std::string* m_gather = nullptr;  // the INFORMATION field being read
  int m_gather_depth = 0;
  std::optional<std::string> m_book;  // the open book, when one of the common numbering
  std::optional<int> m_chapter, m_verse;
  Place m_verse_at;
  std::string m_text;
  int m_skip_depth = 0;  // the skipped element the verse is in, when it is in one
};

}  // namespace

std::unique_ptr<xml::StreamHandler> zefania_reader(BibleText& bible, std::string_view file) {
  return std::make_unique<ZefaniaFile>(bible, file);
}

}  // namespace bible_import
