// Each reader against small hand-written files: what it must map, and what it must refuse.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "core/errors.h"
#include "lyrics/body.h"
#include "song_import/song_file.h"

namespace song_import {
namespace {

using Opt = std::optional<std::string>;
constexpr std::nullopt_t kNull = std::nullopt;

// One row of a reader's table. A row that must be read stops after want; a row that must be
// refused passes {} for want and gives the error text.
struct Case {
  const char* name;
  std::string file;
  SongFile want;          // compared whole when error is empty
  std::string error = {};  // the reader must refuse with a text containing this
};

// Runs every row through one reader. A row with an error text passes only if the reader throws a
// core::CommandError containing it; other rows are compared field by field, so a failure names the
// field. Failures are recorded without ending the loop, so one bad row does not hide the next.
// Warnings are not looked at here; the chord tests check those.
void run_cases(const std::vector<Case>& cases, const std::function<SongFile(std::string_view)>& read) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty error text means that the row must be read, so a refusal row always needs some text
    // to look for.
    if (!c.error.empty()) {
      try {
        read(c.file);
        ADD_FAILURE() << "read without an error";
      } catch (const core::CommandError& e) {
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      }
      continue;
    }
    SongFile got;
    try {
      // A refusal is caught here so that it is reported under the row's name and the remaining
      // rows still run.
      got = read(c.file);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "refused: " << e.what();
      continue;
    }
    EXPECT_EQ(got.title, c.want.title);
    EXPECT_EQ(got.body, c.want.body);
    EXPECT_EQ(got.author, c.want.author);
    EXPECT_EQ(got.key, c.want.key);
    EXPECT_EQ(got.lang, c.want.lang);
    EXPECT_EQ(got.ccli, c.want.ccli);
    EXPECT_EQ(got.copyright, c.want.copyright);
    // Whatever a reader makes must read back as slides in the body format.
    EXPECT_FALSE(lyrics::parse_body(got.body).empty());
  }
}

// The head leaves the song element open, so each document built on it must close it with </song>.
// One case below inserts a namespace declaration in front of version="0.9"; that search cannot hit
// the XML declaration, whose version is "1.0".
const char* kOlHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<song xmlns="http://openlyrics.info/namespace/2009/song" version="0.9" createdIn="x" modifiedIn="x">)";

