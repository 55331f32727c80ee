/*
 * Converts, normalises, trims, splits and measures UTF-8 text, and tells its language from the
 * code points it holds. Two paths lead through the code: normalising and case mapping turn the
 * whole text into an ICU UTF-16 string and back, while the other code-point work steps through the
 * bytes with next(). Trimming, splitting and taking a prefix only use the decoded values to find
 * byte offsets, then copy the original bytes, so invalid bytes survive there. The functions keep
 * no state between calls. Lengths and offsets pass through int32_t, so a text has to stay below 2
 * GiB.
 */
#include "util/unicode.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <stdexcept>

namespace unicode {
namespace {

// ICU owns this shared instance, so callers must not delete it. A failure throws, which lets them
// use the reference unchecked.
const icu::Normalizer2& nfc_instance() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || n == nullptr) throw std::runtime_error("Unicode normalisation is unavailable");
  return *n;
}

icu::UnicodeString from_utf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8_of(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Decodes one code point at i (advancing i); invalid bytes give U+FFFD.
char32_t next(std::string_view s, std::size_t& i) {
  UChar32 c;
  int32_t pos = static_cast<int32_t>(i);
  // Moves pos on by at least one byte even when the bytes are invalid, which is what ends the
  // callers' loops. They must check that i is inside the text first.
  U8_NEXT(s.data(), pos, static_cast<int32_t>(s.size()), c);
  i = static_cast<std::size_t>(pos);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

}  // namespace

std::string nfc(std::string_view text) {
  bool ascii = true;
  for (unsigned char ch : text) {
    if (ch >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return std::string(text);  // ASCII is always NFC; skip ICU on the common path
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = nfc_instance().normalize(from_utf8(text), status);
  if (U_FAILURE(status)) throw std::runtime_error("Unicode normalisation failed");
  return utf8_of(out);
}

// Judges the decoded text, in which invalid bytes have already become U+FFFD. A failed check
// counts as false, but a missing normaliser throws.
bool is_nfc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  return nfc_instance().isNormalized(from_utf8(text), status) && U_SUCCESS(status);
}

std::string to_lower(std::string_view text) {
  icu::UnicodeString s = from_utf8(text);
  s.toLower(icu::Locale::getRoot());
  return utf8_of(s);
}

// The result can be longer than the input: "ß" becomes "SS". The root locale keeps the user's
// language settings, such as Turkish i rules, out of it.
std::string to_upper(std::string_view text) {
  icu::UnicodeString s = from_utf8(text);
  s.toUpper(icu::Locale::getRoot());
  return utf8_of(s);
}

bool is_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }
// The Alphabetic property also covers dependent vowel signs of Indian scripts, but not the virama.
bool is_alnum(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  return u_isUAlphabetic(cp) || (U_GET_GC_MASK(cp) & U_GC_N_MASK) != 0;  // letters, or Nd/Nl/No
}
bool is_alpha(char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)); }

std::string trim_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Decodes ahead in j, so that i still points at the first non-space character when the loop
    // stops.
    std::size_t j = i;
    if (!is_space(next(text, j))) break;
    i = j;
  }
  return std::string(text.substr(i));
}

std::string trim_end(std::string_view text) {
  std::size_t end = 0;  // byte just past the last non-space code point
  std::size_t i = 0;
  while (i < text.size()) {
    // Walks forwards over the whole text: for "a b " end goes 1, 3 and stays 3, keeping the inner
    // space. All-space text leaves it 0.
    const char32_t c = next(text, i);
    if (!is_space(c)) end = i;
  }
  return std::string(text.substr(0, end));
}

std::string trim(std::string_view text) { return trim_start(trim_end(text)); }

std::vector<std::string> split_whitespace(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0, start = 0;
  bool in_word = false;
  while (i < text.size()) {
    // The offset before decoding ends a word without its space. In "ab  c" the first space closes
    // bytes 0 to 2, and the second finds no open word, so no empty piece arises.
    const std::size_t at = i;
    const char32_t c = next(text, i);
    if (is_space(c)) {
      if (in_word) out.emplace_back(text.substr(start, at - start));
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      start = at;
    }
  }
  if (in_word) out.emplace_back(text.substr(start));
  return out;
}

std::u32string to_u32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) out.push_back(next(text, i));
  return out;
}

std::string to_utf8(char32_t c) {
  char buf[4];
  int32_t n = 0;
  UBool err = false;
  U8_APPEND(buf, n, 4, static_cast<UChar32>(c), err);
  // Surrogates and values above U+10FFFF have no UTF-8 form and become U+FFFD.
  if (err) return "\xEF\xBF\xBD";
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) out += to_utf8(c);
  return out;
}

std::size_t length(std::string_view text) {
  std::size_t n = 0, i = 0;
  while (i < text.size()) {
    next(text, i);
    ++n;
  }
  return n;
}

std::string prefix(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  // Counts code points, not bytes: one of "éa" gives two bytes when é is precomposed. A combining
  // mark can be cut from its base.
  for (std::size_t k = 0; k < n && i < text.size(); ++k) next(text, i);
  return std::string(text.substr(0, i));
}

std::string sanitize_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t at = i;
    const char32_t c = next(bytes, i);
    if (c == U'\uFFFD' && !(i - at == 3 && bytes.substr(at, 3) == "\xEF\xBF\xBD")) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(at, i - at));
    }
  }
  return out;
}

std::string crlf_to_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skips only a "\r" directly before "\n"; the "\n" is copied on the next turn, and a lone "\r"
    // stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

std::optional<std::string> language_of_script(std::string_view text) {
  std::size_t malayalam = 0, tamil = 0, latin = 0;
  for (const char32_t c : to_u32(text)) {
    if (c >= 0x0D00 && c <= 0x0D7F) {
      ++malayalam;
    } else if (c >= 0x0B80 && c <= 0x0BFF) {
      ++tamil;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7)) {
      ++latin;
    }
  }
  // Without this check, three zero counts would pass the comparisons below as a tie and give "ml".
  if (malayalam == 0 && tamil == 0 && latin == 0) return std::nullopt;
  // Text in an Indian script often carries English words or a Latin transliteration; the
  // script with the most letters decides, Indian scripts winning a tie.
  if (malayalam >= tamil && malayalam >= latin) return "ml";
  if (tamil >= latin) return "ta";
  return "en";
}

}  // namespace unicode
