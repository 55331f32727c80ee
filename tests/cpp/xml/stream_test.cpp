// xml::read_stream hands over exactly what xml::Document's tree holds, in document order:
// the same elements (names, namespaces, attributes, xml:lang, lines), the same text nodes,
// the same "has children", and for a bad file the same refusal.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"
#include "xml/xml.h"

namespace {

// One line an event, with what the readers ask of an element.
std::string describe_start(const xml::Element& e) {
  std::string out = "<" + std::string(e.name()) + " ns=" + std::string(e.namespace_uri()) +
                    " line=" + std::to_string(e.line());
  for (const char* a : {"id", "type", "osisID"})
    if (const auto v = e.attribute(a)) out += std::string(" ") + a + "=[" + *v + "]";
  if (const auto v = e.attribute_ns("urn:x", "n")) out += " x:n=[" + *v + "]";
  if (const auto v = e.xml_lang()) out += " lang=[" + *v + "]";
  return out + ">\n";
}

// Text with its line breaks shown, so that every event stays one line.
std::string describe_text(std::string_view piece) {
  std::string out = "text[";
  for (const char c : piece) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out + "]\n";
}

struct Recorder : xml::StreamHandler {
  std::string log;
  void start(const xml::Element& e) override { log += describe_start(e); }
  void text(std::string_view piece) override { log += describe_text(piece); }
  void end(const xml::Element& e, bool had_content) override {
    log += "</" + std::string(e.name()) + (had_content ? "" : " empty") + ">\n";
  }
};

// The same events from the whole tree.
void walk(const xml::Node* n, std::string& log) {
  if (xml::is_text(n)) {
    log += describe_text(xml::content(n));
    return;
  }
  if (!xml::is_element(n)) return;
  log += describe_start(xml::Element(n));
  const auto kids = xml::children(n);
  for (const xml::Node* c : kids) walk(c, log);
  log += "</" + std::string(xml::name(n)) + (kids.empty() ? " empty" : "") + ">\n";
}

std::string from_tree(const std::string& bytes) {
  try {
    const xml::Document doc(bytes);
    std::string log;
    walk(doc.root(), log);
    return log;
  } catch (const core::CommandError& e) {
    return std::string("refused: ") + e.what();
  }
}

std::string from_stream(const std::string& bytes) {
  Recorder r;
  try {
    xml::read_stream(bytes, r);
  } catch (const core::CommandError& e) {
    return std::string("refused: ") + e.what();
  }
  return r.log;
}

TEST(XmlStream, HandsOverWhatTheTreeHolds) {
  std::string long_file = "<a>";
  for (int i = 0; i < 70000; ++i) long_file += "\n";  // lines past 65535 keep their number
  long_file += "<b id=\"far\">x</b></a>";
  std::string long_text = "<a>";
  for (int i = 0; i < 5000; ++i) long_text += "word &amp; word ";  // parsed in many pieces
  long_text += "</a>";
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"attributes, namespaces, xml:lang",
       "<?xml version=\"1.0\"?>\n<r xmlns=\"urn:d\" xmlns:x=\"urn:x\" xml:lang=\"ml\">\n"
       "<x:e id=\"1\" x:n=\"nv\" type=\"t&amp;u\"/><e id=\"a&#38;b\" osisID=\"Gen.1.1\" xml:lang=\"en\">t</e></r>"},
      {"empty, self-closing and blank elements",
       "<r><a/><a></a><a> </a><a>\n\t</a><a><!--c--></a><a><?pi x?></a><a><![CDATA[]]></a></r>"},
      {"text split by comments, CDATA and markup",
       "<r>one <!-- c --> two<![CDATA[<three>]]><![CDATA[ four]]> five &lt;six&gt; <b>seven</b>eight</r>"},
      {"mixed nesting", "<r><p>a<i>b<b>c</b>d</i>e</p>\n<p/>\n</r>"},
      {"an undeclared entity under an external DTD stays a reference",
       "<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r>a&nope;b<e type=\"x&nope;y\"/></r>"},
      {"comments and instructions outside the root", "<!-- before --><?pi x?><r>x</r><!-- after -->"},
      {"a line far down", long_file},
      {"a long text in one node", long_text},
      {"UTF-16", std::string("\xFF\xFE<\0r\0>\0\xB5\x00<\0/\0r\0>\0", 18)},
      {"not well-formed", "<r><a>x</r>"},
      {"cut short", "<r><a>x"},
      {"empty", ""},
      {"no root element", "<?xml version=\"1.0\"?>"},
      {"declares entities", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"},
      {"nested too deep", [] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += "<a>";
         for (int i = 0; i < 300; ++i) s += "</a>";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(from_stream(c.bytes), from_tree(c.bytes));
  }
}

// What a handler throws stops the reading and comes out as thrown, not as a parse error.
TEST(XmlStream, AHandlersFailureIsThrownOn) {
  struct Stopper : xml::StreamHandler {
    int starts = 0;
    void start(const xml::Element& e) override {
      ++starts;
      if (e.name() == "stop") throw std::runtime_error("stopped at line " + std::to_string(e.line()));
    }
    void text(std::string_view) override {}
    void end(const xml::Element&, bool) override {}
  } stopper;
  try {
    xml::read_stream("<r>\n<a/>\n<stop/><after/><broken></r>", stopper);
    FAIL() << "read without complaint";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "stopped at line 3");
  }
  EXPECT_EQ(stopper.starts, 3);
}

}  // namespace