TEST(OpenLyrics, MapsTitlesAuthorsKeyOrderVersesAndChords) {
  // In the transliteration row, v1 appears twice in the verse order, and its "~ " lines must
  // follow it both times. There an empty cw:header gives a stanza with no label line, while
  // "Refrain @r" replaces the label that the name o1 would give. An unknown verse name such as
  // "coda" is kept as the label itself.
  run_cases(
      {
          {"verse order, names to labels, <br/>, both chord forms, first title",
           std::string(kOlHead) + R"(
  <properties>
    <titles><title>Amazing Grace</title><title>New Britain</title></titles>
    <authors><author type="words">John Newton</author><author type="music">Trad.</author></authors>
    <key>G</key>
    <copyright>Public   domain
    </copyright>
    <ccliNo> 22025 </ccliNo>
    <verseOrder>v1 c v2 c</verseOrder>
  </properties>
  <lyrics>
    <verse name="c">
      <lines><chord name="C"/>Praise the <chord root="G" structure="3-5-m7"/>Lord</lines>
    </verse>
    <verse name="v1">
      <lines>
        <chord name="G"/>Amazing grace, how <chord name="D/F#"/>sweet<br/>
        that saved a <chord root="E" structure="m3-5" bass="B">wretch</chord> like me
        <comment>slowly</comment>
      </lines>
    </verse>
    <verse name="v2"><lines>'Twas grace that taught</lines></verse>
  </lyrics>
</song>)",
           {"Amazing Grace",
            "#Verse 1\n[G]Amazing grace, how [D/F#]sweet\nthat saved a [Em/B]wretch like me\n\n"
            "#Chorus\n[C]Praise the [G7]Lord\n\n#Verse 2\n'Twas grace that taught\n\n#Chorus\n[C]Praise the [G7]Lord",
            "John Newton, Trad.", "G", kNull, "22025", "Public domain"}},
          {"no verse order keeps document order; bridge, pre-chorus, ending; several <lines>; <line>",
           std::string(kOlHead) + R"(
  <properties><titles><title>Order</title></titles></properties>
  <lyrics>
    <verse name="p"><lines>Up</lines></verse>
    <verse name="b"><lines>Over</lines><lines><line>and</line><line>out</line></lines></verse>
    <verse name="e"><lines>End</lines></verse>
    <verse name="coda"><lines>Coda line</lines></verse>
  </lyrics>
</song>)",
           {"Order", "#Pre-Chorus\nUp\n\n#Bridge\nOver\nand\nout\n\n#Ending\nEnd\n\n#coda\nCoda line", kNull, kNull, kNull}},
          {"Malayalam verses with lang, an English translation dropped",
           std::string(kOlHead) + R"(
  <properties><titles><title lang="ml">യേശു എൻ രക്ഷകൻ</title><title lang="en">Jesus my saviour</title></titles></properties>
  <lyrics>
    <verse name="v1" lang="ml"><lines>യേശു എൻ രക്ഷകൻ<br/>എന്നും എൻ <chord name="Am"/>സ്നേഹിതൻ</lines></verse>
    <verse name="v1" lang="en"><lines>Jesus my saviour</lines></verse>
  </lyrics>
</song>)",
           {"യേശു എൻ രക്ഷകൻ", "#Verse 1\nയേശു എൻ രക്ഷകൻ\nഎന്നും എൻ [Am]സ്നേഹിതൻ", kNull, kNull, "ml"}},
          {"language from the title when the verses do not say; region dropped",
           std::string(kOlHead) + R"(
  <properties><titles><title lang="ta-IN">இயேசு என் மேய்ப்பர்</title></titles></properties>
  <lyrics><verse name="c1"><lines>இயேசு என் மேய்ப்பர்</lines></verse></lyrics>
</song>)",
           {"இயேசு என் மேய்ப்பர்", "#Chorus 1\nஇயேசு என் மேய்ப்பர்", kNull, kNull, "ta"}},
          {"transliterated verses become the named stanza's ~ lines; our own header attribute keeps a hotkey "
           "and a stanza without a label",
           std::string(kOlHead).replace(std::string(kOlHead).find("version=\"0.9\""), 0,
                                        "xmlns:cw=\"https://candlewick.app/namespace/openlyrics\" ") +
               R"(
  <properties><titles><title lang="ml">ഗാനം</title></titles><verseOrder>v1 o1 v1</verseOrder></properties>
  <lyrics>
    <verse name="v1" lang="ml" cw:header=""><lines>യേശു എൻ<br/>രക്ഷകൻ</lines></verse>
    <verse name="v1" lang="ml" translit="en"><lines>yeshu en<br/>rakshakan</lines></verse>
    <verse name="o1" lang="ml" cw:header="Refrain @r"><lines>സ്തോത്രം</lines></verse>
  </lyrics>
</song>)",
           {"ഗാനം",
            "യേശു എൻ\nരക്ഷകൻ\n~ yeshu en\n~ rakshakan\n\n#Refrain @r\nസ്തോത്രം\n\nയേശു എൻ\nരക്ഷകൻ\n~ yeshu en\n~ rakshakan",
            kNull, kNull, "ml"}},
          {"a chord name that is no chord is dropped rather than shown as lyrics",
           std::string(kOlHead) + R"(
  <properties><titles><title>T</title></titles></properties>
  <lyrics><verse name="v1"><lines><chord name="xyz"/>Word</lines></verse></lyrics>
</song>)",
           {"T", "#Verse 1\nWord", kNull, kNull, kNull}},
          {"broken XML", std::string(kOlHead) + "<properties><titles><title>T</title></properties>", {},
           "not well-formed XML"},
          {"no title", std::string(kOlHead) + R"(<properties/><lyrics><verse name="v1"><lines>a</lines></verse></lyrics></song>)",
           {}, "no title"},
          {"no lyrics", std::string(kOlHead) + R"(<properties><titles><title>T</title></titles></properties><lyrics/></song>)",
           {}, "no lyrics"},
      },
      read_openlyrics);
}

