/*
 * Pins down how a typed song body turns into slides and how slides and editor cards turn into
 * other forms. Tables of literal text go through parse_body and parse_line, and the resulting
 * headers, lines, chord segments and transliteration are compared. The parsed slides then feed the
 * splitting tests, and bodies written by compose_body are parsed back to show that cards survive
 * the trip. The JSON, size limit, normalising and search text are checked on the same kind of
 * input. The tests share only small helpers and no changing state, so their order does not matter.
 */
#include "lyrics/body.h"

#include "core/errors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lyrics {
namespace {

using Opt = std::optional<std::string>;
// Converts to an empty Opt in the table cells and also compares directly with an optional in
// EXPECT_EQ.
constexpr std::nullopt_t kNull = std::nullopt;

// Present values get quotes and a missing one is the bare word null, so an empty label ('') and an
// absent one stay distinct in the compared strings.
std::string str(const Opt& o) { return o ? "'" + *o + "'" : "null"; }

// The header fields of one slide, printed so a failing row shows all three at once.
std::string keys_of(const Slide& s) { return str(s.label) + " " + str(s.key) + " " + str(s.custom_key); }

// Each body must give one slide. Only the first letter of a label is upper-cased, so "bRIDGE"
// becomes "BRIDGE". An "@" part that is not a valid key is still cut from the label: "#Chorus @!"
// leaves "Chorus" with its default key.
TEST(ParseBody, Headers) {
  const struct {
    const char* body;
    // key is the one in effect, custom_key only the one typed after "@". A typed key therefore
    // fills both fields ("#Anthem @Ж" gives ж twice), while a default fills key alone ("#Bridge"
    // gives b and null).
    Opt label, key, custom_key;
  } cases[] = {
      // Spelling of the header
      {"#chorus @C\nLine one\n~ line one", "Chorus", "c", "c"},
      {"  #  chorus   \nLa", "Chorus", "c", kNull},
      {"#ñandu\nLa", "Ñandu", kNull, kNull},
      {"#bRIDGE\nLa", "BRIDGE", "b", kNull},
      {"##Chorus\nLa", "#Chorus", kNull, kNull},
      // Custom keys: exactly one alphanumeric character of any script, lower-cased
      {"#Chorus @xy\nLa", "Chorus", "c", kNull},
      {"#Chorus @\nLa", "Chorus", "c", kNull},
      {"#Chorus @!\nLa", "Chorus", "c", kNull},
      {"#Chorus @ 7 \nLa", "Chorus", "7", "7"},
      {"#Anthem @Ж\nLa", "Anthem", "ж", "ж"},
      {"#Anthem @Σ\nLa", "Anthem", "σ", "σ"},
      {"#Pallavi @ക\nLa", "Pallavi", "ക", "ക"},
      {"#Pallavi @க\nLa", "Pallavi", "க", "க"},
      {"#Anthem @٣\nLa", "Anthem", "٣", "٣"},
      {"#Anthem @കാ\nLa", "Anthem", kNull, kNull},  // two code points
      {"#me@home @h\nLa", "Me@home", "h", "h"},    // the last "@" splits
      {"#Verse 2 @z\nLa", "Verse 2", "z", "z"},    // a custom key wins over the default
      // Default keys come from the first word only
      {"#Verse 2\nLa", "Verse 2", "2", kNull},
      {"#VERSE 3\nLa", "VERSE 3", "3", kNull},
      {"#Verse 12\nLa", "Verse 12", kNull, kNull},
      {"#Verse\nLa", "Verse", kNull, kNull},
      {"#Verse two\nLa", "Verse two", kNull, kNull},
      {"#Chorus 2\nLa", "Chorus 2", "c", kNull},
      {"#Final chorus\nLa", "Final chorus", kNull, kNull},
      {"#Pre-chorus\nLa", "Pre-chorus", "p", kNull},
      {"#PreChorus\nLa", "PreChorus", "p", kNull},
      {"#Bridge\nLa", "Bridge", "b", kNull},
      {"#Tag\nLa", "Tag", "t", kNull},
      {"#Intro\nLa", "Intro", "i", kNull},
      {"#Outro\nLa", "Outro", "o", kNull},
      {"#Ending\nLa", "Ending", "e", kNull},
      {"#Coda\nLa", "Coda", kNull, kNull},
      // Not headers: these lines are lyrics
      {"La\n#Chorus", kNull, kNull, kNull},
      {"#\nLa", kNull, kNull, kNull},
      {"# @c\nLa", kNull, kNull, kNull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const auto slides = parse_body(c.body);
    // Has to be an ASSERT: slides[0] below does not exist when the result is empty.
    ASSERT_EQ(slides.size(), 1u);
    EXPECT_EQ(keys_of(slides[0]), str(c.label) + " " + str(c.key) + " " + str(c.custom_key));
  }
}

// Looks at where the text of such lines ends up: a "#" with no label stays in both raw and text,
// and a header-like line counts as a header only at the top of its block.
TEST(ParseBody, HeaderLinesThatAreLyrics) {
  const auto hash_only = parse_body("#\nLa");
  ASSERT_EQ(hash_only.size(), 1u);
  EXPECT_EQ(hash_only[0].raw, "#\nLa");
  EXPECT_EQ(hash_only[0].text, "#\nLa");

  const auto late = parse_body("#Verse 1\nLa\n#Chorus\nLo");
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].label, "Verse 1");
  // The real header is stripped from raw, while the later "#Chorus" is kept as an ordinary lyric
  // line.
  EXPECT_EQ(late[0].raw, "La\n#Chorus\nLo");
}

