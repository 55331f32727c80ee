/*
 * Turns song body text into slides and back, and derives the search strings from it. `parse_body`
 * gathers non-blank lines into stanzas, peels off the header and "~" lines, and sends each lyric
 * line through `parse_line`, which separates chords from words. `split_slides` then works on the
 * parsed slides, while `compose_body` goes the other way and writes text that `parse_body` can
 * read again. Both search functions parse the body first, so they see the same lines as the
 * slides. No state is kept between calls.
 */
#include "lyrics/body.h"

#include <algorithm>

#include "core/errors.h"
#include "lyrics/chords.h"
#include "indic/latin_key.h"
#include "util/strings.h"
#include "indic/translit.h"
#include "util/unicode.h"

namespace lyrics {
namespace {

bool is_blank(std::string_view s) { return unicode::trim_end(s).empty(); }

// The pieces are views into `text`, so the caller's string must outlive them. There is one more
// piece than there are newlines: "a\n" gives "a" and "", and empty text gives one empty piece.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

// `custom_key` is set only by a valid "@" key. `key` is the one in effect: the custom key when
// there is one, otherwise the default for the label.
struct Header {
  std::string label;
  std::optional<std::string> key;
  std::optional<std::string> custom_key;
};

std::optional<std::string> default_key(std::string_view label) {
  const auto words = unicode::split_whitespace(unicode::to_lower(label));
  if (words.empty()) return std::nullopt;
  const std::string& first = words[0];
  if (first == "verse") {
    // Just a single digit can serve as the hotkey: "Verse 2" gives "2", while "Verse 12" and a
    // bare "Verse" give none.
    if (words.size() > 1 && words[1].size() == 1 && words[1][0] >= '0' && words[1][0] <= '9') return words[1];
    return std::nullopt;
  }
  if (first == "chorus") return "c";
  if (first == "pre-chorus" || first == "prechorus") return "p";
  if (first == "bridge") return "b";
  if (first == "tag") return "t";
  if (first == "intro") return "i";
  if (first == "outro") return "o";
  if (first == "ending") return "e";
  return std::nullopt;
}

// A stanza header ("#Chorus @c"), or nothing when the line is an ordinary lyric line.
std::optional<Header> read_header(std::string_view line) {
  const std::string trimmed = unicode::trim(line);
  if (!trimmed.starts_with('#')) return std::nullopt;
  const std::string text = unicode::trim(std::string_view(trimmed).substr(1));
  Header h;
  std::string label = text;
  // The last "@" ends the label even when what follows is no usable key: "#Chorus @xy" is labelled
  // "Chorus" and falls back to the default key "c".
  if (const auto at = text.rfind('@'); at != std::string::npos) {
    label = unicode::trim(std::string_view(text).substr(0, at));
    // Decoded to code points so that a letter of several bytes still counts as one character.
    const std::u32string key = unicode::to_u32(unicode::trim(std::string_view(text).substr(at + 1)));
    if (key.size() == 1 && unicode::is_alnum(key[0])) h.custom_key = unicode::to_lower(unicode::to_utf8(key[0]));
  }
  // A bare "#" or "# @c" is not a header, so `close_block` keeps such a line as lyrics.
  if (label.empty()) return std::nullopt;
  // "#chorus" reads as "Chorus"; the rest is kept as typed.
  std::size_t first_len = 1;
  while (first_len < label.size() && (static_cast<unsigned char>(label[first_len]) & 0xC0) == 0x80) ++first_len;
  // `first_len` covers the whole first UTF-8 character, so a multi-byte letter is never cut in
  // half before upper-casing.
  h.label = unicode::to_upper(std::string_view(label).substr(0, first_len)) + label.substr(first_len);
  h.key = h.custom_key ? h.custom_key : default_key(h.label);
  return h;
}

bool is_translit_line(std::string_view line) { return unicode::trim_start(line).starts_with('~'); }

// A line holding only chords has blank text and is skipped, so the result can have fewer lines
// than `lines`. It can't be matched to them by position.
std::string text_of(const std::vector<Line>& lines) {
  std::string out;
  bool any = false;
  for (const Line& l : lines) {
    if (is_blank(l.text)) continue;
    if (any) out += '\n';
    out += l.text;
    any = true;
  }
  return out;
}

// `raw` and `lines` are filled in step, one raw line per parsed line; `split_slides` depends on
// this to cut both at the same places.
Slide make_slide(const std::vector<std::string_view>& lyric_lines, const std::vector<std::string>& translit,
                 const std::optional<Header>& header) {
  Slide s;
  if (header) {
    s.label = header->label;
    s.key = header->key;
    s.custom_key = header->custom_key;
  }
  s.lines.reserve(lyric_lines.size());
  for (std::size_t i = 0; i < lyric_lines.size(); ++i) {
    if (i) s.raw += '\n';
    s.raw += lyric_lines[i];
    s.lines.push_back(parse_line(lyric_lines[i]));
  }
  s.text = text_of(s.lines);
  if (!translit.empty()) s.translit = strings::join(translit, "\n");
  return s;
}

}  // namespace

// A missing chord is written as null, so the field is present in every segment. `ordered_json`
// keeps insertion order, so the order of the assignments is the order of the output.
void to_json(ordered_json& j, const Segment& s) {
  j = ordered_json::object();
  j["chord"] = s.chord ? ordered_json(*s.chord) : ordered_json(nullptr);
  j["text"] = s.text;
}

void to_json(ordered_json& j, const Line& l) {
  j = ordered_json::object();
  j["text"] = l.text;
  j["segments"] = l.segments;
}

void to_json(ordered_json& j, const Slide& s) {
  j = ordered_json::object();
  j["label"] = opt(s.label);
  j["key"] = opt(s.key);
  j["custom_key"] = opt(s.custom_key);
  j["raw"] = s.raw;
  j["text"] = s.text;
  j["lines"] = s.lines;
  j["translit"] = opt(s.translit);
}

void to_json(ordered_json& j, const StanzaInput& s) {
  j = ordered_json::object();
  j["label"] = opt(s.label);
  j["key"] = opt(s.key);
  j["lyrics"] = s.lyrics;
  j["translit"] = opt(s.translit);
}

void from_json(const json& j, StanzaInput& s) {
  // Looked up in anything but an object, every field would read as missing.
  if (!j.is_object())
    throw json::type_error::create(302, std::string("type must be object, but is ") + j.type_name(), &j);
  s.label = opt_string(j, "label");
  s.key = opt_string(j, "key");
  s.lyrics = opt_string(j, "lyrics").value_or("");  // a card never typed in is an empty card
  s.translit = opt_string(j, "translit");
}

// "[G]Amazing [D]grace" gives the segments {G, "Amazing "} and {D, "grace"}, and the text "Amazing
// grace". Words before the first chord get a segment without a chord, and an empty line gives no
// segments.
Line parse_line(std::string_view line) {
  Line out;
  std::string buffer;
  std::optional<std::string> chord;
  std::size_t pos = 0;
  std::size_t close = 0;
  // Closes the current segment. With neither chord nor text there is nothing to store, so a line
  // that opens with a chord gets no empty segment in front. The text is added to `out.text` before
  // the buffer is moved away, and the reset is needed because a moved-from optional still counts
  // as set.
  const auto emit = [&] {
    if (chord || !buffer.empty()) {
      out.text += buffer;
      out.segments.push_back({std::move(chord), std::move(buffer)});
    }
    chord.reset();
    buffer.clear();
  };
  while (true) {
    const std::size_t open = line.find('[', pos);
    if (open == std::string_view::npos) break;
    // Still the first "]" after this "[" when it lies beyond it: one search per "]", not
    // one per "[" (which is quadratic in "[[[[…]").
    if (close <= open) close = line.find(']', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view inner = line.substr(open + 1, close - open - 1);
    if (is_chord_token(inner)) {
      // The text up to this bracket belongs to the previous chord, so that segment is emitted
      // before `chord` is replaced.
      buffer.append(line.substr(pos, open - pos));
      emit();
      chord = std::string(inner);
      pos = close + 1;
    } else {
      // Only the "[" is consumed as text, so a chord may start right after it: "[[G]" gives a
      // chordless segment "[" and then G with empty text.
      buffer.append(line.substr(pos, open + 1 - pos));
      pos = open + 1;
    }
  }
  buffer.append(line.substr(pos));
  emit();
  return out;
}

std::vector<Slide> parse_body(std::string_view body) {
  std::vector<Slide> slides;
  std::optional<Header> pending;
  std::vector<std::string> block;

  // Turns the collected block into at most one slide and empties it. Only the first line can be a
  // header; a later line starting with "#" is a lyric line.
  const auto close_block = [&] {
    if (block.empty()) return;
    std::size_t first = 0;
    std::optional<Header> header = read_header(block[0]);
    if (header) first = 1;
    std::vector<std::string_view> lyric_lines;
    std::vector<std::string> translit;
    for (std::size_t i = first; i < block.size(); ++i) {
      if (is_translit_line(block[i])) {
        // Only the one "~" goes; "~~x" keeps its second tilde as text.
        std::string t = unicode::trim(unicode::trim_start(block[i]).substr(1));
        if (!t.empty()) translit.push_back(std::move(t));
      } else {
        // These views point into `block`, which must stay untouched until `make_slide` has copied
        // them.
        lyric_lines.push_back(block[i]);
      }
    }
    if (lyric_lines.empty()) {
      // A header standing alone names the next stanza that has none of its own.
      if (header) pending = std::move(header);
    } else if (header) {
      // A stanza with its own header leaves `pending` in place for a later stanza without one.
      slides.push_back(make_slide(lyric_lines, translit, header));
    } else {
      slides.push_back(make_slide(lyric_lines, translit, pending));
      pending.reset();
    }
    block.clear();
  };

  for (std::string_view raw_line : split_lines(body)) {
    std::string line = unicode::trim_end(raw_line);  // also drops the "\r" of CRLF text
    if (line.empty()) {
      close_block();
    } else {
      block.push_back(std::move(line));
    }
  }
  // The last stanza need not be followed by a blank line, so it is closed here; an empty block is
  // ignored.
  close_block();
  return slides;
}

std::vector<Slide> split_slides(std::vector<Slide> slides, std::size_t max_lines) {
  if (max_lines == 0) return slides;
  std::vector<Slide> out;
  out.reserve(slides.size());
  for (Slide& s : slides) {
    const std::size_t y = s.lines.size();
    if (y <= max_lines) {
      out.push_back(std::move(s));
      continue;
    }
    // Both divisions round up. 9 lines at 4 give 3 parts of 3 lines, not 4 + 4 + 1. `per_part`
    // can't exceed `max_lines`, because `parts` times `max_lines` covers all the lines.
    const std::size_t parts = (y + max_lines - 1) / max_lines;
    const std::size_t per_part = (y + parts - 1) / parts;  // even parts: 5 lines at 4 give 3 + 2
    const auto raw_lines = split_lines(s.raw);
    // Raw lines can be cut by index only when they pair one to one with the parsed lines;
    // otherwise each part's raw text is taken from the chord-free text.
    const bool raw_matches = raw_lines.size() == y;
    std::vector<std::string_view> translit_lines;
    if (s.translit) translit_lines = split_lines(*s.translit);
    // The transliteration is divided only when it has a line for each lyric line. If not, it stays
    // whole on the first part.
    const bool translit_matches = s.translit && translit_lines.size() == y;

    for (std::size_t k = 0, begin = 0; begin < y; ++k, begin += per_part) {
      const std::size_t end = std::min(y, begin + per_part);
      Slide part;
      if (s.label) part.label = k == 0 ? *s.label : *s.label + " (" + std::to_string(k + 1) + ")";
      // The hotkey stays with the first part, so the parts don't share one key.
      if (k == 0) {
        part.key = s.key;
        part.custom_key = s.custom_key;
      }
      part.lines.assign(s.lines.begin() + static_cast<std::ptrdiff_t>(begin),
                        s.lines.begin() + static_cast<std::ptrdiff_t>(end));
      part.text = text_of(part.lines);
      for (std::size_t i = begin; i < end; ++i) {
        if (i > begin) part.raw += '\n';
        part.raw += raw_matches ? raw_lines[i] : std::string_view(s.lines[i].text);
      }
      if (translit_matches) {
        std::string t;
        for (std::size_t i = begin; i < end; ++i) {
          if (i > begin) t += '\n';
          t += translit_lines[i];
        }
        part.translit = std::move(t);
      } else if (k == 0) {
        part.translit = s.translit;
      }
      out.push_back(std::move(part));
    }
  }
  return out;
}

std::string compose_body(const std::vector<StanzaInput>& stanzas) {
  // A line break inside a label or key would end the header early and turn the rest
  // into lyrics, so the editor's fields are kept to one line.
  const auto one_line = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c == '\n' || c == '\r') c = ' ';
    return unicode::trim(out);
  };
  std::vector<std::string> blocks;
  // Counts the cards labelled exactly "Verse", in any case. A card without lyrics is skipped
  // before it can take a number, and a label such as "Verse 2" is kept as typed without advancing
  // the count.
  int verse = 0;
  for (const StanzaInput& st : stanzas) {
    std::vector<std::string> lyric;
    for (std::string_view l : split_lines(st.lyrics)) {
      std::string t = unicode::trim_end(l);
      // An empty line inside a card would split it into two stanzas when parsed again, so it is
      // dropped.
      if (!t.empty()) lyric.push_back(std::move(t));
    }
    if (lyric.empty()) continue;

    std::vector<std::string> lines;
    const std::string label = st.label ? one_line(*st.label) : std::string();
    if (!label.empty()) {
      std::string header = "#";
      const bool is_verse = label.size() == 5 && (label[0] | 0x20) == 'v' && (label[1] | 0x20) == 'e' &&
                            (label[2] | 0x20) == 'r' && (label[3] | 0x20) == 's' && (label[4] | 0x20) == 'e';
      header += is_verse ? "Verse " + std::to_string(++verse) : label;
      // A key is written only after a label, since `read_header` doesn't accept a header without
      // one.
      const std::string key = st.key ? one_line(*st.key) : std::string();
      if (!key.empty()) header += " @" + key;
      lines.push_back(std::move(header));
    }
    for (std::string& l : lyric) lines.push_back(std::move(l));
    if (st.translit) {
      for (std::string_view l : split_lines(*st.translit)) {
        std::string t = unicode::trim(l);
        std::size_t tildes = 0;
        while (tildes < t.size() && t[tildes] == '~') ++tildes;
        // Tildes already typed are removed before "~ " is added, so "~ la" doesn't become "~ ~
        // la".
        t = unicode::trim(std::string_view(t).substr(tildes));
        if (!t.empty()) lines.push_back("~ " + t);
      }
    }
    blocks.push_back(strings::join(lines, "\n"));
  }
  return strings::join(blocks, "\n\n");
}

