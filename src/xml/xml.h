#pragma once
// The little of libxml2 the song and Bible readers need, with the safety settings in one
// place: no network, no DTD loading, no entity expansion, and documents that declare
// entities refused. Two ways to read: Document holds the whole tree (song files, which are
// small); read_stream hands the elements over one by one and holds only the open ones (Bible
// files, whose tree would cost about twenty times their size).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace xml {

using Node = _xmlNode;

class Document {
 public:
  // Parses bytes; throws core::CommandError with the parser's reason when they are not
  // well-formed XML or declare entities.
  explicit Document(std::string_view bytes);
  Node* root() const;

 private:
  struct Free {
    void operator()(_xmlDoc* d) const noexcept;
  };
  std::unique_ptr<_xmlDoc, Free> m_doc;
};

// The element's local name (without prefix); empty for anything but an element.
std::string_view name(const Node* n);
bool is_element(const Node* n);
bool is_text(const Node* n);  // text or CDATA
// The text of a text or CDATA node.
std::string_view content(const Node* n);
std::string_view namespace_uri(const Node* n);
std::optional<std::string> attribute(const Node* n, const char* attr_name);
// An attribute in the namespace `uri` (whatever prefix the file gives it).
std::optional<std::string> attribute_ns(const Node* n, std::string_view uri, const char* attr_name);
// The xml:lang attribute.
std::optional<std::string> xml_lang(const Node* n);
// The element children, in order.
std::vector<Node*> elements(const Node* n);
std::vector<Node*> elements(const Node* n, std::string_view local_name);
Node* first(const Node* n, std::string_view local_name);
// The line of the file a node starts on; 0 when not known.
long line(const Node* n);
// All children (elements, text, CDATA, …) in order.
std::vector<Node*> children(const Node* n);
// The concatenated text of every text and CDATA node below n; entity references, which
// are never expanded, contribute nothing.
std::string text(const Node* n);

// An element as read_stream meets it: what its start tag says. Only valid during the call
// it is handed to.
class Element {
 public:
  explicit Element(const Node* n) : m_node(n), m_line(xml::line(n)) {}
  Element(const Node* n, long line) : m_node(n), m_line(line) {}
  std::string_view name() const { return xml::name(m_node); }  // local name
  std::string_view namespace_uri() const { return xml::namespace_uri(m_node); }
  std::optional<std::string> attribute(const char* attr_name) const { return xml::attribute(m_node, attr_name); }
  std::optional<std::string> attribute_ns(std::string_view uri, const char* attr_name) const {
    return xml::attribute_ns(m_node, uri, attr_name);
  }
  std::optional<std::string> xml_lang() const { return xml::xml_lang(m_node); }
  // The line its start tag ends on; past line 65535 a Document's tree only knows the line
  // of the element's first child, the stream the start tag's own.
  long line() const { return m_line; }

 private:
  const Node* m_node;
  long m_line;
};

// What read_stream hands over, in document order.
class StreamHandler {
 public:
  virtual ~StreamHandler() = default;
  virtual void start(const Element& e) = 0;
  // A run of text or a CDATA section, whole: exactly what Document would hold in one node.
  virtual void text(std::string_view piece) = 0;
  // `had_content`: anything stood between the tags (text, even blank, elements, comments),
  // which is when a Document's node has children; <a/> and <a></a> have none.
  virtual void end(const Element& e, bool had_content) = 0;
};

// Reads bytes with Document's settings, handing every element start, text and element end
// to `handler` while only the elements still open are held in memory. Throws
// core::CommandError with the parser's reason, or for entities, as Document does; what the
// handler throws stops the reading and is thrown on as it was. A document declaring
// entities is refused before anything of it is handed over.
void read_stream(std::string_view bytes, StreamHandler& handler);

}  // namespace xml