// A header with no lyrics under it waits for the next block that has lyrics but no header. In
// "#Bridge, blank, #Chorus, La, blank, Lo" the Chorus block uses its own header and Bridge goes to
// "Lo". A waiting header is used once, and a newer waiting one replaces it.
TEST(ParseBody, PendingHeaders) {
  const struct {
    const char* name;
    const char* body;
    std::vector<std::string> want;  // keys_of each slide
  } cases[] = {
      {"header alone names the next block", "#Bridge\n\nLa la", {"'Bridge' 'b' null"}},
      {"only the next block", "#Bridge\n\nLa\n\nLo", {"'Bridge' 'b' null", "null null null"}},
      {"a later header replaces it", "#Intro\n\n#Tag @x\n\nLa", {"'Tag' 'x' 'x'"}},
      {"stays pending past blocks with their own header", "#Bridge\n\n#Chorus\nLa\n\nLo",
       {"'Chorus' 'c' null", "'Bridge' 'b' null"}},
      {"header with only transliteration is pending", "#Tag\n~ la la\n\nLa", {"'Tag' 't' null"}},
      {"transliteration-only block keeps it pending", "#Tag\n\n~ la\n\nLa", {"'Tag' 't' null"}},
      {"dropped at the end", "La\n\n#Outro", {"null null null"}},
      {"Verse 3 then an unlabelled block", "#Verse 3\nA\n\nB", {"'Verse 3' '3' null", "null null null"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    for (const Slide& s : parse_body(c.body)) got.push_back(keys_of(s));
    // Comparing the whole list also checks the number of slides, so a header that wrongly made a
    // slide of its own would show up here.
    EXPECT_EQ(got, c.want);
  }
  // The pending header's own transliteration lines go nowhere.
  const auto s = parse_body("#Tag\n~ dropped\n\nLa\n~ kept");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].translit, "kept");
}

