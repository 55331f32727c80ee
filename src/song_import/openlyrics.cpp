// OpenLyrics XML: titles, authors, key and verse order under <properties>, and the verses
// under <lyrics>, each a <verse name="v1"> holding <lines> with <br/> line breaks and
// <chord> marks (the "name" form and the later "root"/"structure"/"bass" form, empty or
// wrapping the syllables it belongs to).
#include <algorithm>
#include <map>

#include "core/errors.h"
#include "lyrics/chords.h"
#include "song_import/export.h"
#include "song_import/labels.h"
#include "song_import/song_file.h"
#include "util/strings.h"
#include "util/unicode.h"
#include "xml/xml.h"

namespace song_import {
namespace {

// Chord structures of the root form in this program's chord spelling: the interval
// formulas the format lists (the root left out, "m3" a minor third, "d5" a diminished
// fifth, "a5" an augmented one) and the short names it gives the common ones. Spellings
// stay within what the chord grammar reads (lyrics/chords.h): a flat sixth is "(b6)",
// since "Cb6" would read as C flat; 6/9 is "6add9", since "/" starts a bass note; the
// longest, minor-major 13th sharp 11, is "mM13#11" so it fits a chord's length with a bass.
const std::map<std::string_view, std::string_view>& chord_suffixes() {
  static const std::map<std::string_view, std::string_view> kSuffixes = {
      // Triads, sevenths, sixths and ninths.
      {"", ""}, {"5", "5"}, {"3-5", ""}, {"m3-5", "m"}, {"3-a5", "aug"}, {"m3-d5", "dim"},
      {"3-5-m7", "7"}, {"3-5-7", "maj7"}, {"m3-5-m7", "m7"}, {"m3-d5-d7", "dim7"}, {"m3-d5-m7", "m7b5"},
      {"m3-5-7", "m(maj7)"}, {"3-a5-7", "maj7#5"}, {"3-d5-m7", "7b5"}, {"3-a5-m7", "aug7"},
      {"m3-d5-7", "m(maj7)b5"}, {"3-d5-7", "maj7b5"}, {"3-5-6", "6"}, {"3-5-m6", "(b6)"}, {"m3-5-6", "m6"},
      {"m3-5-m6", "m(b6)"}, {"3-5-m7-9", "9"}, {"3-5-m7-m9", "7b9"}, {"3-5-7-9", "maj9"}, {"m3-5-m7-9", "m9"},
      {"m3-5-7-9", "m(maj9)"}, {"3-a5-7-9", "maj9#5"}, {"3-a5-m7-9", "aug9"}, {"m3-d5-m7-9", "m9b5"},
      {"m3-d5-m7-m9", "m7b5(b9)"}, {"m3-d5-d7-9", "dim9"}, {"m3-d5-d7-m9", "dim7(b9)"}, {"3-5-m7-m10", "7(b10)"},
      // Elevenths and thirteenths.
      {"3-5-m7-9-11", "11"}, {"3-5-7-9-11", "maj11"}, {"m3-5-m7-9-11", "m11"}, {"m3-5-7-9-11", "m(maj11)"},
      {"3-5-m7-9-a11", "9#11"}, {"3-5-7-9-a11", "maj9#11"}, {"m3-5-m7-9-a11", "m9#11"},
      {"m3-5-7-9-a11", "m(maj9)#11"}, {"3-a5-7-9-11", "maj11#5"}, {"3-a5-m7-9-11", "11#5"},
      {"m3-d5-m7-m9-11", "m11b5"}, {"m3-d5-d7-m9-d11", "dim11"}, {"3-5-m7-9-11-13", "13"},
      {"3-5-7-9-11-13", "maj13"}, {"m3-5-m7-9-11-13", "m13"}, {"m3-5-7-9-11-13", "m(maj13)"},
      {"3-5-m7-9-a11-13", "13#11"}, {"3-5-7-9-a11-13", "maj13#11"}, {"m3-5-m7-9-a11-13", "m13#11"},
      {"m3-5-7-9-a11-13", "mM13#11"}, {"3-a5-7-9-11-13", "maj13#5"}, {"3-a5-m7-9-11-13", "13#5"},
      {"m3-d5-m7-m9-11-13", "m13b5"},
      // Suspended and added notes.
      {"4-5", "sus4"}, {"2-5", "sus2"}, {"3-5-m7-13", "7add13"}, {"3-5-6-9", "6add9"}, {"3-5-9", "add9"},
      {"m3-5-9", "m(add9)"}, {"3-a5-9", "aug(add9)"}, {"4-5-6", "6sus4"}, {"2-5-6", "6sus2"},
      {"4-5-m6", "(b6)sus4"}, {"2-5-m6", "(b6)sus2"}, {"4-5-m7", "7sus4"}, {"2-5-m7", "7sus2"},
      {"4-5-7", "maj7sus4"}, {"2-5-7", "maj7sus2"}, {"4-a5-7", "maj7#5sus4"}, {"2-a5-7", "maj7#5sus2"},
      {"4-d5-m7", "7b5sus4"}, {"2-d5-m7", "7b5sus2"}, {"4-d5-d7", "dim7sus4"}, {"2-d5-d7", "dim7sus2"},
      {"4-d5-7", "maj7b5sus4"}, {"2-d5-7", "maj7b5sus2"}, {"4-5-m7-13", "7add13sus4"},
      {"2-5-m7-13", "7add13sus2"}, {"4-5-m7-9", "9sus4"}, {"4-5-m7-m9", "7b9sus4"}, {"4-5-7-9", "maj9sus4"},
      {"4-a5-7-9", "maj9#5sus4"}, {"4-a5-m7-9", "9#5sus4"},
      // The short names, and the word forms among the format's other notations.
      {"power", "5"}, {"omit3", "5"}, {"min", "m"}, {"aug", "aug"}, {"dim", "dim"}, {"dom7", "7"},
      {"maj7", "maj7"}, {"min7", "m7"}, {"dim7", "dim7"}, {"halfdim7", "m7b5"}, {"halfdim", "m7b5"},
      {"minmaj7", "m(maj7)"}, {"augmaj7", "maj7#5"}, {"aug7", "aug7"}, {"maj6", "6"}, {"maj6b", "(b6)"},
      {"min6", "m6"}, {"min6b", "m(b6)"}, {"dom9", "9"}, {"dom9b", "7b9"}, {"maj9", "maj9"}, {"min9", "m9"},
      {"minmaj9", "m(maj9)"}, {"aug9", "aug9"}, {"halfdim9", "m9b5"}, {"dim9", "dim9"}, {"halfdim11", "m11b5"},
      {"dim11", "dim11"}, {"halfdim13", "m13b5"}, {"sus4", "sus4"}, {"sus", "sus4"}, {"sus2", "sus2"},
      {"add9", "add9"},
  };
  return kSuffixes;
}

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A <chord> mark in this program's spelling: the chord, or nothing with the reason in
// `problem` (empty for a mark that names no chord at all).
struct ChordMark {
  std::optional<std::string> chord;
  std::string problem;
};

ChordMark chord_mark(const xml::Node* chord) {
  std::string name, shown;
  if (const auto n = xml::attribute(chord, "name")) {
    name = unicode::trim(*n);
    shown = in_quotes(name);
  } else if (const auto root = xml::attribute(chord, "root")) {
    const std::string structure = unicode::trim(xml::attribute(chord, "structure").value_or(""));
    const auto& suffixes = chord_suffixes();
    const auto it = suffixes.find(structure);
    // Files that write the suffix itself ("m7", "sus4") keep it.
    name = unicode::trim(*root) + (it != suffixes.end() ? std::string(it->second) : structure);
    shown = "with root " + in_quotes(unicode::trim(*root)) + " and structure " + in_quotes(structure);
    if (const auto bass = xml::attribute(chord, "bass"); bass && !unicode::trim(*bass).empty()) {
      name += "/" + unicode::trim(*bass);
      shown += " over " + in_quotes(unicode::trim(*bass));
    }
  }
  if (name.empty()) return {};
  // Anything the body format would not read as a chord would show up as lyrics.
  if (!lyrics::is_chord_token(name))
    return {std::nullopt, "The OpenLyrics file's chord " + shown + " was left out: it is not a chord this program can write."};
  return {name, {}};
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
        ChordMark mark = chord_mark(c);
        if (mark.chord) m_line += "[" + *mark.chord + "]";
        if (!mark.problem.empty() &&
            std::find(m_problems.begin(), m_problems.end(), mark.problem) == m_problems.end())
          m_problems.push_back(std::move(mark.problem));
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
  // The chords left out so far, each told once however often the file uses it.
  const std::vector<std::string>& problems() const { return m_problems; }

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
  std::vector<std::string> m_problems;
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
  if (const xml::Node* ccli = xml::first(props, "ccliNo")) {
    const std::string c = one_line(xml::text(ccli));
    if (!c.empty()) out.ccli = c;
  }
  if (const xml::Node* copyright = xml::first(props, "copyright")) {
    const std::string c = one_line(xml::text(copyright));
    if (!c.empty()) out.copyright = c;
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
    // A transliterated verse is the Latin spelling of the verse of that name before it: its
    // lines become that stanza's "~" lines.
    if (xml::attribute(v, "translit")) {
      const std::string key = strings::ascii_lower(vname);
      for (auto it = stanzas.rbegin(); it != stanzas.rend(); ++it) {
        if (it->first != key) continue;
        for (std::string& t : lines.take()) it->second.lines.push_back("~ " + t);
        break;
      }
      continue;
    }
    // Our own exports carry the stanza's header as the song editor wrote it (none, or one
    // with a hotkey), which the verse name cannot say.
    const auto header = xml::attribute_ns(v, kCandlewickNs, "header");
    Stanza s{header ? unicode::trim(*header) : label_for(vname), lines.take()};
    if (!s.lines.empty()) stanzas.emplace_back(strings::ascii_lower(vname), std::move(s));
    for (const std::string& p : lines.problems())
      if (std::find(out.warnings.begin(), out.warnings.end(), p) == out.warnings.end()) out.warnings.push_back(p);
  }
  if (stanzas.empty()) throw core::CommandError("The OpenLyrics file has no lyrics.");

  // The verse order may name a verse any number of times: what it adds is counted as it
  // goes. Names are looked up, not searched for, so a long order over many verses stays
  // quick.
  LyricsBudget budget("OpenLyrics");
  std::vector<Stanza> ordered;
  if (const xml::Node* order = xml::first(props, "verseOrder")) {
    std::map<std::string, std::vector<std::size_t>, std::less<>> by_name;
    for (std::size_t i = 0; i < stanzas.size(); ++i) by_name[stanzas[i].first].push_back(i);
    for (const std::string& name : unicode::split_whitespace(xml::text(order))) {
      const auto it = by_name.find(strings::ascii_lower(name));
      if (it == by_name.end()) continue;
      for (const std::size_t i : it->second) {
        budget.spend(stanzas[i].second);
        ordered.push_back(stanzas[i].second);
      }
    }
  }
  if (ordered.empty())
    for (auto& [vname, s] : stanzas) ordered.push_back(std::move(s));
  out.body = compose(ordered);
  return out;
}

}  // namespace song_import