// An OpenLyrics file with one line per chord, each "<chord …/>w".
std::string ol_chord_lines(const std::vector<std::string>& chords) {
  std::string lines;
  // The break goes before every chord except the first, so the number of lines equals the number
  // of chords. The "w" gives each chord a text to stand on.
  for (const std::string& c : chords) lines += (lines.empty() ? "" : "<br/>") + c + "w";
  return std::string(kOlHead) + "<properties><titles><title>T</title></titles></properties><lyrics><verse name=\"v1\"><lines>" +
         lines + "</lines></verse></lyrics></song>";
}

// All chords go through the reader in one file, one per line, so line i of the result belongs to
// mark i. The 28 named entries come first, at indexes 0 to 27, and the formulas follow from index
// 28.
TEST(OpenLyrics, WritesEveryChordStructureTheFormatNames) {
  // The short names, each as the chord grammar spells it (the root form's structure
  // attribute), then the interval formulas, which must all come out as chords too.
  const std::vector<std::pair<std::string, std::string>> named = {
      {"power", "C5"},         {"min", "Cm"},         {"aug", "Caug"},        {"dim", "Cdim"},
      {"dom7", "C7"},          {"maj7", "Cmaj7"},     {"min7", "Cm7"},        {"dim7", "Cdim7"},
      {"halfdim7", "Cm7b5"},   {"minmaj7", "Cm(maj7)"}, {"augmaj7", "Cmaj7#5"}, {"aug7", "Caug7"},
      {"maj6", "C6"},          {"maj6b", "C(b6)"},    {"min6", "Cm6"},        {"min6b", "Cm(b6)"},
      {"dom9", "C9"},          {"dom9b", "C7b9"},     {"maj9", "Cmaj9"},      {"min9", "Cm9"},
      {"minmaj9", "Cm(maj9)"}, {"aug9", "Caug9"},     {"halfdim9", "Cm9b5"},  {"sus4", "Csus4"},
      {"sus2", "Csus2"},       {"add9", "Cadd9"},     {"3-5-6-9", "C6add9"},  {"m3-5-7-9-a11-13", "CmM13#11"},
  };
  // No spelling is listed for these. The test asks only that each one comes out as a chord and
  // that no two come out the same.
  const std::vector<std::string> formulas = {
      "5", "3-5", "m3-5", "3-a5", "m3-d5", "3-5-m7", "3-5-7", "m3-5-m7", "m3-d5-d7", "m3-d5-m7", "m3-5-7",
      "3-a5-7", "3-d5-m7", "3-a5-m7", "m3-d5-7", "3-d5-7", "3-5-6", "3-5-m6", "m3-5-6", "m3-5-m6", "3-5-m7-9",
      "3-5-m7-m9", "3-5-7-9", "m3-5-m7-9", "m3-5-7-9", "3-a5-7-9", "3-a5-m7-9", "m3-d5-m7-9", "m3-d5-m7-m9",
      "m3-d5-d7-9", "m3-d5-d7-m9", "3-5-m7-m10", "3-5-m7-9-11", "3-5-7-9-11", "m3-5-m7-9-11", "m3-5-7-9-11",
      "3-5-m7-9-a11", "3-5-7-9-a11", "m3-5-m7-9-a11", "m3-5-7-9-a11", "3-a5-7-9-11", "3-a5-m7-9-11",
      "m3-d5-m7-m9-11", "m3-d5-d7-m9-d11", "3-5-m7-9-11-13", "3-5-7-9-11-13", "m3-5-m7-9-11-13",
      "m3-5-7-9-11-13", "3-5-m7-9-a11-13", "3-5-7-9-a11-13", "m3-5-m7-9-a11-13", "m3-5-7-9-a11-13",
      "3-a5-7-9-11-13", "3-a5-m7-9-11-13", "m3-d5-m7-m9-11-13", "4-5", "2-5", "3-5-m7-13", "3-5-6-9", "3-5-9",
      "m3-5-9", "3-a5-9", "4-5-6", "2-5-6", "4-5-m6", "2-5-m6", "4-5-m7", "2-5-m7", "4-5-7", "2-5-7", "4-a5-7",
      "2-a5-7", "4-d5-m7", "2-d5-m7", "4-d5-d7", "2-d5-d7", "4-d5-7", "2-d5-7", "4-5-m7-13", "2-5-m7-13",
      "4-5-m7-9", "4-5-m7-m9", "4-5-7-9", "4-a5-7-9", "4-a5-m7-9",
  };
  // The order of filling must stay named first, then formulas, because the checking loop tells the
  // two groups apart by index alone.
  std::vector<std::string> marks;
  for (const auto& [structure, chord] : named) marks.push_back("<chord root=\"C\" structure=\"" + structure + "\"/>");
  // A sharp root and a bass note: the longest spellings still fit.
  for (const std::string& f : formulas) marks.push_back("<chord root=\"F#\" structure=\"" + f + "\" bass=\"A\"/>");
  const SongFile got = read_openlyrics(ol_chord_lines(marks));
  // A chord that could not be written would be left out with a warning, so an empty list here
  // names any culprit directly, before the line-by-line checks.
  EXPECT_EQ(got.warnings, std::vector<std::string>{});
  const std::vector<lyrics::Slide> slides = lyrics::parse_body(got.body);
  // The single verse has no blank line inside it, so it must parse to one slide; the ASSERT guards
  // the slides[0] below.
  ASSERT_EQ(slides.size(), 1u);
  // The "#Verse 1" label is not counted among the lines. Equal sizes also keep formulas[i -
  // named.size()] within range in the loop.
  ASSERT_EQ(slides[0].lines.size(), named.size() + formulas.size());
  // Holds the formula spellings seen so far. All formulas share the root F# and the bass A, so two
  // equal spellings can only mean that two different structures were written alike.
  std::set<std::string> spellings;
  for (std::size_t i = 0; i < slides[0].lines.size(); ++i) {
    const lyrics::Line& line = slides[0].lines[i];
    SCOPED_TRACE(i < named.size() ? named[i].first : formulas[i - named.size()]);
    // The chord stands right before the "w", so chord and text make one segment; a second segment
    // would mean that the chord was split or read as lyrics.
    ASSERT_EQ(line.segments.size(), 1u);
    // Must come before the chord is dereferenced below, and must be an ASSERT so that an empty one
    // ends the test.
    ASSERT_TRUE(line.segments[0].chord.has_value());
    EXPECT_EQ(line.segments[0].text, "w");
    if (i < named.size()) {
      EXPECT_EQ(*line.segments[0].chord, named[i].second);
    } else {
      // insert() returns false in .second when the spelling is already in the set, which is how a
      // repeat shows up.
      EXPECT_TRUE(spellings.insert(*line.segments[0].chord).second) << "two formulas read alike";
    }
  }
}

