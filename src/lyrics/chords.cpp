#include "lyrics/chords.h"

#include <array>
#include <optional>

namespace lyrics {
namespace {

constexpr std::string_view kSharpSign = "\u266F";  // ♯
constexpr std::string_view kFlatSign = "\u266D";   // ♭
constexpr std::size_t kMaxChordLength = 14;       // in code points

enum class Accidental { none, sharp, flat };

struct Root {
  int semitone;
  Accidental accidental;
  std::size_t bytes;  // length of the root in the text
};

// Reads a root (letter A-G plus at most one accidental) at the start of text.
std::optional<Root> read_root(std::string_view text) {
  if (text.empty()) return std::nullopt;
  static constexpr std::array<int, 7> kLetterSemitones = {9, 11, 0, 2, 4, 5, 7};  // A..G
  const char letter = text.front();
  if (letter < 'A' || letter > 'G') return std::nullopt;
  Root r{kLetterSemitones[static_cast<std::size_t>(letter - 'A')], Accidental::none, 1};
  const std::string_view after = text.substr(1);
  if (after.starts_with('#')) {
    r = {r.semitone + 1, Accidental::sharp, 2};
  } else if (after.starts_with(kSharpSign)) {
    r = {r.semitone + 1, Accidental::sharp, 1 + kSharpSign.size()};
  } else if (after.starts_with('b')) {
    r = {r.semitone - 1, Accidental::flat, 2};
  } else if (after.starts_with(kFlatSign)) {
    r = {r.semitone - 1, Accidental::flat, 1 + kFlatSign.size()};
  }
  r.semitone = (r.semitone + 12) % 12;
  return r;
}

// Length in bytes of one quality piece at the start of text, or 0 when none fits.
// The words come before the single characters so "maj" is not read as "m" + "aj".
std::size_t quality_piece(std::string_view text) {
  static constexpr std::array<std::string_view, 7> kWords = {"maj", "min", "dim", "aug", "sus", "add", "M"};
  for (std::string_view w : kWords)
    if (text.starts_with(w)) return w.size();
  static constexpr std::string_view kSingles = "#()+,-bm0123456789";
  if (kSingles.find(text.front()) != std::string_view::npos) return 1;
  if (text.starts_with("\u00B0") || text.starts_with("\u00F8")) return 2;  // ° ø
  return 0;
}

std::size_t code_points(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

using NameTable = std::array<std::string_view, 12>;
constexpr NameTable kDefaultNames = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
constexpr NameTable kSharpNames = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr NameTable kFlatNames = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

}  // namespace

bool is_chord_token(std::string_view text) {
  // The byte check first keeps a long bracketed text from being counted through: callers
  // ask about every bracket of a body.
  if (text.empty() || text.size() > 4 * kMaxChordLength || code_points(text) > kMaxChordLength) return false;
  if (text == "N.C.") return true;
  const auto root = read_root(text);
  if (!root) return false;
  std::size_t i = root->bytes;
  while (i < text.size()) {
    const std::string_view rest = text.substr(i);
    if (rest.front() == '/') {
      const auto bass = read_root(rest.substr(1));
      if (!bass) return false;
      i += 1 + bass->bytes;
      continue;
    }
    const std::size_t n = quality_piece(rest);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string transpose_chord(std::string_view chord, int s) {
  if (chord == "N.C.") return std::string(chord);
  const auto root = read_root(chord);
  if (!root) return std::string(chord);
  const std::string_view rest = chord.substr(root->bytes);

  std::string_view quality = rest;
  std::optional<Root> bass;
  std::string_view bass_rest;
  if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
    const std::string_view bass_part = rest.substr(slash + 1);
    bass = read_root(bass_part);
    if (bass) {
      quality = rest.substr(0, slash);
      bass_rest = bass_part.substr(bass->bytes);
    }
  }

  // The chord's own spelling decides sharps or flats: its root first, then its bass.
  Accidental spelling = root->accidental;
  if (spelling == Accidental::none && bass) spelling = bass->accidental;
  const NameTable& names = spelling == Accidental::sharp  ? kSharpNames
                           : spelling == Accidental::flat ? kFlatNames
                                                          : kDefaultNames;
  const auto name = [&](const Root& r) { return names[static_cast<std::size_t>((r.semitone + s) % 12)]; };

  std::string out(name(*root));
  out += quality;
  if (bass) {
    out += '/';
    out += name(*bass);
    out += bass_rest;
  }
  return out;
}

int semitone_shift(long long change) {
  const long long r = change % 12;
  return static_cast<int>(r < 0 ? r + 12 : r);
}

std::string transpose_body(std::string_view body, long long change) {
  const int s = semitone_shift(change);
  if (s == 0) return std::string(body);
  std::string out;
  out.reserve(body.size() + body.size() / 8);
  std::size_t pos = 0;
  std::size_t close = 0;
  while (true) {
    const std::size_t open = body.find('[', pos);
    if (open == std::string_view::npos) break;
    // The first "]" after an earlier "[" is still the first after this one when it lies
    // beyond it; searching again from every "[" would be quadratic in "[[[[…]".
    if (close <= open) close = body.find(']', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view inner = body.substr(open + 1, close - open - 1);
    if (is_chord_token(inner)) {
      out.append(body.substr(pos, open + 1 - pos));
      out += transpose_chord(inner, s);
      out += ']';
      pos = close + 1;
    } else {
      // Not a chord: keep the "[" and look again right after it, so "[[G]" still finds "[G]".
      out.append(body.substr(pos, open + 1 - pos));
      pos = open + 1;
    }
  }
  out.append(body.substr(pos));
  return out;
}

}  // namespace lyrics
