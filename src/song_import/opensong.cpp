// OpenSong: an XML <song> whose <lyrics> is text in columns. "[V1]" starts a section, a line
// starting with "." holds chords placed above the lyric line below it, a line starting with
// a space is lyrics, with a digit it is lyrics of that verse of a multi-verse section,
// and ";" starts a comment. <presentation> gives the order the sections are sung in.
#include <algorithm>
#include <map>

#include "core/errors.h"
#include "song_import/labels.h"
#include "song_import/song_file.h"
#include "util/strings.h"
#include "util/unicode.h"
#include "xml/xml.h"

namespace song_import {
namespace {

struct ChordMark {
  std::size_t column;  // in code points, after the line's first column
  std::string chord;
};

std::vector<ChordMark> read_chord_line(std::string_view rest) {
  std::vector<ChordMark> out;
  const std::u32string u = unicode::to_u32(rest);
  std::size_t i = 0;
  while (i < u.size()) {
    if (u[i] == U' ' || u[i] == U'\t') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < u.size() && u[i] != U' ' && u[i] != U'\t') ++i;
    out.push_back({start, unicode::to_utf8(u.substr(start, i - start))});
  }
  return out;
}

// Puts each chord into the lyric line at its column, padding a short line with spaces.
// One pass from the left (the columns ascend): inserting each chord into the line in
// turn would move the rest of the line once per chord.
std::string place_chords(const std::vector<ChordMark>& chords, std::string_view lyric) {
  const std::u32string u = unicode::to_u32(lyric);
  std::u32string out;
  std::size_t copied = 0;  // code points of the lyric already in out
  for (const ChordMark& c : chords) {
    if (c.column > copied) {
      const std::size_t end = std::min(c.column, u.size());
      if (end > copied) out.append(u, copied, end - copied);
      if (c.column > u.size()) out.append(c.column - std::max(copied, u.size()), U' ');
      copied = c.column;
    }
    out += unicode::to_u32("[" + c.chord + "]");
  }
  if (copied < u.size()) out.append(u, copied, std::string::npos);
  return unicode::trim_end(unicode::to_utf8(out));
}

// A lyric line may force breaks with "|" (and a new slide with "||"); both become lines.
void add_lyric(std::vector<std::string>& lines, const std::string& text, LyricsBudget& budget) {
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = text.find('|', start);
    std::string piece = unicode::trim(std::string_view(text).substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    budget.spend(piece.size());
    if (!piece.empty()) lines.push_back(std::move(piece));
    if (bar == std::string::npos) return;
    start = bar + 1;
  }
}

struct Section {
  std::string name;                                   // as written in the brackets
  std::map<int, std::vector<std::string>> lines_of;  // 0: lines without a verse digit
};

}  // namespace

SongFile read_opensong(std::string_view bytes) {
  const xml::Document doc(bytes);
  const xml::Node* song = doc.root();
  if (xml::name(song) != "song") throw core::CommandError("The file is not an OpenSong song.");
  const auto field = [&](std::string_view name) {
    return strings::join(unicode::split_whitespace(xml::text(xml::first(song, name))), " ");
  };
  SongFile out;
  out.title = clean_title(field("title"));
  if (out.title.empty()) throw core::CommandError("The OpenSong file has no title.");
  if (std::string a = field("author"); !a.empty()) out.author = std::move(a);
  if (std::string k = field("key"); !k.empty()) out.key = std::move(k);
  if (std::string c = field("ccli"); !c.empty()) out.ccli = std::move(c);
  if (std::string c = field("copyright"); !c.empty()) out.copyright = std::move(c);

  std::string lyrics_text = unicode::crlf_to_lf(xml::text(xml::first(song, "lyrics")));
  for (char& c : lyrics_text)
    if (c == '\r') c = '\n';  // old Mac line ends; a carriage return left inside a line would show
  std::vector<Section> sections;
  std::vector<ChordMark> chords;  // the chord line waiting for its lyric line
  bool chords_used = false;       // placed over at least one numbered verse line
  // A chord far to the right pads every lyric line it is placed over, and one chord line
  // serves every numbered line under it, so the lines are counted as they are made.
  LyricsBudget budget("OpenSong");
  const auto section = [&]() -> Section& {
    if (sections.empty()) sections.push_back({});
    return sections.back();
  };
  const auto flush_chords = [&] {
    // A chord line with no lyrics under it (an instrumental bar) stays a line of chords.
    if (!chords.empty() && !chords_used) {
      std::string line = place_chords(chords, "");
      budget.spend(line.size());
      section().lines_of[0].push_back(std::move(line));
    }
    chords.clear();
    chords_used = false;
  };

  std::size_t pos = 0;
  while (pos <= lyrics_text.size()) {
    const std::size_t nl = lyrics_text.find('\n', pos);
    const std::string_view raw =
        std::string_view(lyrics_text).substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? lyrics_text.size() + 1 : nl + 1;
    const std::string line = unicode::trim_end(raw);
    if (line.empty()) continue;
    const char first = line[0];
    if (first == '[' && line.find(']') != std::string::npos) {
      flush_chords();
      sections.push_back({unicode::trim(std::string_view(line).substr(1, line.find(']') - 1)), {}});
    } else if (first == '.') {
      flush_chords();
      chords = read_chord_line(std::string_view(line).substr(1));
    } else if (first == ';') {
      continue;
    } else {
      int verse = 0;
      std::string_view rest = line;
      if (first >= '1' && first <= '9') {
        verse = first - '0';
        rest.remove_prefix(1);
      } else if (first == ' ') {
        rest.remove_prefix(1);
      }
      // Lines typed without the leading space have no column to drop.
      const std::string text = chords.empty() ? std::string(rest) : place_chords(chords, rest);
      add_lyric(section().lines_of[verse], text, budget);
      // In a multi-verse section one chord line serves the numbered lines under it.
      if (verse == 0) chords.clear();
      chords_used = !chords.empty();
    }
  }
  flush_chords();

  // name (lower case) → stanza, in the order they appear.
  std::vector<std::pair<std::string, Stanza>> stanzas;
  for (const Section& s : sections) {
    for (const auto& [verse, lines] : s.lines_of) {
      if (lines.empty()) continue;
      const std::string name = verse == 0 ? s.name : s.name + std::to_string(verse);
      stanzas.emplace_back(strings::ascii_lower(name), Stanza{label_for(name), lines});
    }
  }
  // The presentation may name a section any number of times: what it adds is counted
  // again, and names are looked up rather than searched for.
  LyricsBudget order_budget("OpenSong");
  std::map<std::string, std::vector<std::size_t>, std::less<>> by_name;
  for (std::size_t i = 0; i < stanzas.size(); ++i) by_name[stanzas[i].first].push_back(i);
  std::vector<Stanza> ordered;
  for (const std::string& name : unicode::split_whitespace(field("presentation"))) {
    const auto it = by_name.find(strings::ascii_lower(name));
    if (it == by_name.end()) continue;
    for (const std::size_t i : it->second) {
      order_budget.spend(stanzas[i].second);
      ordered.push_back(stanzas[i].second);
    }
  }
  if (ordered.empty())
    for (auto& [n, s] : stanzas) ordered.push_back(std::move(s));
  out.body = compose(ordered);
  if (out.body.empty()) throw core::CommandError("The OpenSong file has no lyrics.");
  return out;
}

}  // namespace song_import
