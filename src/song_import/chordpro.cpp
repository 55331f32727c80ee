// ChordPro: lyrics with inline [C] chords and {directive: value} lines. Sections come from
// start_of_verse / chorus / bridge (long and short forms, with an optional label);
// outside a section, blank lines separate stanzas. Comments, tabs and grids are not lyrics.
#include <algorithm>

#include "core/errors.h"
#include "song_import/song_file.h"
#include "util/strings.h"
#include "util/unicode.h"

namespace song_import {
namespace {

struct Directive {
  std::string name;   // lower case, without "start_of_" shortening undone
  std::string value;  // trimmed
};

// "{title: Amazing Grace}" or "{sov Verse 2}"; nothing when the line is not a directive.
std::optional<Directive> read_directive(std::string_view line) {
  const std::string t = unicode::trim(line);
  if (t.size() < 2 || t.front() != '{' || t.back() != '}') return std::nullopt;
  const std::string inner = unicode::trim(std::string_view(t).substr(1, t.size() - 2));
  std::size_t cut = inner.find_first_of(": \t");
  Directive d;
  d.name = strings::ascii_lower(unicode::trim(std::string_view(inner).substr(0, cut)));
  if (cut != std::string::npos) {
    std::string_view rest = std::string_view(inner).substr(cut);
    while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.remove_prefix(1);
    if (!rest.empty() && rest[0] == ':') rest.remove_prefix(1);
    d.value = unicode::trim(rest);
  }
  // Newer files write the label as an attribute: {start_of_verse label="Verse 2"}.
  if (d.value.starts_with("label=")) {
    std::string v = d.value.substr(6);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    d.value = unicode::trim(v);
  }
  return d;
}

enum class Section { kNone, kVerse, kChorus, kBridge, kSkip };

}  // namespace

SongFile read_chordpro(std::string_view bytes) {
  const std::string text = text_of_file(bytes);
  SongFile out;
  std::vector<std::string> artists, composers;
  std::vector<Stanza> stanzas;
  std::optional<Stanza> chorus;  // the last chorus, for {chorus}
  Stanza current;
  Section section = Section::kNone;
  // Each {chorus} sings the last chorus again, as often as the file asks: counted as it goes.
  LyricsBudget budget("ChordPro");

  const auto close = [&] {
    if (!current.lines.empty()) {
      if (section == Section::kChorus) chorus = current;
      budget.spend(current);
      stanzas.push_back(std::move(current));
    }
    current = Stanza{};
  };
  const auto open = [&](Section s, std::string label) {
    close();
    section = s;
    current.label = std::move(label);
  };

  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t nl = text.find('\n', pos);
    const std::string_view raw = std::string_view(text).substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
    const std::string line = unicode::trim_end(raw);

    if (const auto d = read_directive(line)) {
      const std::string& n = d->name;
      if (n == "title" || n == "t") {
        if (out.title.empty()) out.title = d->value;
      } else if (n == "artist") {
        if (!d->value.empty()) artists.push_back(d->value);
      } else if (n == "composer" || n == "lyricist") {
        if (!d->value.empty()) composers.push_back(d->value);
      } else if (n == "key") {
        if (!d->value.empty() && !out.key) out.key = d->value;
      } else if (n == "ccli") {
        if (!d->value.empty() && !out.ccli) out.ccli = d->value;
      } else if (n == "copyright") {
        if (!d->value.empty() && !out.copyright) out.copyright = d->value;
      } else if (n == "language" || n == "lang") {
        if (std::string l = primary_language(d->value); !l.empty()) out.lang = std::move(l);
      } else if (n == "meta") {
        // {meta: language ml} and friends.
        const std::size_t gap = d->value.find_first_of(" \t");
        if (gap != std::string::npos) {
          const std::string key = strings::ascii_lower(std::string_view(d->value).substr(0, gap));
          const std::string value = unicode::trim(std::string_view(d->value).substr(gap));
          if (key == "title" && out.title.empty()) out.title = value;
          if (key == "artist") artists.push_back(value);
          if (key == "composer" || key == "lyricist") composers.push_back(value);
          if (key == "key" && !out.key) out.key = value;
          if (key == "ccli" && !out.ccli && !value.empty()) out.ccli = value;
          if (key == "copyright" && !out.copyright && !value.empty()) out.copyright = value;
          if (key == "language" || key == "lang") {
            if (std::string l = primary_language(value); !l.empty()) out.lang = std::move(l);
          }
        }
      } else if (n == "start_of_verse" || n == "sov") {
        open(Section::kVerse, d->value.empty() ? "Verse" : d->value);
      } else if (n == "start_of_chorus" || n == "soc") {
        open(Section::kChorus, d->value.empty() ? "Chorus" : d->value);
      } else if (n == "start_of_bridge" || n == "sob") {
        open(Section::kBridge, d->value.empty() ? "Bridge" : d->value);
      } else if (n == "start_of_tab" || n == "sot" || n == "start_of_grid" || n == "sog" || n == "start_of_abc" ||
                 n == "start_of_ly" || n == "start_of_svg" || n == "start_of_textblock") {
        open(Section::kSkip, {});
      } else if (n.starts_with("end_of_") || n == "eov" || n == "eoc" || n == "eob" || n == "eot" || n == "eog") {
        if (section == Section::kSkip) current = Stanza{};
        close();
        section = Section::kNone;
      } else if (n == "chorus") {
        // Sing the last chorus again here.
        close();
        if (chorus) {
          budget.spend(*chorus);
          stanzas.push_back(*chorus);
        }
      }
      // {comment}, {c}, {ci}, {subtitle}, {capo}, … are for the singer's sheet, not the screen.
      continue;
    }
    if (section == Section::kSkip) continue;
    const std::string trimmed = unicode::trim(line);
    if (trimmed.starts_with('#')) continue;  // a ChordPro comment line
    if (trimmed.empty()) {
      // Inside a section a blank line is a break the singer sees; outside, it ends a stanza.
      if (section == Section::kNone) close();
      continue;
    }
    current.lines.push_back(trimmed);
  }
  close();

  out.title = clean_title(out.title);
  if (out.title.empty()) throw core::CommandError("The ChordPro file has no {title}.");
  if (!artists.empty()) {
    out.author = strings::join(artists, ", ");
  } else if (!composers.empty()) {
    out.author = strings::join(composers, ", ");
  }
  out.body = compose(stanzas);
  if (out.body.empty()) throw core::CommandError("The ChordPro file has no lyrics.");
  return out;
}

}  // namespace song_import
