#pragma once
// The Latin search key: one spelling for the many ways Malayalam and Tamil words are
// written in Latin letters, so a query typed one way finds text transliterated another.
// Both the indexed Latin text and a Latin query go through it.
//
// Word by word (a word is a run of letters and digits; anything else separates words):
//   - case and diacritics ignored ("Kartāvu" = "kartavu");
//   - an "h" after a stop or sibilant dropped (th/t, dh/d, kh/k, gh/g, bh/b, ph/p, jh/j,
//     sh/s, ch/c), "zh" read as "l" ("thamizh" = "tamil");
//   - voiced and voiceless stops equal (d/t, g/k, b/p): Tamil script writes one letter for
//     both and the engine spells it voiceless, where people type "kadavul", "devan";
//   - c read as s (Tamil "yesu" for the engine's "iyechu"), f as p, w as v;
//   - e read as i and o as u, "ei" as "ai" (ee/e/i, oo/o/u, "deivam" = "daivam");
//   - doubled letters collapsed (aa/a, "sthothram" = "stotram");
//   - a word-initial "iy" read as "y" (Tamil "iyesu" = "yesu");
//   - a word-initial "j" read as "y", and right after a word-initial "y" e read as a
//     ("jehova" = "yehova" = "yahova", "jesu" = "yesu");
//   - a word-final "h" after a vowel dropped ("jehovah" = "jehova").
// Words come out in order, one space apart.
#include <string>
#include <string_view>

namespace indic {

std::string latin_key(std::string_view text);

// Names the derivation of keyed Latin text: the key's version and a fingerprint of the
// built-in transliteration schemes. Stored beside text derived with it; when it differs
// from the stored one, the stored text is out of date and is derived again.
std::string latin_derivation();

// Whether a query is typed in Latin letters: it has a letter, and every letter is Latin
// (a query in Malayalam, Tamil or any other script is searched as written).
bool is_latin_query(std::string_view text);

}  // namespace indic
