#include "xml/xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>

#include <climits>
#include <mutex>

#include "core/errors.h"
#include "util/unicode.h"

namespace xml {
namespace {

// Every external entity or DTD the parser might try to fetch is refused here, whatever
// options a caller passes, so no file or URL named inside a document is ever opened.
xmlParserInputPtr refuse_external(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void init_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(&refuse_external);
  });
}

std::string parser_reason(xmlParserCtxtPtr ctxt) {
  const xmlError* e = ctxt ? &ctxt->lastError : nullptr;
  if (e == nullptr || e->message == nullptr) return "The file is not well-formed XML.";
  std::string msg = unicode::trim(unicode::sanitize_utf8(e->message));
  return "The file is not well-formed XML (line " + std::to_string(e->line) + ": " + msg + ").";
}

struct CtxtFree {
  void operator()(xmlParserCtxtPtr c) const noexcept { xmlFreeParserCtxt(c); }
};

const char* chars(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

}  // namespace

void Document::Free::operator()(_xmlDoc* d) const noexcept { xmlFreeDoc(d); }

Document::Document(std::string_view bytes) {
  init_once();
  // Entities are the way an XML file can make a parser read other files or swell to
  // gigabytes; song and Bible files have no use for them, so a document that declares any
  // is refused before it is parsed (UTF-8 files) and after (any other encoding).
  if (bytes.find("<!ENTITY") != std::string_view::npos)
    throw core::CommandError("The file declares XML entities, which are not read.");
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw core::CommandError("The file is too large.");
  std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
  if (!ctxt) throw std::bad_alloc();
  // No XML_PARSE_NOENT (entities stay references), no DTDLOAD/DTDATTR/XINCLUDE.
  // BIG_LINES: line numbers past 65535 are kept, for messages that point into a large file.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;
  m_doc.reset(xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options));
  if (!m_doc || !ctxt->wellFormed) {
    const std::string reason = parser_reason(ctxt.get());
    m_doc.reset();
    throw core::CommandError(reason);
  }
  if (const xmlDtd* dtd = m_doc->intSubset; dtd != nullptr && (dtd->entities != nullptr || dtd->pentities != nullptr))
    throw core::CommandError("The file declares XML entities, which are not read.");
  if (xmlDocGetRootElement(m_doc.get()) == nullptr) throw core::CommandError("The file has no XML root element.");
}

Node* Document::root() const { return xmlDocGetRootElement(m_doc.get()); }

bool is_element(const Node* n) { return n != nullptr && n->type == XML_ELEMENT_NODE; }
bool is_text(const Node* n) {
  return n != nullptr && (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE);
}

std::string_view name(const Node* n) {
  if (!is_element(n) || n->name == nullptr) return {};
  return chars(n->name);
}

std::string_view content(const Node* n) {
  if (!is_text(n) || n->content == nullptr) return {};
  return chars(n->content);
}

std::string_view namespace_uri(const Node* n) {
  if (!is_element(n) || n->ns == nullptr || n->ns->href == nullptr) return {};
  return chars(n->ns->href);
}

std::optional<std::string> attribute_ns(const Node* n, std::string_view uri, const char* attr_name) {
  if (!is_element(n)) return std::nullopt;
  for (const xmlAttr* a = n->properties; a != nullptr; a = a->next) {
    if (a->name == nullptr || std::string_view(chars(a->name)) != attr_name) continue;
    if (a->ns == nullptr || a->ns->href == nullptr || std::string_view(chars(a->ns->href)) != uri) continue;
    std::string out;
    for (const xmlNode* c = a->children; c != nullptr; c = c->next)
      if (c->type == XML_TEXT_NODE && c->content != nullptr) out += chars(c->content);
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> attribute(const Node* n, const char* attr_name) {
  if (!is_element(n)) return std::nullopt;
  // Attributes are read without their namespace, as song files write them plainly.
  for (const xmlAttr* a = n->properties; a != nullptr; a = a->next) {
    if (a->name == nullptr || std::string_view(chars(a->name)) != attr_name) continue;
    if (a->ns != nullptr && a->ns->prefix != nullptr) continue;
    std::string out;
    for (const xmlNode* c = a->children; c != nullptr; c = c->next)
      if (c->type == XML_TEXT_NODE && c->content != nullptr) out += chars(c->content);
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> xml_lang(const Node* n) {
  if (!is_element(n)) return std::nullopt;
  for (const xmlAttr* a = n->properties; a != nullptr; a = a->next) {
    if (a->name == nullptr || std::string_view(chars(a->name)) != "lang") continue;
    if (a->ns == nullptr || a->ns->href == nullptr || std::string_view(chars(a->ns->href)) != chars(XML_XML_NAMESPACE))
      continue;
    std::string out;
    for (const xmlNode* c = a->children; c != nullptr; c = c->next)
      if (c->type == XML_TEXT_NODE && c->content != nullptr) out += chars(c->content);
    return out;
  }
  return std::nullopt;
}

long line(const Node* n) {
  if (n == nullptr) return 0;
  const long l = xmlGetLineNo(n);
  return l > 0 ? l : 0;
}

std::vector<Node*> children(const Node* n) {
  std::vector<Node*> out;
  if (n == nullptr) return out;
  for (Node* c = n->children; c != nullptr; c = c->next) out.push_back(c);
  return out;
}

std::vector<Node*> elements(const Node* n) {
  std::vector<Node*> out;
  if (n == nullptr) return out;
  for (Node* c = n->children; c != nullptr; c = c->next)
    if (is_element(c)) out.push_back(c);
  return out;
}

std::vector<Node*> elements(const Node* n, std::string_view local_name) {
  std::vector<Node*> out;
  if (n == nullptr) return out;
  for (Node* c = n->children; c != nullptr; c = c->next)
    if (is_element(c) && name(c) == local_name) out.push_back(c);
  return out;
}

Node* first(const Node* n, std::string_view local_name) {
  if (n == nullptr) return nullptr;
  for (Node* c = n->children; c != nullptr; c = c->next)
    if (is_element(c) && name(c) == local_name) return c;
  return nullptr;
}

std::string text(const Node* n) {
  std::string out;
  if (n == nullptr) return out;
  if (is_text(n)) return std::string(content(n));
  // Iterative walk: a hostile file may nest elements deeper than the stack allows.
  const Node* cur = n->children;
  while (cur != nullptr) {
    if (is_text(cur)) out += content(cur);
    if (is_element(cur) && cur->children != nullptr) {
      cur = cur->children;
      continue;
    }
    while (cur != nullptr && cur->next == nullptr) {
      cur = cur->parent;
      if (cur == n) return out;
    }
    if (cur != nullptr) cur = cur->next;
  }
  return out;
}

}  // namespace xml