// The warning quotes the chord as the file gave it: root and structure, the bass after "over" when
// there is one, or the bare name for the name form. The bass row is about length: the structure
// "4-a5-7" is accepted above on F# over A, and here the bass "G#" adds one character too many.
TEST(OpenLyrics, ChordsThatCannotBeWrittenAreToldOnceAndLeftOut) {
  const struct {
    const char* name;
    std::string mark;
    std::string warning;
  } cases[] = {
      {"a structure the format does not name", R"(<chord root="C" structure="3-5-x7"/>)",
       R"(The OpenLyrics file's chord with root "C" and structure "3-5-x7" was left out: it is not a chord this program can write.)"},
      {"a root that is no note", R"(<chord root="H" structure="dom7"/>)",
       R"(The OpenLyrics file's chord with root "H" and structure "dom7" was left out: it is not a chord this program can write.)"},
      {"too long with its bass", R"(<chord root="C#" structure="4-a5-7" bass="G#"/>)",
       R"(The OpenLyrics file's chord with root "C#" and structure "4-a5-7" over "G#" was left out: it is not a chord this program can write.)"},
      {"a name that is no chord", R"(<chord name="xyz"/>)",
       R"(The OpenLyrics file's chord "xyz" was left out: it is not a chord this program can write.)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Used twice, beside a chord that is fine: told once, the rest of the line kept.
    const SongFile got = read_openlyrics(ol_chord_lines({c.mark, R"(<chord root="G" structure="dom7"/>)", c.mark}));
    // The first and third lines lose only their chord mark; the word and the line break stay, so
    // the line count does not change.
    EXPECT_EQ(got.body, "#Verse 1\nw\n[G7]w\nw");
    // The same chord is left out twice, yet the list holds one entry.
    EXPECT_EQ(got.warnings, std::vector<std::string>{c.warning});
  }
}

// In the first row {artist} wins over {composer}; the second row shows the composer used when no
// artist is given. An unlabelled verse is numbered, a label such as "Verse 5" or "Tag" is taken as
// given, {chorus} writes the last chorus out again, and the tab section leaves nothing behind.
TEST(ChordPro, MapsDirectivesSectionsAndKeepsInlineChords) {
  // The CRLF row must come out with plain line feeds, and its blank line starts a new stanza
  // without a label. In the row that is not UTF-8, the byte E9 is followed by "}", so it cannot be
  // part of a valid sequence. A song with only "~ " lines has nothing to sing and counts as having
  // no lyrics.
  run_cases(
      {
          {"sections, labels, comments ignored, chorus recalled",
           R"(# a comment line the singer never sees
{title: How Great}
{subtitle: ignored}
{artist: Carl}
{composer: Someone Else}
{key: A}
{ccli: 14181}
{copyright: 1953 Stuart K. Hine, "Manna Music"}

{start_of_verse}
[A]O Lord my [D]God
{comment: softly}
when I in awesome wonder
{end_of_verse}

{soc}
Then sings my [E7]soul
{eoc}

{sov: Verse 5}
Last verse
{eov}
{chorus}

{start_of_bridge label="Tag"}
How great
{end_of_bridge}
{start_of_tab}
e|--0--|
{end_of_tab}
)",
           {"How Great",
            "#Verse 1\n[A]O Lord my [D]God\nwhen I in awesome wonder\n\n#Chorus\nThen sings my [E7]soul\n\n"
            "#Verse 5\nLast verse\n\n#Chorus\nThen sings my [E7]soul\n\n#Tag\nHow great",
            "Carl", "A", kNull, "14181", "1953 Stuart K. Hine, \"Manna Music\""}},
          {"short forms, composer as author, blank lines split stanzas outside sections, CRLF",
           "{t:Short}\r\n{composer: Anon}\r\n[C]one\r\ntwo\r\n\r\nthree\r\n",
           {"Short", "[C]one\ntwo\n\nthree", "Anon", kNull, kNull}},
          {"Tamil, with language and artist in meta",
           "{title: இயேசு}\n{meta: language ta}\n{meta: artist Artisan}\n{meta: ccli 7001}\n{meta: copyright © 2001 ஆ}\n"
           "{sov}\n[G]இயேசு என் மேய்ப்பர்\n{eov}\n",
           {"இயேசு", "#Verse 1\n[G]இயேசு என் மேய்ப்பர்", "Artisan", kNull, "ta", "7001", "© 2001 ஆ"}},
          {"no title", "{sov}\nla\n{eov}\n", {}, "no {title}"},
          {"title only", "{title: Empty}\n{comment: nothing}\n", {}, "no lyrics"},
          {"transliteration lines only", "{title: Latin}\n{sov}\n~ yeshu\n{eov}\n", {}, "no lyrics"},
          {"not UTF-8", "{title: Caf\xE9}\nla\n", {}, "not UTF-8"},
      },
      read_chordpro);
}

// Spacing matters in this text: the first character of each lyrics line tells its kind (a dot for
// chords, a space for words, a semicolon for a comment), and columns are counted after it. In the
// first verse G stands at column 11, which is the "u" of "assurance", giving "ass[G]urance". The
// last D is at column 18, the space before "Jesus". SongFile's reader-choice test uses this
// document too.
const char* kOpenSong = R"(<?xml version="1.0" encoding="UTF-8"?>
<song>
  <title>Blessed Assurance</title>
  <author>Fanny Crosby</author>
  <copyright>Public Domain</copyright>
  <ccli>22324</ccli>
  <key>D</key>
  <presentation>V1 C V2 C</presentation>
  <lyrics>;a comment
[V1]
.D          G      D
 Blessed assurance, Jesus is mine
 Oh what a foretaste|of glory divine
[C]
.A       D
 This is my story
.G  A
[V2]
 Perfect submission
</lyrics>
</song>)";

