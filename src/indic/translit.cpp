/*
 * Rewrites Malayalam and Tamil text into Latin letters in a fixed series of passes, each driven by
 * one table of a scheme. The embedded scheme modules are cut down to their text, parsed, and
 * indexed by first code point; this is done once, on the first call that needs the built-in
 * schemes, and later calls share the result read-only. The passes work on UTF-32, so one position
 * is one code point. Their order is part of the result, since each pass reads the Latin text left
 * by the ones before it.
 */
#include "indic/translit.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "indic/translit_schemes.h"  // generated: the pages' scheme modules as text
#include "util/unicode.h"

namespace translit {
namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

// "0D15+0D4D" → the two code points.
std::u32string code_points(std::string_view hex) {
  std::u32string out;
  while (true) {
    const auto plus = hex.find('+');
    const std::string_view part = hex.substr(0, plus);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value, 16);
    // The whole part has to be used up, so "0D1G" is refused, and so is the empty part left by a
    // trailing or doubled plus. A number too large for the type comes back through ec.
    if (part.empty() || ec != std::errc() || end != part.data() + part.size() || value > 0x10FFFF)
      throw SchemeError("not a code point: \"" + std::string(part) + "\"");
    out += static_cast<char32_t>(value);
    if (plus == std::string_view::npos) return out;
    hex.remove_prefix(plus + 1);
  }
}

// "0D15+0D4D+0D15 kk; 0D16 kh" → its entries, in order.
Scheme::Table table(std::string_view text) {
  Scheme::Table out;
  while (!text.empty()) {
    const auto semi = text.find(';');
    const std::string_view entry = trim(text.substr(0, semi));
    text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
    // A semicolon after the last entry leaves an empty one, which is skipped.
    if (entry.empty()) continue;
    std::size_t cut = 0;
    while (cut < entry.size() && !is_ascii_space(entry[cut])) ++cut;
    // Only the first word after the key is kept, so "0D15 k x" gives "k". An entry with no Latin
    // maps its key to the empty string.
    std::string_view latin = trim(entry.substr(cut));
    std::size_t latin_end = 0;
    while (latin_end < latin.size() && !is_ascii_space(latin[latin_end])) ++latin_end;
    out.emplace_back(code_points(entry.substr(0, cut)), unicode::to_u32(latin.substr(0, latin_end)));
  }
  return out;
}

// ---- the engine ---------------------------------------------------------------------

using Table = Scheme::Table;
using Lookup = std::map<std::u32string, std::u32string>;

// An empty key matches nowhere. pos may equal the length of the text, where a key simply fails to
// match, but must not exceed it, or compare throws.
bool at(const std::u32string& s, std::size_t pos, const std::u32string& key) {
  return !key.empty() && s.compare(pos, key.size(), key) == 0;
}

// White space as a regular expression's \s reads it.
bool is_js_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool is_word_char(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
}

struct Match {
  std::size_t length;
  std::u32string latin;
};

// Every step of the engine replaces all non-overlapping matches from left to right; `try_at`
// says what matches at a position, reading the text as it was before the step.
template <class TryAt>
std::u32string replace_all(const std::u32string& s, TryAt try_at) {
  std::u32string out;
  out.reserve(s.size() + s.size() / 2);
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (std::optional<Match> m = try_at(pos)) {
      out += m->latin;
      // The length must be at least 1 or the loop would not advance; it is, because each match
      // starts with a non-empty table key.
      pos += m->length;
    } else {
      out += s[pos++];
    }
  }
  return out;
}

