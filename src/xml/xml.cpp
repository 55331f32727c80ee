#include "xml/xml.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>

#include <climits>
#include <exception>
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

struct DocFree {
  void operator()(xmlDocPtr d) const noexcept { xmlFreeDoc(d); }
};

const char* chars(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

const char* const kDeclaresEntities = "The file declares XML entities, which are not read.";

// No XML_PARSE_NOENT (entities stay references), no DTDLOAD/DTDATTR/XINCLUDE.
// BIG_LINES: line numbers past 65535 are kept, for messages that point into a large file.
constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;

// Entities are the way an XML file can make a parser read other files or swell to
// gigabytes; song and Bible files have no use for them, so a document that declares any
// is refused before it is parsed (UTF-8 files) and after its internal subset (any other
// encoding, where no byte search sees the declaration).
void refuse_before_parsing(std::string_view bytes) {
  if (bytes.find("<!ENTITY") != std::string_view::npos) throw core::CommandError(kDeclaresEntities);
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw core::CommandError("The file is too large.");
}

bool declares_entities(const xmlDoc* doc) {
  const xmlDtd* dtd = doc != nullptr ? doc->intSubset : nullptr;
  return dtd != nullptr && (dtd->entities != nullptr || dtd->pentities != nullptr);
}

}  // namespace

void Document::Free::operator()(_xmlDoc* d) const noexcept { xmlFreeDoc(d); }

Document::Document(std::string_view bytes) {
  init_once();
  refuse_before_parsing(bytes);
  std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
  if (!ctxt) throw std::bad_alloc();
  m_doc.reset(xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kOptions));
  if (!m_doc || !ctxt->wellFormed) {
    const std::string reason = parser_reason(ctxt.get());
    m_doc.reset();
    throw core::CommandError(reason);
  }
  if (declares_entities(m_doc.get())) throw core::CommandError(kDeclaresEntities);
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

// The stream is libxml2's own tree builder with every finished node taken down as soon as
// it is handed over: the parser (and so every message and line number) is the one
// Document uses, attributes, namespaces and text come out exactly as in its tree, and what
// stays in memory is the path of open elements and the text being read.
namespace {

struct StreamState {
  StreamHandler* handler = nullptr;
  std::exception_ptr failure;  // what a handler threw; the parser is stopped then
  bool saw_root = false;
  std::vector<long> lines;  // of the open elements' start tags
};

// Marks an element whose children were handed over and freed, so its end can still tell
// whether it had any (the libxml2 tree leaves _private to its users).
int g_had_children_mark;
void* const kHadChildren = &g_had_children_mark;

xmlParserCtxtPtr ctxt_of(void* ctx) { return static_cast<xmlParserCtxtPtr>(ctx); }
StreamState& state_of(xmlParserCtxtPtr ctxt) { return *static_cast<StreamState*>(ctxt->_private); }

void discard(xmlNodePtr n) {
  xmlNodePtr parent = n->parent;
  xmlUnlinkNode(n);
  xmlFreeNode(n);
  if (parent != nullptr && parent->type == XML_ELEMENT_NODE) parent->_private = kHadChildren;
}

// A text or CDATA node is whole once anything else follows it: it is handed over then
// and freed. `growing` is the kind about to be added, which the tree builder joins onto a
// last node of the same kind, as Document's tree holds it.
void flush_text(StreamState& s, xmlNodePtr parent, int growing = -1) {
  if (parent == nullptr || parent->type != XML_ELEMENT_NODE) return;
  xmlNodePtr last = parent->last;
  if (last == nullptr || (last->type != XML_TEXT_NODE && last->type != XML_CDATA_SECTION_NODE)) return;
  if (static_cast<int>(last->type) == growing) return;
  s.handler->text(last->content != nullptr ? chars(last->content) : "");
  discard(last);
}

template <typename F>
void guarded(void* ctx, F&& f) {
  xmlParserCtxtPtr ctxt = ctxt_of(ctx);
  StreamState& s = state_of(ctxt);
  if (s.failure) return;
  try {
    f(ctxt, s);
  } catch (...) {
    // Nothing may unwind through the parser's C frames: kept, and thrown once it returns.
    s.failure = std::current_exception();
    xmlStopParser(ctxt);
  }
}

void on_start(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int nb_namespaces,
              const xmlChar** namespaces, int nb_attributes, int nb_defaulted, const xmlChar** attributes) {
  guarded(ctx, [&](xmlParserCtxtPtr ctxt, StreamState& s) {
    flush_text(s, ctxt->node);
    if (!s.saw_root) {
      // The internal subset, the only place a declaration can be, is read by now.
      if (declares_entities(ctxt->myDoc)) throw core::CommandError(kDeclaresEntities);
      s.saw_root = true;
    }
    const xmlNodePtr parent = ctxt->node;
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes, nb_defaulted,
                          attributes);
    if (ctxt->node == nullptr || ctxt->node == parent) {
      if (ctxt->disableSAX != 0) return;  // the parser has stopped with its reason
      throw std::bad_alloc();
    }
    s.lines.push_back(ctxt->input != nullptr ? ctxt->input->line : 0);
    s.handler->start(Element(ctxt->node, s.lines.back()));
  });
}