// A chord line with no words under it is kept with its spacing: G at column 0 and A at column 3
// become "[G]   [A]". The presentation "V1 C V2 C" repeats the chorus, with its chords, after the
// second verse.
TEST(OpenSong, MapsSectionsOrderAndChordColumns) {
  // In the multi-verse row the digit that starts each line picks the verse, and the one chord line
  // is applied to both: G at column 5 lands before "one" and before "two". In the Malayalam row Am
  // is at column 3, counted in code points and not in bytes or visible letters, so it lands before
  // the vowel sign.
  run_cases(
      {
          {"chords placed at their columns, presentation order, | breaks, chords alone kept", kOpenSong,
           {"Blessed Assurance",
            "#Verse 1\n[D]Blessed ass[G]urance,[D] Jesus is mine\nOh what a foretaste\nof glory divine\n\n"
            "#Chorus\n[A]This is [D]my story\n[G]   [A]\n\n#Verse 2\nPerfect submission\n\n"
            "#Chorus\n[A]This is [D]my story\n[G]   [A]",
            "Fanny Crosby", "D", kNull, "22324", "Public Domain"}},
          {"a multi-verse section: one chord line over numbered lines",
           R"(<song><title>Multi</title><lyrics>[V]
.C    G
1Line one
2Line two
[C]
 Chorus line
</lyrics></song>)",
           {"Multi", "#Verse 1\n[C]Line [G]one\n\n#Verse 2\n[C]Line [G]two\n\n#Chorus\nChorus line", kNull, kNull, kNull}},
          {"Malayalam lyrics, chords by code point column",
           R"(<song><title>ഗാനം</title><lyrics>[V1]
.   Am
 യേശു എൻ രക്ഷകൻ
</lyrics></song>)",
           {"ഗാനം", "#Verse 1\nയേശ[Am]ു എൻ രക്ഷകൻ", kNull, kNull, kNull}},
          {"no title", "<song><lyrics>[V1]\n la\n</lyrics></song>", {}, "no title"},
          {"empty lyrics", "<song><title>T</title><lyrics>[V1]\n;only a comment\n</lyrics></song>", {}, "no lyrics"},
          {"broken XML", "<song><title>T</title><lyrics>", {}, "not well-formed XML"},
      },
      read_opensong);
}