// A table's keys by their first code point, in table order, so a position is tried only
// against the keys that can match there.
class Keys {
 public:
  // Keeps a pointer to the table, not a copy, so the table must outlive this object and stay where
  // it is.
  explicit Keys(const Table& t) : m_table(&t) {
    for (const auto& [key, _] : t) {
      if (key.empty()) continue;
      m_low = std::min(m_low, key.front());
      m_high = std::max(m_high, key.front());
    }
    // With no usable key the bounds stay crossed, and first() then turns away every code point
    // before touching the empty array.
    if (m_low > m_high) return;
    // One slot for each code point between the lowest and highest first letter: keys starting at
    // 0D15 up to 0D39 take 37 slots.
    m_by_first.resize(m_high - m_low + 1);
    for (std::size_t i = 0; i < t.size(); ++i)
      if (!t[i].first.empty()) m_by_first[t[i].first.front() - m_low].push_back(i);
  }
  template <class F>
  std::optional<Match> first(const std::u32string& s, std::size_t pos, F f) const {
    // pos must be inside the text; callers check that first.
    const char32_t c = s[pos];
    if (c < m_low || c > m_high) return std::nullopt;
    for (std::size_t i : m_by_first[c - m_low]) {
      const std::u32string& key = (*m_table)[i].first;
      if (!at(s, pos, key)) continue;
      // When f refuses a key, the next one in table order is tried. The first accepted key wins,
      // not the longest, so a long key has to be listed before a shorter one that begins it.
      if (auto m = f(key, pos + key.size())) return m;
    }
    return std::nullopt;
  }

 private:
  const Table* m_table;
  // Scheme keys start in one script's block, so a small array covers them.
  char32_t m_low = 0x10FFFF, m_high = 0;
  std::vector<std::vector<std::size_t>> m_by_first;
};

struct Compiled {
  // A reference, so the scheme must outlive this object and not change after it is built.
  const Scheme& scheme;
  Lookup vowels, compounds, consonants, modifiers, finals, nasal;
  Keys vowel_keys, compound_keys, consonant_keys, modifier_keys, final_keys, nasal_keys;
  std::vector<Table> each_compound;  // one table per conjunct, for the conjunct-by-conjunct step
  std::vector<Keys> each_compound_keys;

  static Lookup lookup(const Table& t) {
    Lookup out;
    for (const auto& [key, latin] : t) out.insert_or_assign(key, latin);  // a later key wins
    return out;
  }
  explicit Compiled(const Scheme& s)
      : scheme(s), vowels(lookup(s.vowels)), compounds(lookup(s.compounds)), consonants(lookup(s.consonants)),
        modifiers(lookup(s.modifiers)), finals(lookup(s.finals)), nasal(lookup(s.nasal)), vowel_keys(s.vowels),
        compound_keys(s.compounds), consonant_keys(s.consonants), modifier_keys(s.modifiers), final_keys(s.finals),
        nasal_keys(s.nasal) {
    each_compound.reserve(s.compounds.size());
    for (const auto& entry : s.compounds) each_compound.push_back(Table{entry});
    // Built only after all the tables are in place, because each Keys points into an element of
    // each_compound.
    for (const Table& t : each_compound) each_compound_keys.emplace_back(t);
  }
  // A copy's Keys would still point into the tables of the original.
  Compiled(const Compiled&) = delete;

  bool is_boundary(char32_t c) const {
    return is_js_space(c) || scheme.word_boundary_chars.find(c) != std::u32string::npos;
  }

  // Table key + vowel sign → both Latin.
  std::u32string with_sign(const std::u32string& s, const Keys& keys, const Lookup& latin) const {
    return replace_all(s, [&](std::size_t pos) {
      return keys.first(s, pos, [&](const std::u32string& key, std::size_t next) -> std::optional<Match> {
        // A key that ends the text has no sign after it, and the nested lookup may not read past
        // the end.
        if (next >= s.size()) return std::nullopt;
        return modifier_keys.first(s, next, [&](const std::u32string& sign, std::size_t) -> std::optional<Match> {
          return Match{key.size() + sign.size(), latin.at(key) + modifiers.at(sign)};
        });
      });
    });
  }

  // A single key of the table → its Latin (+ suffix), when `accept` agrees with what follows.
  template <class Accept>
  std::u32string each_key(const std::u32string& s, const Keys& keys, const Lookup& latin, const std::u32string& suffix,
                          Accept accept) const {
    return replace_all(s, [&](std::size_t pos) {
      return keys.first(s, pos, [&](const std::u32string& key, std::size_t next) -> std::optional<Match> {
        // accept returns how many code points after the key to swallow as well: 0 takes the key
        // alone, while nullopt refuses it.
        if (auto length = accept(next)) return Match{key.size() + *length, latin.at(key) + suffix};
        return std::nullopt;
      });
    });
  }

