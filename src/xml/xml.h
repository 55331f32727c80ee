#pragma once
// The little of libxml2 the song and Bible readers need, with the safety settings in one
// place: no network, no DTD loading, no entity expansion, and documents that declare
// entities refused.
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

}  // namespace xml
