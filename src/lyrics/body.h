#pragma once
// The song body format: stanzas separated by blank lines, an optional "#Label @k" header
// per stanza, inline chords in brackets and "~" transliteration lines. A body is parsed
// into slides, the unit the console lists and puts live. Pure functions, no database.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace lyrics {

struct Segment {
  std::optional<std::string> chord;  // chord token without brackets
  std::string text;                  // lyric text up to the next chord or the line end
  bool operator==(const Segment&) const = default;
};

struct Line {
  std::string text;  // the segments' texts joined
  std::vector<Segment> segments;
  bool operator==(const Line&) const = default;
};

struct Slide {
  std::optional<std::string> label;
  std::optional<std::string> key;         // hotkey that shows this slide
  std::optional<std::string> custom_key;  // key written after "@" in the header
  std::string raw;                        // lyric lines as typed, chords included
  std::string text;                       // display text: chords removed, blank lines dropped
  std::vector<Line> lines;
  std::optional<std::string> translit;
  bool operator==(const Slide&) const = default;
};

// One card of the song editor.
struct StanzaInput {
  std::optional<std::string> label;
  std::optional<std::string> key;
  std::string lyrics;
  std::optional<std::string> translit;
  bool operator==(const StanzaInput&) const = default;
};

void to_json(ordered_json& j, const Segment& s);
void to_json(ordered_json& j, const Line& l);
void to_json(ordered_json& j, const Slide& s);
void to_json(ordered_json& j, const StanzaInput& s);
// Cards come from the editor: any field may be absent or null (lyrics then reads as empty).
void from_json(const json& j, StanzaInput& s);

// Parses a body as stored (no normalisation) into slides, in block order.
std::vector<Slide> parse_body(std::string_view body);

// Splits one lyric line into chord segments.
Line parse_line(std::string_view line);

// Splits every slide of more than max_lines lines into parts of at most max_lines lines.
// max_lines 0 keeps the slides as they are.
std::vector<Slide> split_slides(std::vector<Slide> slides, std::size_t max_lines);

// The cards back into body text.
std::string compose_body(const std::vector<StanzaInput>& stanzas);

// What the full-text index sees of a body: each slide's text, then its transliteration
// when it has one, so songs in Indian scripts are found by their Latin spelling too.
std::string search_text(std::string_view body);

// The Latin search key (indic/latin_key.h) of a Malayalam or Tamil title's transliteration,
// then of every line of a body in Latin letters: a slide's hand-written transliteration line where it has one for that line, otherwise the
// automatic transliteration of a Malayalam or Tamil line (lines already in Latin letters
// are left to search_text). One keyed line per line, so a Latin query finds every
// Malayalam and Tamil song, "~" lines or not, however the operator spells it. Nothing
// (stored as NULL) for a body with no such line, as most English songs are, so they cost
// nothing to store or to bring up to date.
std::optional<std::string> search_latin(std::string_view title, std::string_view body);

// The largest body, in bytes, that `preview_slides`, `create_song` and `update_song` take.
// A long hymn is a few kilobytes; a request far beyond that would only tie up a worker
// and its memory while it is parsed and answered slide by slide.
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
// Throws core::CommandError "Lyrics are too long (at most 1 MB)." above kMaxBodyBytes.
void check_body_size(std::string_view body);

// The `preview_slides` command: the size checked, the body normalised to NFC, then
// parsed. Fails only for a body over kMaxBodyBytes.
std::vector<Slide> preview_slides(const std::string& body);

}  // namespace lyrics