std::string search_text(std::string_view body) {
  std::string out;
  // A flag is used instead of testing `out`, because a slide of chords alone adds empty text and
  // the next one still needs its separator.
  bool first = true;
  for (const Slide& s : parse_body(body)) {
    if (!first) out += "\n\n";
    first = false;
    out += s.text;
    if (s.translit) {
      out += '\n';
      out += *s.translit;
    }
  }
  return out;
}

std::optional<std::string> search_latin(std::string_view title, std::string_view body) {
  std::string out;
  if (const std::string_view code = translit::script_code(title); !code.empty())
    out = indic::latin_key(translit::transliterate(title, code));
  for (const Slide& s : parse_body(body)) {
    std::vector<std::string_view> hand_written;
    if (s.translit) hand_written = split_lines(*s.translit);
    // Line i of the transliteration stands for line i of the slide. Going up to the longer of the
    // two keeps surplus lines on either side: surplus lyric lines are transliterated
    // automatically.
    const std::size_t n = std::max(hand_written.size(), s.lines.size());
    for (std::size_t i = 0; i < n; ++i) {
      std::string key;
      if (i < hand_written.size()) {
        key = indic::latin_key(hand_written[i]);
      } else {
        const std::string& line = s.lines[i].text;
        const std::string_view code = translit::script_code(line);
        if (code.empty()) continue;  // a Latin line is searched as it is written
        key = indic::latin_key(translit::transliterate(line, code));
      }
      if (key.empty()) continue;
      if (!out.empty()) out += '\n';
      out += key;
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

void check_body_size(std::string_view body) {
  if (body.size() > kMaxBodyBytes) throw core::CommandError("Lyrics are too long (at most 1 MB).");
}

std::vector<Slide> preview_slides(const std::string& body) {
  // Checked before normalising, so an oversized body is refused without being processed. A body of
  // exactly `kMaxBodyBytes` passes.
  check_body_size(body);
  return parse_body(unicode::nfc(body));
}

}  // namespace lyrics
