#include "bible_import/zefania.h"

#include <libxml/tree.h>

#include <optional>
#include <string>

#include "bible_import/book_table.h"
#include "core/errors.h"
#include "xml/xml.h"

namespace bible_import {
namespace {

std::optional<int> number(const xml::Node* n, const char* attr) {
  const auto v = xml::attribute(n, attr);
  if (!v || v->empty() || v->size() > 6) return std::nullopt;
  int out = 0;
  for (char c : *v) {
    if (c < '0' || c > '9') return std::nullopt;
    out = out * 10 + (c - '0');
  }
  return out;
}

// The words of a verse: its text and that of any markup inside it, except notes,
// cross references and the like. Walked without recursion, as any hostile tree is.
// Answers nullopt past what a reader may gather of one verse.
std::optional<std::string> verse_text(const xml::Node* vers) {
  std::string out;
  const xml::Node* cur = vers->children;
  while (cur != nullptr) {
    bool descend = false;
    if (xml::is_text(cur)) {
      if (!append_verse_piece(out, xml::content(cur), false)) return std::nullopt;
    } else if (xml::is_element(cur)) {
      const std::string_view n = xml::name(cur);
      descend = n != "NOTE" && n != "XREF" && n != "DIV" && n != "CAPTION" && n != "MEDIA" && cur->children != nullptr;
      if (n == "BR" && !append_verse_piece(out, " ", false)) return std::nullopt;
    }
    if (descend) {
      cur = cur->children;
      continue;
    }
    while (cur != nullptr && cur != vers && cur->next == nullptr) cur = cur->parent;
    if (cur == nullptr || cur == vers) break;
    cur = cur->next;
  }
  return out;
}

}  // namespace

void read_zefania(BibleText& bible, const xml::Document& doc, std::string_view file) {
  const xml::Node* root = doc.root();
  if (xml::name(root) != "XMLBIBLE") throw core::CommandError("The file is XML but not a Zefania Bible.");
  const xml::Node* info = xml::first(root, "INFORMATION");
  const Place header{file, xml::line(info ? info : root)};
  bible.about.name = clean_about_text(xml::text(xml::first(info, "title")), header);
  if (!bible.about.name)
    bible.about.name = clean_about_text(xml::attribute(root, "biblename").value_or(""), {file, xml::line(root)});
  bible.about.abbr = clean_about_text(xml::text(xml::first(info, "identifier")), header);
  bible.about.lang = clean_about_text(xml::text(xml::first(info, "language")), header);

  for (const xml::Node* book : xml::elements(root, "BIBLEBOOK")) {
    const auto n = number(book, "bnumber");
    const auto info_of = n ? book_by_number(*n) : std::nullopt;
    if (!info_of) continue;  // books outside the common numbering are not read
    const std::string code(info_of->usfm);
    const std::string name = xml::attribute(book, "bname").value_or("");
    bible.set_names(code, xml::attribute(book, "bsname").value_or(name), name, {file, xml::line(book)});
    for (const xml::Node* chapter : xml::elements(book, "CHAPTER")) {
      const auto c = number(chapter, "cnumber");
      if (!c) continue;
      for (const xml::Node* vers : xml::elements(chapter, "VERS")) {
        const auto v = number(vers, "vnumber");
        if (!v) continue;
        const Place at{file, xml::line(vers)};
        const auto text = verse_text(vers);
        if (!text) refuse_long_verse(at, code, *c, *v);
        bible.add(code, *c, *v, *text, at);
      }
    }
  }
}

}  // namespace bible_import
