#include "indic/latin_key.h"

#include <cstdint>
#include <cstdio>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include "indic/translit_schemes.h"  // generated
#include "util/unicode.h"

namespace indic {
namespace {

// Raised whenever the rules below change, so stored keyed text is derived again.
constexpr int kLatinKeyVersion = 2;

// One word of lower-case ASCII letters and digits (other letters pass through untouched).
std::string key_word(const std::u32string& w) {
  // Spelling pairs first, on the word as typed.
  std::u32string a;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const char32_t c = w[i];
    const char32_t next = i + 1 < w.size() ? w[i + 1] : 0;
    if (c == U'z' && next == U'h') {
      a += U'l';
      ++i;
    } else if (c == U'e' && next == U'i') {
      a += U"ai";
      ++i;
    } else if (c == U'h' && !a.empty() && std::u32string_view(U"tdkgbpjsc").find(w[i - 1]) != std::u32string::npos) {
      // the aspiration or sibilant mark: dropped
    } else {
      a += c;
    }
  }
  // Then single letters.
  for (char32_t& c : a) {
    switch (c) {
      case U'd': c = U't'; break;
      case U'g': c = U'k'; break;
      case U'b': c = U'p'; break;
      case U'c': c = U's'; break;
      case U'f': c = U'p'; break;
      case U'w': c = U'v'; break;
      case U'e': c = U'i'; break;
      case U'o': c = U'u'; break;
      default: break;
    }
  }
  std::u32string b;
  for (char32_t c : a)
    if (b.empty() || b.back() != c) b += c;
  if (b.size() > 2 && b[0] == U'i' && b[1] == U'y') b.erase(0, 1);
  // The names that begin with the Hebrew y sound are written with y or j and with e or a
  // after it (Yahova, Yehova, Jehova; Yesu, Jesu; Yerusalem, Jerusalem): a word-initial j is
  // read as y, and the vowel right after a word-initial y as a.
  if (b.size() > 1 && b[0] == U'j') b[0] = U'y';
  if (b.size() > 2 && b[0] == U'y' && b[1] == U'i') b[1] = U'a';
  // A closing h after a vowel is not heard (Jehovah, Yahovah).
  if (b.size() > 2 && b.back() == U'h' && std::u32string_view(U"aiu").find(b[b.size() - 2]) != std::u32string::npos)
    b.pop_back();
  return unicode::to_utf8(b);
}

}  // namespace

std::string latin_key(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString decomposed;
  if (U_SUCCESS(status)) decomposed = nfd->normalize(icu::UnicodeString::fromUTF8(text), status);
  if (U_FAILURE(status)) decomposed = icu::UnicodeString::fromUTF8(text);

  std::string out;
  std::u32string word;
  const auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += ' ';
    out += key_word(word);
    word.clear();
  };
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if (u_charType(c) == U_NON_SPACING_MARK) continue;  // the diacritics of a decomposed letter
    if (u_isalnum(c))
      word += static_cast<char32_t>(u_tolower(c));
    else
      flush();
  }
  flush();
  return out;
}

std::string latin_derivation() {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the scheme files
  for (const auto& [code, source] : translit::generated::kTranslitSchemes)
    for (std::string_view part : {code, source})
      for (unsigned char c : part) hash = (hash ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return "key" + std::to_string(kLatinKeyVersion) + ":" + hex;
}

bool is_latin_query(std::string_view text) {
  bool letter = false;
  for (char32_t c : unicode::to_u32(text)) {
    if (!unicode::is_alpha(c)) continue;
    UErrorCode status = U_ZERO_ERROR;
    if (uscript_getScript(static_cast<UChar32>(c), &status) != USCRIPT_LATIN) return false;
    letter = true;
  }
  return letter;
}

}  // namespace indic
