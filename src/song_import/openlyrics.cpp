// OpenLyrics XML: titles, authors, key and verse order under <properties>, and the verses
// under <lyrics>, each a <verse name="v1"> holding <lines> with <br/> line breaks and
// <chord> marks (the "name" form and the later "root"/"structure"/"bass" form, empty or
// wrapping the syllables it belongs to).
#include <algorithm>
#include <map>

#include "core/errors.h"
#include "lyrics/chords.h"
#include "song_import/labels.h"
#include "song_import/song_file.h"
#include "util/strings.h"
#include "util/unicode.h"
#include "xml/xml.h"

namespace song_import {
namespace {

// Chord structures as written in the root form, mapped to the usual chord suffixes.
std::string suffix_of(std::string_view structure) {
  static const std::map<std::string_view, std::string_view> kSuffixes = {
      {"", ""},          {"3-5", ""},          {"m3-5", "m"},        {"3-5-m7", "7"},    {"3-5-7", "maj7"},
      {"m3-5-m7", "m7"}, {"m3-d5", "dim"},     {"m3-d5-d7", "dim7"}, {"m3-d5-m7", "m7b5"}, {"3-a5", "aug"},
      {"4-5", "sus4"},   {"2-5", "sus2"},      {"3-5-6", "6"},       {"m3-5-6", "m6"},   {"3-5-9", "add9"},
      {"3-5-m7-9", "9"}, {"m3-5-m7-9", "m9"},  {"3-5-7-9", "maj9"},  {"4-5-m7", "7sus4"}, {"5", "5"},
  };
  if (const auto it = kSuffixes.find(structure); it != kSuffixes.end()) return std::string(it->second);
  // Files that write the suffix itself ("m7", "sus4") keep it.
  return std::string(structure);
}

std::optional<std::string> chord_name(const xml::Node* chord) {
  std::string name;
  if (const auto n = xml::attribute(chord, "name")) {
    name = unicode::trim(*n);
  } else if (const auto root = xml::attribute(chord, "root")) {
    name = unicode::trim(*root) + suffix_of(unicode::trim(xml::attribute(chord, "structure").value_or("")));
    if (const auto bass = xml::attribute(chord, "bass"); bass && !unicode::trim(*bass).empty())
      name += "/" + unicode::trim(*bass);
  }
  // Anything the body format would not read as a chord would show up as lyrics.
  if (name.empty() || !lyrics::is_chord_token(name)) return std::nullopt;
  return name;
}

// Collects the lines of one <lines> element: white space runs become one space (a file's
// own line breaks are layout, <br/> is the break), chords become inline "[C]" marks.
class LineCollector {
 public:
  // The parser refuses documents nested deeper than 256 elements; this bound only keeps
  // the recursion finite should that limit ever be lifted.
  static constexpr int kMaxDepth = 512;

  void walk(const xml::Node* parent, int depth = 0) {
    for (const xml::Node* c : xml::children(parent)) {
      if (xml::is_text(c)) {
        add_text(xml::content(c));
        continue;
      }
      const std::string_view n = xml::name(c);
      if (n.empty() || n == "comment") continue;
      if (n == "br") {
        break_line();
      } else if (n == "line" && depth < kMaxDepth) {
        // Files from before <br/> hold each line in its own element.
        walk(c, depth + 1);
        break_line();
      } else if (n == "chord") {
        if (const auto chord = chord_name(c)) m_line += "[" + *chord + "]";
        if (depth < kMaxDepth) walk(c, depth + 1);
      } else if (depth < kMaxDepth) {
        walk(c, depth + 1);  // <tag> formatting and anything newer: its text counts
      }
    }
  }
  void break_line() {
    m_lines.push_back(unicode::trim(m_line));
    m_line.clear();
  }
  std::vector<std::string> take() {
    break_line();
    std::vector<std::string> out;
    for (std::string& l : m_lines)
      if (!l.empty()) out.push_back(std::move(l));
    m_lines.clear();
    return out;
  }