// raw keeps the chords, text leaves them out, and "~" lines go to translit alone. White-space-only
// lines end a block, and a block without lyrics produces no slide.
TEST(ParseBody, BlocksLinesAndTransliteration) {
  const struct {
    const char* name;
    const char* body;
    std::vector<std::string> raws;
    std::vector<std::string> texts;
    // One entry for each slide. Only the first "~" and the space around the rest are removed, and
    // a bare "~" adds nothing, so "~  one", "~" and "~~ two" give "one\n~ two".
    std::vector<Opt> translits;
  } cases[] = {
      {"empty body", "", {}, {}, {}},
      {"only blank lines", "\n  \n\t\n", {}, {}, {}},
      {"white-space lines separate blocks", "A\n   \nB\n\t\r\nC", {"A", "B", "C"}, {"A", "B", "C"}, {kNull, kNull, kNull}},
      {"several blank lines are one separator", "A\n\n\n\nB", {"A", "B"}, {"A", "B"}, {kNull, kNull}},
      {"leading spaces kept, trailing dropped", "  In  \n\tout \u00a0", {"  In\n\tout"}, {"  In\n\tout"}, {kNull}},
      {"tilde lines", "One\n  ~  one  \n~\n~~ two\nTwo", {"One\nTwo"}, {"One\nTwo"}, {"one\n~ two"}},
      {"tilde block without lyrics makes no slide", "~ a\n~ b\n\nLa", {"La"}, {"La"}, {kNull}},
      {"chord-only line stays in lines, not in text", "[G] [C]\nAmazing [D]grace", {"[G] [C]\nAmazing [D]grace"},
       {"Amazing grace"}, {kNull}},
      {"non-chord brackets stay text", "[Refrain] [G]", {"[Refrain] [G]"}, {"[Refrain] "}, {kNull}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> raws, texts;
    std::vector<Opt> translits;
    for (const Slide& s : parse_body(c.body)) {
      raws.push_back(s.raw);
      texts.push_back(s.text);
      translits.push_back(s.translit);
    }
    // The three lists are compared whole, so a missing or extra slide fails even when the others
    // match.
    EXPECT_EQ(raws, c.raws);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(translits, c.translits);
  }
  // The chord-only first line is gone from text but must remain in lines, because splitting counts
  // lines and raw has to pair with them.
  const auto chords_only = parse_body("[G] [C]\nAmazing [D]grace");
  ASSERT_EQ(chords_only.size(), 1u);
  EXPECT_EQ(chords_only[0].lines.size(), 2u);
}

TEST(ParseBody, CrlfParsesLikeLf) {
  const std::string lf = "#Chorus @c\n[G]Amazing [D]grace\n~ amazing grace\n\n#Verse 2\nHow sweet\n";
  std::string crlf;
  // Both arms build a std::string because a conditional needs a common type; a plain char would
  // not match the two-character "\r\n".
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(parse_body(crlf), parse_body(lf));
  // Two empty results would also be equal, so the count proves that something was parsed and that
  // "\r\n\r\n" still separates blocks.
  EXPECT_EQ(parse_body(crlf).size(), 2u);
}

// A bracket pair becomes a chord only when its content is a chord token, and other brackets stay
// as text. In "[[[[G]]]]" the innermost pair is the chord, so three "[" go to the segment before
// it and three "]" to its own text. A segment without a chord appears only at the start, holding
// the text before the first chord.
TEST(ParseLine, Segments) {
  using Segs = std::vector<Segment>;
  const struct {
    const char* line;
    Segs want;
  } cases[] = {
      {"[G]Amazing [D]grace", {{"G", "Amazing "}, {"D", "grace"}}},
      {"Amazing [D]grace", {{kNull, "Amazing "}, {"D", "grace"}}},
      {"[Refrain] [G]", {{kNull, "[Refrain] "}, {"G", ""}}},
      {"[G][C]", {{"G", ""}, {"C", ""}}},
      {"[D/F#]grace [N.C.]stop", {{"D/F#", "grace "}, {"N.C.", "stop"}}},
      {"Plain words", {{kNull, "Plain words"}}},
      {"", {}},
      {"[]x", {{kNull, "[]x"}}},
      {"[[G]x", {{kNull, "["}, {"G", "x"}}},
      {"[G", {{kNull, "[G"}}},
      {"a]b[C]", {{kNull, "a]b"}, {"C", ""}}},
      {"He[C/9]llo [x2]", {{kNull, "He[C/9]llo [x2]"}}},
      {"[Hallelujah] [Am7]ഹാ[E♭]ലേ", {{kNull, "[Hallelujah] "}, {"Am7", "ഹാ"}, {"E♭", "ലേ"}}},
      {"[Intro [G]x]", {{kNull, "[Intro "}, {"G", "x]"}}},
      {"[a[b[G]x", {{kNull, "[a[b"}, {"G", "x"}}},
      {"[x][G]", {{kNull, "[x]"}, {"G", ""}}},
      {"[[[[G]]]]", {{kNull, "[[["}, {"G", "]]]"}}},
      {"[Cmmmmmmmmmmmmm]a", {{"Cmmmmmmmmmmmmm", "a"}}},         // 14 characters: still a chord
      {"[Cmmmmmmmmmmmmmm]a", {{kNull, "[Cmmmmmmmmmmmmmm]a"}}},  // 15: text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Line l = parse_line(c.line);
    EXPECT_EQ(l.segments, c.want);
    // The expected text is derived from the expected segments: joined in order they must give the
    // line without its chords, so "Amazing " and "grace" make "Amazing grace".
    std::string joined;
    for (const auto& s : c.want) joined += s.text;
    EXPECT_EQ(l.text, joined);
  }
}

TEST(SlideJson, FieldsAndOrder) {
  const auto slides = parse_body("#Chorus @c\n[G]Amazing grace\n~ amazing");
  // ordered_json keeps members in the order they were added, so comparing the dumped string fixes
  // the field order as well as the names and values.
  ordered_json j = slides;
  EXPECT_EQ(j.dump(),
            R"([{"label":"Chorus","key":"c","custom_key":"c","raw":"[G]Amazing grace","text":"Amazing grace",)"
            R"("lines":[{"text":"Amazing grace","segments":[{"chord":"G","text":"Amazing grace"}]}],)"
            R"("translit":"amazing"}])");
  ordered_json none = parse_body("La");
  EXPECT_TRUE(none[0]["label"].is_null());
  EXPECT_TRUE(none[0]["translit"].is_null());
}

TEST(PreviewSlides, BodiesOverOneMegabyteAreRefused) {
  // The limit is inclusive: a body of exactly kMaxBodyBytes still parses, and having no line break
  // it makes a single slide.
  EXPECT_EQ(preview_slides(std::string(kMaxBodyBytes, 'a')).size(), 1u);
  // One byte over the limit is refused, and so is a body twice the limit made of nothing but
  // opening brackets.
  for (const std::string& body : {std::string(kMaxBodyBytes + 1, 'a'), std::string(2 * kMaxBodyBytes, '[')}) {
    try {
      preview_slides(body);
      // Reached only when nothing was thrown. An exception of another type is not caught below and
      // fails the test by itself.
      ADD_FAILURE() << "accepted " << body.size() << " bytes";
    } catch (const core::CommandError& e) {
      EXPECT_STREQ(e.what(), "Lyrics are too long (at most 1 MB).");
    }
  }
}

// The input writes é as "e" followed by U+0301, the expected strings as the single U+00E9. The two
// look alike but differ in bytes, and the escapes keep them apart in the source. Label and text
// are both composed.
TEST(PreviewSlides, NormalisesToComposedForm) {
  const auto slides = preview_slides("#Cafe\u0301\nCafe\u0301 au lait");
  ASSERT_EQ(slides.size(), 1u);
  EXPECT_EQ(slides[0].label, "Caf\u00e9");
  EXPECT_EQ(slides[0].text, "Caf\u00e9 au lait");
}

// ---- splitting ---------------------------------------------------------------------------

Slide numbered_slide(std::size_t n, Opt label, Opt key, bool with_translit) {
  // A key is written only along with a label, so passing a key alone gives a slide with neither.
  // "Chorus" and "x" give "#Chorus @x".
  std::string body = label ? "#" + *label + (key ? " @" + *key : "") + "\n" : "";
  for (std::size_t i = 1; i <= n; ++i) body += "[C]L" + std::to_string(i) + "\n";
  if (with_translit)
    for (std::size_t i = 1; i <= n; ++i) body += "~ t" + std::to_string(i) + "\n";
  auto s = parse_body(body);
  // ASSERT_EQ cannot be used in a function that returns a value, so at(0) is what stops the
  // caller, by throwing, when there is no slide.
  EXPECT_EQ(s.size(), 1u);
  return s.at(0);
}

// The rows follow one rule: the number of parts is lines / max rounded up, and each part but the
// last takes lines / parts rounded up. 13 lines at 6 need 3 parts, so they split 5, 5, 3 and not
// 6, 6, 1.
TEST(SplitSlides, PartSizes) {
  const struct {
    std::size_t lines, max;
    std::vector<std::size_t> want;
  } cases[] = {
      {5, 4, {3, 2}}, {10, 4, {4, 4, 2}}, {7, 3, {3, 3, 1}}, {4, 4, {4}}, {3, 4, {3}},
      {8, 4, {4, 4}}, {9, 4, {3, 3, 3}}, {6, 1, {1, 1, 1, 1, 1, 1}}, {13, 6, {5, 5, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines at " + std::to_string(c.max));
    std::vector<std::size_t> got;
    for (const Slide& s : split_slides({numbered_slide(c.lines, "Verse 1", kNull, false)}, c.max))
      got.push_back(s.lines.size());
    EXPECT_EQ(got, c.want);
  }
  // Across every small size: ceil(Y / M) parts, none empty, none longer than M.
  for (std::size_t y = 1; y <= 40; ++y) {
    const Slide s = numbered_slide(y, kNull, kNull, false);
    for (std::size_t m = 1; m <= 12; ++m) {
      SCOPED_TRACE(std::to_string(y) + " lines at " + std::to_string(m));
      const auto parts = split_slides({s}, m);
      // Adding m - 1 before dividing rounds up in whole numbers: 9 lines at 4 give 12 / 4 = 3
      // parts.
      ASSERT_EQ(parts.size(), y <= m ? 1 : (y + m - 1) / m);
      std::size_t total = 0;
      for (const Slide& p : parts) {
        EXPECT_GT(p.lines.size(), 0u);
        EXPECT_LE(p.lines.size(), m);
        total += p.lines.size();
      }
      // The sum shows that no line is lost or repeated between the parts.
      EXPECT_EQ(total, y);
    }
  }
}

// Seven lines at 3 split 3, 3, 1. The first part keeps the label and key; later ones get a number
// after the label and no key, so a key belongs to one part only. The seven transliteration rows
// pair with the lines and are cut at the same places.
TEST(SplitSlides, PartFields) {
  const auto parts = split_slides({numbered_slide(7, "Verse 1", kNull, true)}, 3);
  ASSERT_EQ(parts.size(), 3u);
  const struct {
    Opt label, key;
    const char* raw;
    const char* text;
    Opt translit;
  } want[] = {
      {"Verse 1", "1", "[C]L1\n[C]L2\n[C]L3", "L1\nL2\nL3", "t1\nt2\nt3"},
      {"Verse 1 (2)", kNull, "[C]L4\n[C]L5\n[C]L6", "L4\nL5\nL6", "t4\nt5\nt6"},
      {"Verse 1 (3)", kNull, "[C]L7", "L7", "t7"},
  };
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(parts[k].label, want[k].label);
    EXPECT_EQ(parts[k].key, want[k].key);
    // Null even for the first part, because its key "1" is the default from "Verse 1" and was not
    // typed.
    EXPECT_EQ(parts[k].custom_key, kNull);
    EXPECT_EQ(parts[k].raw, want[k].raw);
    EXPECT_EQ(parts[k].text, want[k].text);
    EXPECT_EQ(parts[k].translit, want[k].translit);
  }
  // The parts keep the parsed segments, so chords are still there after a split and not just in
  // raw.
  EXPECT_EQ(parts[1].lines[0].segments[0].chord, "C");

  // A typed key stays with the first part in both fields.
  const auto custom = split_slides({numbered_slide(5, "Chorus", "x", false)}, 4);
  ASSERT_EQ(custom.size(), 2u);
  EXPECT_EQ(keys_of(custom[0]), "'Chorus' 'x' 'x'");
  EXPECT_EQ(keys_of(custom[1]), "'Chorus (2)' null null");

  // With no label there is nothing to number, so the second part stays without one.
  const auto unlabelled = split_slides({numbered_slide(5, kNull, kNull, false)}, 4);
  EXPECT_EQ(keys_of(unlabelled[1]), "null null null");
}

// The lines split 3 and 2 throughout. raw and translit can be cut at the same place only if they
// have one row for each line; these cases break that in turn, two "~" rows and then a single raw
// row against five lines.
TEST(SplitSlides, MismatchedRawAndTransliteration) {
  // A transliteration that does not pair line by line goes whole with the first part.
  auto s = parse_body("L1\nL2\nL3\nL4\nL5\n~ only one\n~ and two")[0];
  auto parts = split_slides({s}, 3);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].translit, "only one\nand two");
  EXPECT_EQ(parts[1].translit, kNull);

  // A slide whose raw text does not pair with its lines falls back to the line texts.
  s.raw = "[G]L1 L2";
  parts = split_slides({s}, 3);
  EXPECT_EQ(parts[0].raw, "L1\nL2\nL3");
  EXPECT_EQ(parts[1].raw, "L4\nL5");

  // Blank-text lines (chords only) count as lines and are left out of the text.
  parts = split_slides(parse_body("[G]\nA\n[C]\nB\nC"), 3);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].text, "A");
  EXPECT_EQ(parts[0].raw, "[G]\nA\n[C]");
}