// The first row begins with a UTF-8 byte order mark and a blank line. Both must be skipped, or the
// title would be empty or start with an invisible character.
TEST(PlainText, FirstLineIsTheTitleAndTheRestIsTheBody) {
  // The binary row passes its length, 11, because a string made from the literal alone would end
  // at the NUL and lose the very byte that must be refused. A header and "~ " lines do not count
  // as lyrics, just as in the ChordPro reader.
  run_cases(
      {
          {"labels and chords kept as this program writes them",
           "\xEF\xBB\xBF\nGreat Is Thy Faithfulness\n\n#Verse 1\n[D]Great is thy faithfulness\n\n#Chorus @c\nMorning "
           "by morning\n~ translit\n",
           {"Great Is Thy Faithfulness",
            "#Verse 1\n[D]Great is thy faithfulness\n\n#Chorus @c\nMorning by morning\n~ translit", kNull, kNull, kNull}},
          {"Malayalam", "സ്തോത്രം\nസ്തോത്രം യേശുവേ\n\nനന്ദി\n",
           {"സ്തോത്രം", "സ്തോത്രം യേശുവേ\n\nനന്ദി", kNull, kNull, kNull}},
          {"empty file", " \n\n", {}, "empty"},
          {"title only", "Just a title\n\n", {}, "no lyrics"},
          {"a header and transliteration, nothing to show", "T\n#Chorus @c\n~ only latin\n", {}, "no lyrics"},
          {"binary", std::string("Title\nab\0cd", 11), {}, "not a text file"},
          {"UTF-16", "\xFF\xFET\0i\0", {}, "UTF-16"},
      },
      read_plain_text);
}