 private:
  void add_text(std::string_view text) {
    for (const char ch : text) {
      const bool space = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
      if (space) {
        if (!m_line.empty() && m_line.back() != ' ') m_line += ' ';
      } else {
        m_line += ch;
      }
    }
  }
  std::string m_line;
  std::vector<std::string> m_lines;
};

std::string one_line(const std::string& text) {
  return strings::join(unicode::split_whitespace(text), " ");
}

}  // namespace

SongFile read_openlyrics(std::string_view bytes) {
  const xml::Document doc(bytes);
  const xml::Node* song = doc.root();
  if (xml::name(song) != "song") throw core::CommandError("The file is not an OpenLyrics song.");
  const xml::Node* props = xml::first(song, "properties");
  const xml::Node* lyrics_el = xml::first(song, "lyrics");
  if (props == nullptr || lyrics_el == nullptr) throw core::CommandError("The OpenLyrics file has no properties or lyrics.");

  SongFile out;
  const xml::Node* first_title = nullptr;
  if (const xml::Node* titles = xml::first(props, "titles")) {
    for (const xml::Node* t : xml::elements(titles, "title")) {
      if (!clean_title(xml::text(t)).empty()) {
        first_title = t;
        break;
      }
    }
  }
  if (first_title == nullptr) throw core::CommandError("The OpenLyrics file has no title.");
  out.title = clean_title(xml::text(first_title));

  if (const xml::Node* authors = xml::first(props, "authors")) {
    std::vector<std::string> names;
    for (const xml::Node* a : xml::elements(authors, "author")) {
      std::string n = one_line(xml::text(a));
      if (!n.empty() && std::find(names.begin(), names.end(), n) == names.end()) names.push_back(std::move(n));
    }
    if (!names.empty()) out.author = strings::join(names, ", ");
  }
  if (const xml::Node* key = xml::first(props, "key")) {
    const std::string k = one_line(xml::text(key));
    if (!k.empty()) out.key = k;
  }

  const auto verses = xml::elements(lyrics_el, "verse");
  // The song's language: the verses' own, else the title's, else the document's.
  std::optional<std::string> lang;
  for (const xml::Node* v : verses) {
    if (const auto l = xml::attribute(v, "lang"); l && !primary_language(*l).empty()) {
      lang = primary_language(*l);
      break;
    }
  }
  if (!lang) {
    if (const auto l = xml::attribute(first_title, "lang"); l && !primary_language(*l).empty()) lang = primary_language(*l);
  }
  if (!lang) {
    if (const auto l = xml::xml_lang(song); l && !primary_language(*l).empty()) lang = primary_language(*l);
  }
  out.lang = lang;

  // Verses in another language are translations of these; one song holds one language.
  std::vector<std::pair<std::string, Stanza>> stanzas;  // verse name (lower case), stanza
  for (const xml::Node* v : verses) {
    if (const auto l = xml::attribute(v, "lang"); l && lang && primary_language(*l) != *lang) continue;
    const std::string vname = unicode::trim(xml::attribute(v, "name").value_or(""));
    LineCollector lines;
    for (const xml::Node* l : xml::elements(v, "lines")) {
      lines.walk(l);
      lines.break_line();
    }
    Stanza s{label_for(vname), lines.take()};
    if (!s.lines.empty()) stanzas.emplace_back(strings::ascii_lower(vname), std::move(s));
  }
  if (stanzas.empty()) throw core::CommandError("The OpenLyrics file has no lyrics.");

  std::vector<Stanza> ordered;
  if (const xml::Node* order = xml::first(props, "verseOrder")) {
    for (const std::string& name : unicode::split_whitespace(xml::text(order))) {
      const std::string want = strings::ascii_lower(name);
      for (const auto& [vname, s] : stanzas)
        if (vname == want) ordered.push_back(s);
    }
  }
  if (ordered.empty())
    for (auto& [vname, s] : stanzas) ordered.push_back(std::move(s));
  out.body = compose(ordered);
  return out;
}

}  // namespace song_import