  std::u32string run(std::u32string s) const {
    const std::u32string& virama = scheme.virama;
    const std::u32string& inherent = scheme.inherent_vowel;
    const std::u32string& final_vowel = scheme.word_final_virama_vowel;
    const std::u32string none;
    const auto anything = [](std::size_t) { return std::optional<std::size_t>(0); };

    // Signs go first, since a later pass would put the inherent vowel between a letter and its
    // sign. Conjuncts precede consonants, or the last consonant of a conjunct would be taken with
    // its sign and the conjunct no longer found.
    s = with_sign(s, compound_keys, compounds);
    s = with_sign(s, vowel_keys, vowels);
    s = with_sign(s, consonant_keys, consonants);
    // Conjuncts one by one in table order: an earlier conjunct claims its letters before a
    // later one that overlaps it.
    for (std::size_t i = 0; i < scheme.compounds.size(); ++i) {
      const auto& [key, latin] = scheme.compounds[i];
      if (s.find(key) == std::u32string::npos) continue;
      const Keys& one = each_compound_keys[i];
      const Lookup own{{key, latin}};
      s = each_key(s, one, own, none, [&](std::size_t next) -> std::optional<std::size_t> {
        // A virama is dropped without a vowel only before an ASCII letter, digit or underscore,
        // such as Latin written by an earlier pass. Before anything else the next pass replaces it
        // with the word-final vowel.
        if (at(s, next, virama) && next + virama.size() < s.size() && is_word_char(s[next + virama.size()]))
          return virama.size();
        return std::nullopt;
      });
      s = each_key(s, one, own, final_vowel, [&](std::size_t next) -> std::optional<std::size_t> {
        if (at(s, next, virama)) return virama.size();
        return std::nullopt;
      });
      s = each_key(s, one, own, inherent, anything);
    }
    // Letters followed by a virama are left for the next two passes. With k, t and an inherent
    // "a", and no conjunct for the pair, k + virama + t first becomes k + virama + "ta", then
    // "kta".
    s = each_key(s, consonant_keys, consonants, inherent, [&](std::size_t next) -> std::optional<std::size_t> {
      if (at(s, next, virama)) return std::nullopt;
      return 0;
    });
    s = each_key(s, consonant_keys, consonants, none, [&](std::size_t next) -> std::optional<std::size_t> {
      const std::size_t after = next + virama.size();
      if (at(s, next, virama) && after < s.size() && !is_boundary(s[after])) return virama.size();
      return std::nullopt;
    });
    // Takes the viramas the pass above left: those at the end of the text or before a boundary
    // character.
    s = each_key(s, consonant_keys, consonants, final_vowel, [&](std::size_t next) -> std::optional<std::size_t> {
      const std::size_t after = next + virama.size();
      if (at(s, next, virama) && (after >= s.size() || is_boundary(s[after]))) return virama.size();
      return std::nullopt;
    });
    s = each_key(s, consonant_keys, consonants, none, anything);
    s = each_key(s, vowel_keys, vowels, none, anything);
    s = each_key(s, final_keys, finals, none, anything);
    s = each_key(s, nasal_keys, nasal, none, anything);
    // The signs still here followed no letter of the tables, or came second after a sign already
    // used.
    s = each_key(s, modifier_keys, modifiers, none, anything);
    return s;
  }
};

struct BuiltIn {
  std::string_view code;
  // Must stay declared before compiled, which is initialised from it and keeps a reference to it.
  Scheme scheme;
  Compiled compiled;
  BuiltIn(std::string_view c, std::string_view module_source)
      : code(c), scheme(parse_scheme(scheme_text_of_module(module_source))), compiled(scheme) {}
  BuiltIn(const BuiltIn&) = delete;
};

const std::vector<std::unique_ptr<BuiltIn>>& built_in() {
  // Held by pointer because a BuiltIn can be neither copied nor moved. If a scheme fails to parse,
  // the exception reaches the caller and the next call tries again.
  static const auto schemes = [] {
    std::vector<std::unique_ptr<BuiltIn>> out;
    for (const auto& [code, source] : generated::kTranslitSchemes) out.push_back(std::make_unique<BuiltIn>(code, source));
    return out;
  }();
  return schemes;
}