void on_end(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
  guarded(ctx, [&](xmlParserCtxtPtr ctxt, StreamState& s) {
    const xmlNodePtr n = ctxt->node;
    flush_text(s, n);
    xmlSAX2EndElementNs(ctx, localname, prefix, uri);
    if (n == nullptr || n->type != XML_ELEMENT_NODE || s.lines.empty()) return;
    const long line = s.lines.back();
    s.lines.pop_back();
    s.handler->end(Element(n, line), n->children != nullptr || n->_private == kHadChildren);
    discard(n);
  });
}

void on_characters(void* ctx, const xmlChar* ch, int len) {
  guarded(ctx, [&](xmlParserCtxtPtr ctxt, StreamState& s) {
    flush_text(s, ctxt->node, XML_TEXT_NODE);
    xmlSAX2Characters(ctx, ch, len);
  });
}

void on_cdata(void* ctx, const xmlChar* value, int len) {
  guarded(ctx, [&](xmlParserCtxtPtr ctxt, StreamState& s) {
    flush_text(s, ctxt->node, XML_CDATA_SECTION_NODE);
    xmlSAX2CDataBlock(ctx, value, len);
  });
}

// Comments, processing instructions and entity references (of entities never declared,
// which stay unexpanded) are no text, but still children: added and taken down at once.
template <typename Add>
void add_and_drop(void* ctx, xmlElementType type, Add&& add) {
  guarded(ctx, [&](xmlParserCtxtPtr ctxt, StreamState& s) {
    const xmlNodePtr parent = ctxt->node;
    if (parent == nullptr || ctxt->inSubset != 0) {
      add();  // outside the root element: left to the document, which is small there
      return;
    }
    flush_text(s, parent);
    add();
    if (parent->last != nullptr && parent->last->type == type) discard(parent->last);
  });
}

void on_comment(void* ctx, const xmlChar* value) {
  add_and_drop(ctx, XML_COMMENT_NODE, [&] { xmlSAX2Comment(ctx, value); });
}
void on_pi(void* ctx, const xmlChar* target, const xmlChar* data) {
  add_and_drop(ctx, XML_PI_NODE, [&] { xmlSAX2ProcessingInstruction(ctx, target, data); });
}
void on_reference(void* ctx, const xmlChar* name) {
  add_and_drop(ctx, XML_ENTITY_REF_NODE, [&] { xmlSAX2Reference(ctx, name); });
}

}  // namespace

void read_stream(std::string_view bytes, StreamHandler& handler) {
  init_once();
  refuse_before_parsing(bytes);
  std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
  if (!ctxt) throw std::bad_alloc();
  StreamState state;
  state.handler = &handler;
  ctxt->_private = &state;
  // Every other callback stays the tree builder's own (the internal subset, the document).
  xmlSAXHandler* sax = ctxt->sax;
  sax->startElementNs = &on_start;
  sax->endElementNs = &on_end;
  sax->characters = &on_characters;
  sax->ignorableWhitespace = &on_characters;  // kept as text, as Document keeps it
  sax->cdataBlock = &on_cdata;
  sax->comment = &on_comment;
  sax->processingInstruction = &on_pi;
  sax->reference = &on_reference;
  const std::unique_ptr<xmlDoc, DocFree> doc(
      xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kOptions));
  if (state.failure) std::rethrow_exception(state.failure);
  if (!doc || !ctxt->wellFormed) throw core::CommandError(parser_reason(ctxt.get()));
  if (declares_entities(doc.get())) throw core::CommandError(kDeclaresEntities);
  if (!state.saw_root) throw core::CommandError("The file has no XML root element.");
}

}  // namespace xml