// XML is told apart by content, since both XML formats arrive as .xml and OpenSong names may have
// no extension or a misleading one, as in "Mr. Jones". Other text needs a known extension: the
// same kind of plain text is read as a.txt but refused as "noext". An XML file whose root is not a
// song is refused as well.
TEST(SongFile, ChoosesTheReaderFromNameAndContent) {
  const std::string ol = std::string(kOlHead) +
                         R"(<properties><titles><title>OL</title></titles></properties><lyrics><verse name="v1"><lines>a</lines></verse></lyrics></song>)";
  const struct {
    const char* file_name;
    std::string bytes;
    std::string title_or_error;
  } cases[] = {
      {"song.xml", ol, "OL"},
      {"Blessed Assurance", kOpenSong, "Blessed Assurance"},   // OpenSong files often have no extension
      {"Mr. Jones", kOpenSong, "Blessed Assurance"},           // nor a real one
      {"dir/song.XML", kOpenSong, "Blessed Assurance"},
      {"a.cho", "{title: C1}\nla", "C1"},
      {"a.chordpro", "{title: C2}\nla", "C2"},
      {"a.chopro", "{title: C3}\nla", "C3"},
      {"a.pro", "{title: C4}\nla", "C4"},
      {"a.txt", "T\nla", "T"},
      {"a.docx", "PK\x03\x04", "Files of type .docx"},
      {"noext", "just text", "not a song file"},
      {"other.xml", "<html/>", "not a song"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_name);
    // Holds the title or the refusal text, whichever the call gives, so one comparison serves both
    // kinds of row.
    std::string got;
    try {
      got = read_song_file(c.file_name, c.bytes).title;
    } catch (const core::CommandError& e) {
      got = e.what();
    }
    EXPECT_NE(got.find(c.title_or_error), std::string::npos) << got;
  }
}

TEST(SongFile, XmlEntitiesAreNeverExpandedOrFetched) {
  // A file that could read another file or grow without bound is refused outright.
  const std::string cases[] = {
      R"(<?xml version="1.0"?><!DOCTYPE song [<!ENTITY x SYSTEM "file:///etc/passwd">]>
<song><title>&x;</title><lyrics>[V1]
 la</lyrics></song>)",
      R"(<?xml version="1.0"?><!DOCTYPE song [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
<song><title>&b;</title><lyrics>[V1]
 &b;</lyrics></song>)",
  };
  // The first document names a local file as an entity. In the second, b stands for ten times a,
  // which is ten letters, so it would grow to only 100 characters; it must still be refused,
  // because the declaration counts and not the size reached.
  for (const std::string& c : cases) {
    try {
      read_song_file("x.xml", c);
      ADD_FAILURE() << "read a document with entities";
    } catch (const core::CommandError& e) {
      // The message must speak of entities, so a refusal for another reason, such as a missing
      // title, does not pass.
      EXPECT_NE(std::string(e.what()).find("entities"), std::string::npos) << e.what();
    }
  }
  // An external DTD is not loaded, and the song still reads.
  const SongFile s = read_song_file(
      "x.xml", "<?xml version=\"1.0\"?><!DOCTYPE song SYSTEM \"http://127.0.0.1:9/song.dtd\">"
               "<song><title>Fine &amp; well</title><lyrics>[V1]\n la</lyrics></song>");
  // &amp; is built into XML and needs no declaration, so it is still decoded; only documents that
  // declare entities are refused.
  EXPECT_EQ(s.title, "Fine & well");
}

// The script with more letters decides: "Jesus is Lord" has 11 Latin letters, which outweigh the
// one Tamil word after it. The C in "[C] 123 !!" is a chord and not lyrics, so no letters are left
// and no language is given.
TEST(SongFile, DetectsTheLanguageFromTheScriptOfTheLyrics) {
  const struct {
    const char* body;
    Opt want;
  } cases[] = {
      {"#Verse 1\n[G]Amazing grace", "en"},
      {"യേശു എൻ രക്ഷകൻ\n~ Yeshu en rakshakan", "ml"},  // the transliteration does not count
      {"இயேசு என் மேய்ப்பர்", "ta"},
      {"இயேசு Jesus", "ta"},                            // more Tamil letters than Latin
      {"Jesus is Lord, இயேசு", "en"},
      {"[C] 123 !!", kNull},
      {"यीशु मसीह", kNull},                               // Devanagari: the console's choice decides
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(detect_language(c.body), c.want);
  }
}

// The tag is trimmed, lower-cased and cut at "-" or "_", so " ML " gives "ml" and "ta_IN" gives
// "ta". Anything else that is not a plain language tag gives an empty string instead of a guess:
// "et: softly" must not become "et", and "1en" starts with a digit.
TEST(SongFile, KeepsThePrimarySubtagOfALanguageTagOnly) {
  const struct {
    const char* tag;
    const char* want;
  } cases[] = {{"en-GB", "en"}, {" ML ", "ml"}, {"ta_IN", "ta"}, {"et: softly", ""}, {"", ""}, {"1en", ""}};
  for (const auto& c : cases) EXPECT_EQ(primary_language(c.tag), c.want) << c.tag;
}

}  // namespace
}  // namespace song_import