const BuiltIn* find(std::string_view code) {
  for (const auto& b : built_in())
    if (b->code == code) return b.get();
  return nullptr;
}

}  // namespace

std::string_view scheme_text_of_module(std::string_view module_source) {
  const auto open = module_source.find('`');
  const auto close = module_source.rfind('`');
  // Equal positions mean a single backquote, which encloses nothing.
  if (open == std::string_view::npos || close == open) throw SchemeError("the scheme module has no scheme text");
  return module_source.substr(open + 1, close - open - 1);
}

Scheme parse_scheme(std::string_view text) {
  static const std::vector<std::string_view> kNames = {
      "virama", "inherent-vowel", "word-final-virama-vowel", "vowels", "compounds", "consonants", "modifiers", "finals",
      "nasal"};
  std::map<std::string, std::string, std::less<>> fields;
  std::string current;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    line = trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    std::size_t name_end = 0;
    while (name_end < line.size() && ((line[name_end] >= 'a' && line[name_end] <= 'z') || line[name_end] == '-'))
      ++name_end;
    // A field starts only where the colon directly follows a name of lower-case letters and
    // hyphens; other lines continue the current field.
    if (name_end > 0 && name_end < line.size() && line[name_end] == ':') {
      current = std::string(line.substr(0, name_end));
      if (std::find(kNames.begin(), kNames.end(), current) == kNames.end())
        throw SchemeError("unknown scheme field \"" + current + "\"");
      if (fields.contains(current)) throw SchemeError("scheme field \"" + current + "\" given twice");
      fields[current] = std::string(trim(line.substr(name_end + 1)));
    } else if (!current.empty()) {
      // Lines are joined with a space, not a semicolon, so entries on separate lines still need
      // one: "0D15 k" followed by "0D16 kh" would read as one entry and lose the second.
      fields[current] += ' ';
      fields[current] += line;
    } else {
      throw SchemeError("scheme text before the first field: \"" + std::string(line) + "\"");
    }
  }
  Scheme s;
  if (auto it = fields.find("virama"); it != fields.end())
    for (const auto& [points, _] : table(it->second)) s.virama += points;
  if (s.virama.empty()) throw SchemeError("a scheme needs a virama");
  // A missing field keeps the default "a", while a field given with no value sets an empty vowel.
  if (auto it = fields.find("inherent-vowel"); it != fields.end()) s.inherent_vowel = unicode::to_u32(it->second);
  if (auto it = fields.find("word-final-virama-vowel"); it != fields.end())
    s.word_final_virama_vowel = unicode::to_u32(it->second);
  const auto read = [&](const char* name) {
    auto it = fields.find(name);
    return it == fields.end() ? Table() : table(it->second);
  };
  s.vowels = read("vowels");
  s.compounds = read("compounds");
  s.consonants = read("consonants");
  s.modifiers = read("modifiers");
  s.finals = read("finals");
  s.nasal = read("nasal");
  return s;
}

std::string run(std::string_view text, const Scheme& scheme) {
  std::u32string s;
  // Zero-width characters, joiners included, are removed up front, as one standing between two
  // letters would stop a longer key from matching.
  for (char32_t c : unicode::to_u32(text))
    if (c != 0x200B && c != 0x200C && c != 0x200D && c != 0xFEFF) s += c;
  // Compared by address, so only the built-in object itself reuses its prepared tables; an equal
  // copy is compiled anew on each call.
  for (const auto& b : built_in())
    if (&b->scheme == &scheme) return unicode::to_utf8(b->compiled.run(std::move(s)));
  return unicode::to_utf8(Compiled(scheme).run(std::move(s)));
}

bool supports(std::string_view code) { return find(code) != nullptr; }

std::string transliterate(std::string_view text, std::string_view code) {
  const BuiltIn* b = find(code);
  return b ? run(text, b->scheme) : std::string(text);
}

std::string_view script_code(std::string_view text) {
  // The first code point in either block decides, so mixed text gets the code of whichever script
  // comes first. Signs and digits of a block count as well as letters.
  for (char32_t c : unicode::to_u32(text)) {
    if (c >= 0x0D00 && c <= 0x0D7F) return "ml";
    if (c >= 0x0B80 && c <= 0x0BFF) return "ta";
  }
  return {};
}

}  // namespace translit