// A maximum of 0 turns splitting off, and a slide no longer than the maximum comes back unchanged.
TEST(SplitSlides, ZeroOrShortKeepsSlides) {
  const auto slides = parse_body("#Verse 1\nA\nB\nC\nD\nE\n\n#Chorus\nX");
  EXPECT_EQ(split_slides(slides, 0), slides);
  EXPECT_EQ(split_slides(slides, 5), slides);
  // The five-line verse becomes two parts at 4 and the one-line chorus stays whole, which makes
  // three.
  EXPECT_EQ(split_slides(slides, 4).size(), 3u);
}

// ---- composing ---------------------------------------------------------------------------

TEST(ComposeBody, Cases) {
  // Only a bare "Verse", in any case, is numbered, and a card without lyrics is skipped before it
  // can use up a number. Blank lines inside a card are dropped because in a body they would start
  // another slide, and a line break in a label becomes a space because the rest would otherwise
  // turn into lyrics.
  const struct {
    const char* name;
    // The fields stand in the order label, key, lyrics, transliteration.
    std::vector<StanzaInput> stanzas;
    const char* want;
  } cases[] = {
      {"verse numbering",
       {{"Verse", kNull, "A", kNull}, {"Chorus", kNull, "B", kNull}, {"verse", kNull, "C", kNull}},
       "#Verse 1\nA\n\n#Chorus\nB\n\n#Verse 2\nC"},
      {"an empty card takes no verse number",
       {{"Verse", kNull, " \n\t", kNull}, {"VERSE", kNull, "A", kNull}},
       "#Verse 1\nA"},
      {"a numbered verse label is kept as typed", {{"Verse 3", kNull, "A", kNull}}, "#Verse 3\nA"},
      {"key after the label", {{" Chorus ", " c ", "A", kNull}}, "#Chorus @c\nA"},
      {"key without label is not written", {{kNull, "c", "A", kNull}, {"  ", "d", "B", kNull}}, "A\n\nB"},
      {"blank and trailing space dropped from lyrics", {{kNull, kNull, "  A  \n\n \nB\t", kNull}}, "  A\nB"},
      {"transliteration lines", {{kNull, kNull, "A", " ~~ one \n\n two\n~\n"}}, "A\n~ one\n~ two"},
      {"line breaks in a label stay on the header", {{"Tag\nline", "x\n", "A", kNull}}, "#Tag line @x\nA"},
      {"no stanzas", {}, ""},
      {"all stanzas blank", {{"Verse", "1", "", "~ x"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compose_body(c.stanzas), c.want);
  }
}

// Each card must come back as one slide, in the same place. The two "Verse" cards have no key, yet
// return as "Verse 1" and "Verse 2" with the digits as default keys.
TEST(ComposeBody, RoundTrip) {
  const std::vector<StanzaInput> cards = {
      {"Verse", kNull, "[G]Amazing [D/F#]grace\nHow sweet", kNull},
      {"Chorus", "x", "My chains\n\nare gone", "en chains\nare gone"},
      {kNull, kNull, "Plain", kNull},
      {"Pallavi", "ப", "இயேசு", "Yesu"},
      {"Verse", kNull, "Last", kNull},
  };
  const auto slides = parse_body(compose_body(cards));
  ASSERT_EQ(slides.size(), cards.size());
  const std::vector<std::string> want_keys = {"'Verse 1' '1' null", "'Chorus' 'x' 'x'", "null null null",
                                              "'Pallavi' 'ப' 'ப'", "'Verse 2' '2' null"};
  for (std::size_t i = 0; i < cards.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(keys_of(slides[i]), want_keys[i]);
    std::string lyrics = cards[i].lyrics;
    // Removing one of the two breaks gives "My chains\nare gone", as compose_body leaves it. Only
    // the first gap is handled, so a card added above may have just one.
    if (const auto p = lyrics.find("\n\n"); p != std::string::npos) lyrics.erase(p, 1);  // blank lines go
    EXPECT_EQ(slides[i].raw, lyrics);
    EXPECT_EQ(slides[i].translit, cards[i].translit);
  }
}

TEST(StanzaInputJson, ReadsOptionalFields) {
  const auto s = json::parse(R"({"lyrics":"A","label":null})").get<StanzaInput>();
  // The outer parentheses stop the preprocessor from reading the commas inside the braces as more
  // macro arguments.
  EXPECT_EQ(s, (StanzaInput{kNull, kNull, "A", kNull}));
  EXPECT_EQ(json::parse(R"({"label":"x"})").get<StanzaInput>(), (StanzaInput{"x", kNull, "", kNull}));
  EXPECT_THROW(json::parse(R"({"lyrics":7})").get<StanzaInput>(), json::exception);
  // A card is an object; anything else is not read as an empty card.
  for (const char* text : {"7", "\"Verse\"", "null", "[]"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(json::parse(text).get<StanzaInput>(), json::type_error);
  }
}

// ---- search text -------------------------------------------------------------------------

TEST(SearchText, TextsAndTransliterationsOnly) {
  // Labels, keys and chords are left out. Each slide gives its text and then its transliteration,
  // with a blank line between slides; a chord-only line leaves no empty row behind.
  const struct {
    const char* body;
    const char* want;
  } cases[] = {
      {"#Chorus @c\n[G]Amazing [D]grace\n~ ah maze\n\n#Verse 2\nHow sweet", "Amazing grace\nah maze\n\nHow sweet"},
      {"#Tag\n\n[G] [C]\nLa", "La"},
      {"", ""},
      {"യേശു നല്ലവൻ\n~ yeshu nallavan", "യേശു നല്ലവൻ\nyeshu nallavan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(search_text(c.body), c.want);
  }
}

}  // namespace
}  // namespace lyrics
