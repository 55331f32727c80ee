// The Bible readers through read_bible_bytes / read_bible: what each format keeps as verse
// text and what it drops, book names, what a file says about itself, and files refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bible_import/source.h"
#include "core/errors.h"
#include "util/files.h"
#include "util/unicode.h"

namespace {

namespace fs = std::filesystem;
using bible_import::BibleText;
using Verses = std::map<std::string, std::string>;  // "JHN 3:16" → text

// Feeds USFM, OSIS and Zefania input to the importer and compares the verses, book names and file
// details it returns with exact expected values. Inline text goes through read_bible_bytes, where
// the name passed along stands in for a file name, and the XML fixtures go through read_bible from
// disk. The helpers flatten the result into maps, so that a missing, extra or altered verse shows
// up in a single comparison. Refused input is compared by its whole message.
const fs::path kFixtures = fs::path(CANDLEWICK_SOURCE_DIR) / "tests/fixtures/bible_import";

// The map sorts its keys as text, so verse 10 comes before verse 2 and the comparison says nothing
// about reading order. If a book held the same verse number twice, the later text would replace
// the earlier one here.
Verses verses_of(const BibleText& b) {
  Verses out;
  for (const auto* book : b.books())
    for (const auto& v : book->verses)
      out[book->usfm + " " + std::to_string(v.chapter) + ":" + std::to_string(v.verse)] = v.text;
  return out;
}

// The pair is the short name, then the long name; both are empty when the file gives none.
std::map<std::string, std::pair<std::string, std::string>> names_of(const BibleText& b) {
  std::map<std::string, std::pair<std::string, std::string>> out;
  for (const auto* book : b.books()) out[book->usfm] = {book->short_name, book->long_name};
  return out;
}

// Catches only the importer's own error type. Any other exception leaves the helper and fails the
// test, so a crash in a parser cannot pass as a refusal.
std::string refusal(std::string_view name, std::string_view bytes) {
  try {
    bible_import::read_bible_bytes(name, bytes);
  } catch (const core::CommandError& e) {
    return e.what();
  }
  return "(read without complaint)";
}

// Line breaks and removed notes must leave exactly one space between words. In the Genesis case
// "God", a cross reference and "created." stand without any space in the source, yet the result is
// "God created.", while the footnote followed by a space does not leave two.
TEST(UsfmReader, KeepsVerseTextAndDropsEverythingElse) {
  const struct {
    const char* what;
    // Word attributes start at the bar, so "poor|strong=..." keeps "poor", and a plus sign in a
    // marker such as \+nd is markup for nesting, not text.
    std::string usfm;
    // The whole map is compared, so a verse that should be left out must be absent, not present
    // with empty text: Acts 8:37 has no entry. A range such as 17-18 is kept under its first
    // number, and no entry is made for 18.
    Verses want;
  } cases[] = {
      {"chapters, verses, headings and paragraphs",
       "\\id JHN Gospel of John, a description\n\\c 3\n\\s1 Nicodemus\n\\p\n\\v 16 For God so loved\nthe world.\n"
       "\\v 17 For God sent\n\\c 4\n\\ms Part two\n\\v 1 Next chapter.",
       {{"JHN 3:16", "For God so loved the world."}, {"JHN 3:17", "For God sent"}, {"JHN 4:1", "Next chapter."}}},
      {"footnotes and cross references, even between two words",
       "\\id GEN\n\\c 1\n\\v 1 In the beginning\\f + \\fr 1:1 \\ft Or, when\\f* God\\x - \\xo 1:1 \\xt Jn 1:1\\x*created.",
       {{"GEN 1:1", "In the beginning God created."}}},
      {"character markup keeps its words, word attributes go",
       "\\id MAT\n\\c 5\n\\v 3 \\wj Blessed\\wj* are \\add the\\add* \\w poor|strong=\"G4434\"\\w* "
       "in \\+nd spirit\\+nd*.",
       {{"MAT 5:3", "Blessed are the poor in spirit."}}},
      {"poetry lines join; Psalm titles and published numbers go",
       "\\id PSA\n\\c 23\n\\d A Psalm of David.\n\\q1\n\\v 1 \\vp 1a\\vp* Yahweh is my shepherd:\n\\q2 I shall lack nothing.",
       {{"PSA 23:1", "Yahweh is my shepherd: I shall lack nothing."}}},
      {"introductions and comments go",
       "\\id RUT\n\\ip This book tells of Ruth.\n\\rem a comment\n\\c 1\n\\p\n\\v 1 In the days\n\\v 2 when judges judged.",
       {{"RUT 1:1", "In the days"}, {"RUT 1:2", "when judges judged."}}},
      {"a verse that is only a footnote is left out; one given twice is joined",
       "\\id ACT\n\\c 8\n\\v 36 They came to water.\n\\v 37 \\f + \\ft Some copies add this verse.\\f*\n"
       "\\v 38 He commanded.\n\\v 38 And they went down.",
       {{"ACT 8:36", "They came to water."}, {"ACT 8:38", "He commanded. And they went down."}}},
      {"Malayalam text with zero-width joiners and a verse range number",
       "\\id JHN\n\\c 3\n\\v 16 ദൈവം\u200c ലോകത്തെ സ്നേഹിച്ചു.\n\\v 17-18 രണ്ടു വാക്യം.",
       {{"JHN 3:16", "ദൈവം\u200c ലോകത്തെ സ്നേഹിച്ചു."}, {"JHN 3:17", "രണ്ടു വാക്യം."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file name ends in .usfm in each case, so what differs between them is the content alone.
    EXPECT_EQ(verses_of(bible_import::read_bible_bytes("book.usfm", c.usfm)), c.want);
  }
}

TEST(UsfmReader, BookNamesComeFromTheHeaders) {
  // The short name comes from \toc2, or from \h without it. The long name comes from \toc1, or
  // from the \mt lines joined with a space, so "The Gospel" and "of John" give "The Gospel of
  // John".
  const struct {
    std::string usfm;
    std::pair<std::string, std::string> want;  // short, long
  } cases[] = {
      {"\\id JHN\n\\h യോഹന്നാൻ\n\\toc1 യോഹന്നാൻ എഴുതിയ സുവിശേഷം\n\\toc2 യോഹ.\n\\mt1 യോഹന്നാൻ\n\\c 1\n\\v 1 x",
       {"യോഹ.", "യോഹന്നാൻ എഴുതിയ സുവിശേഷം"}},
      {"\\id JHN\n\\h John\n\\mt1 The Gospel\n\\mt2 of John\n\\c 1\n\\v 1 x", {"John", "The Gospel of John"}},
      {"\\id JHN\n\\c 1\n\\v 1 x", {"", ""}},  // none: the Bible file gets the English names
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.usfm);
    const auto names = names_of(bible_import::read_bible_bytes("john.sfm", c.usfm));
    // Stops the case before the lookup below, which would throw if the book were missing.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.at("JHN"), c.want);
  }
}

// OSIS can mark a verse with a pair of empty start and end tags or by enclosing it in one element,
// and both must give the same kind of plain text. The "&" in John 3:17 cannot stand bare in XML,
// so it also shows that built-in escapes are decoded, unlike entities a file declares itself,
// which are refused.
TEST(OsisReader, MilestoneAndContainerVerses) {
  const struct {
    const char* file;
    Verses want;
    bible_import::AboutFile about;
  } cases[] = {
      {"osis-milestones.xml",
       {{"GEN 1:1", "In the beginning God created the heavens and the earth."},
        {"GEN 1:2", "The earth was formless and empty."},
        {"GEN 1:3", "God said, “Let there be light,” and there was light."},
        {"PSA 23:1", "Yahweh is my shepherd: I shall lack nothing."}},
       {"Test Bible, Milestones", "TBM", "en"}},
      {"osis-containers.xml",
       {{"JHN 3:16", "തന്റെ ഏകജാതനായ പുത്രനിൽ വിശ്വസിക്കുന്ന ഏവനും നശിച്ചുപോകാതെ നിത്യജീവൻ "
                     "പ്രാപിക്കേണ്ടതിന്നു ദൈവം ലോകത്തെ സ്നേഹിച്ചു."},
        {"JHN 3:17", "Second & last verse of the chapter."},
        {"1JN 1:1", "That which was from the beginning"}},
       {"സത്യവേദപുസ്തകം (containers)", "MLC", "ml"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const BibleText b = bible_import::read_bible(kFixtures / c.file);
    EXPECT_EQ(verses_of(b), c.want);
    // Compares title, abbreviation and language as the file states them; the caller of an import
    // may give others.
    EXPECT_EQ(b.about, c.about);
  }
}

TEST(ZefaniaReader, BooksChaptersVersesAndNames) {
  const BibleText b = bible_import::read_bible(kFixtures / "zefania.xml");
  EXPECT_EQ(verses_of(b), (Verses{{"GEN 1:1", "ஆதியிலே தேவன் வானத்தையும் பூமியையும் சிருஷ்டித்தார்."},
                                  {"GEN 1:2", "பூமியானது ஒழுங்கின்மையும் வெறுமையுமாய் இருந்தது."},
                                  {"JHN 3:16", "For God so loved the world."},
                                  {"JHN 3:17", "God sent not his Son"}}));
  // The first name is the short one and the second the long one, both in the file's own language
  // and not replaced by English names.
  EXPECT_EQ(names_of(b).at("GEN"), (std::pair<std::string, std::string>{"ஆதி", "ஆதியாகமம்"}));
  EXPECT_EQ(b.about, (bible_import::AboutFile{"Tamil Test Bible", "TTB", "ta"}));
}

// The same files in UTF-16, either byte order, with the byte-order mark that announces it.
TEST(XmlReaders, Utf16FilesReadAsTheirUtf8Originals) {
  const auto utf16 = [](std::string utf8, bool little_endian) {
    for (const char* declared : {"encoding=\"UTF-8\"", "encoding=\"utf-8\""})
      if (const auto at = utf8.find(declared); at != std::string::npos)
        utf8.replace(at, std::string_view(declared).size(), "encoding=\"UTF-16\"");
    std::u16string units;
    for (const char32_t c : unicode::to_u32(utf8)) {
      if (c < 0x10000) {
        units += static_cast<char16_t>(c);
      } else {
        units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
    }
    std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t u : units) {
      const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
      out += little_endian ? lo : hi;
      out += little_endian ? hi : lo;
    }
    return out;
  };
  for (const char* file : {"osis-milestones.xml", "osis-containers.xml", "zefania.xml"}) {
    const BibleText original = bible_import::read_bible(kFixtures / file);
    ASSERT_GT(original.verse_count(), 0u);
    for (const bool le : {true, false}) {
      SCOPED_TRACE(std::string(file) + (le ? " UTF-16LE" : " UTF-16BE"));
      const BibleText b = bible_import::read_bible_bytes(file, utf16(files::read_all(kFixtures / file), le));
      EXPECT_EQ(verses_of(b), verses_of(original));
      EXPECT_EQ(names_of(b), names_of(original));
      EXPECT_EQ(b.about, original.about);
    }
  }
  // Entities are refused in UTF-16 as in UTF-8, though no byte search can see them there.
  const std::string bomb = utf16(
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE osis [<!ENTITY a \"aaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;\">]><osis><osisText><div type=\"book\" osisID=\"Gen\"><verse osisID=\"Gen.1.1\">"
      "&b;</verse></div></osisText></osis>",
      true);
  EXPECT_EQ(refusal("bomb.xml", bomb), "The file declares XML entities, which are not read.");
}

// A chapter or verse number the reader cannot take would put verses into the chapter
// before, or make a book of a million chapters: the file is refused, naming the line.
TEST(BibleSource, ChapterAndVerseNumbersOutsideTheirRangeAreRefused) {
  const struct {
    const char* what;
    std::string name, bytes, want;
  } cases[] = {
      {"USFM negative chapter", "gen.usfm", "\\id GEN\n\\c 1\n\\v 1 a\n\\c -1\n\\v 2 b",
       "In gen.usfm at line 4, chapter number -1 is not one from 1 to 250."},
      {"USFM chapter 0", "gen.usfm", "\\id GEN\n\\c 0\n\\v 1 a",
       "In gen.usfm at line 2, chapter number 0 is not one from 1 to 250."},
      {"USFM chapter 999999", "gen.usfm", "\\id GEN\n\\c 1\n\\v 1 a\n\\c 999999\n\\v 1 b",
       "In gen.usfm at line 4, chapter number 999999 is not one from 1 to 250."},
      {"USFM chapter one past the last", "gen.usfm", "\\id GEN\n\n\\c 251 \\v 1 a",
       "In gen.usfm at line 3, chapter number 251 is not one from 1 to 250."},
      {"USFM chapter without a number", "gen.usfm", "\\id GEN\n\\c\n\\v 1 a",
       "In gen.usfm at line 2, \\c has no chapter number."},
      {"USFM chapter of letters", "gen.usfm", "\\id GEN\n\\c one\n\\v 1 a",
       "In gen.usfm at line 2, chapter number one is not one from 1 to 250."},
      {"USFM verse 0", "gen.usfm", "\\id GEN\n\\c 1\n\\v 0 a",
       "In gen.usfm at line 3, verse number 0 is not one from 1 to 1000."},
      {"USFM negative verse", "gen.usfm", "\\id GEN\n\\c 1\n\\p \\v 1 a\n\\v -3 b",
       "In gen.usfm at line 4, verse number -3 is not one from 1 to 1000."},
      {"USFM verse one past the last", "gen.usfm", "\\id GEN\n\\c 1\n\\v 1001 a",
       "In gen.usfm at line 3, verse number 1001 is not one from 1 to 1000."},
      {"OSIS chapter past the last", "gen.xml",
       "<osis><osisText>\n<verse osisID=\"Gen.251.1\">a</verse></osisText></osis>",
       "In gen.xml at line 2, chapter 251 of GEN is past the last chapter number a Bible book can have (250)."},
      {"OSIS verse past the last", "gen.xml",
       "<osis><osisText>\n\n<verse osisID=\"Gen.1.1001\">a</verse></osisText></osis>",
       "In gen.xml at line 3, verse GEN 1:1001 is past the last verse number a chapter can have (1000)."},
      {"Zefania chapter past the last", "gen.xml",
       "<XMLBIBLE><BIBLEBOOK bnumber=\"1\"><CHAPTER cnumber=\"999999\">\n<VERS vnumber=\"1\">a</VERS>"
       "</CHAPTER></BIBLEBOOK></XMLBIBLE>",
       "In gen.xml at line 2, chapter 999999 of GEN is past the last chapter number a Bible book can have (250)."},
      {"Zefania verse past the last", "gen.xml",
       "<XMLBIBLE><BIBLEBOOK bnumber=\"1\"><CHAPTER cnumber=\"1\"><VERS vnumber=\"1001\">a</VERS>"
       "</CHAPTER></BIBLEBOOK></XMLBIBLE>",
       "In gen.xml at line 1, verse GEN 1:1001 is past the last verse number a chapter can have (1000)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refusal(c.name, c.bytes), c.want);
  }
}

TEST(BibleSource, LanguagesAsFilesWriteThem) {
  // Two-letter codes, three-letter codes and English names are accepted in any case, and a region
  // is dropped, so "en-GB" gives "en". A language outside the known ones gives an empty string and
  // no error, which is why an import with "German" succeeds without a language code.
  const std::pair<const char*, const char*> cases[] = {
      {"en", "en"}, {"en-GB", "en"}, {"ENG", "en"}, {"English", "en"}, {"mal", "ml"},
      {"Malayalam", "ml"}, {"ta", "ta"}, {"TAM", "ta"}, {"de", ""}, {"Klingon", ""}, {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(bible_import::language_code_of(in), want) << in;
}

// USFM does not say which language it is in: the script most letters of the first verses
// are written in does.
TEST(BibleSource, LanguageOfAFileThatDoesNotSayComesFromItsScript) {
  const struct {
    const char* usfm;
    // No value means that no letter could be counted, as with digits and dots; this differs from
    // the empty string that language_code_of gives for an unknown language.
    std::optional<std::string> want;
  } cases[] = {
      {"\\id JHN\n\\c 3\n\\v 16 ദൈവം ലോകത്തെ സ്നേഹിച്ചു.", "ml"},
      {"\\id GEN\n\\c 1\n\\v 1 ஆதியிலே தேவன் வானத்தையும் பூமியையும் சிருஷ்டித்தார்.", "ta"},
      {"\\id JHN\n\\c 3\n\\v 16 For God so loved the world.", "en"},
      {"\\id JHN\n\\c 1\n\\v 1 ആദിയിൽ Word ഉണ്ടായിരുന്നു.", "ml"},  // a few Latin letters are outvoted
      {"\\id PSA\n\\c 1\n\\v 1 1 2 3 ...", std::nullopt},              // no letters of any script
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.usfm);
    // The script with the most letters wins, so the four letters of "Word" do not turn a Malayalam
    // verse into English.
    EXPECT_EQ(bible_import::read_bible_bytes("book.usfm", c.usfm).about.lang, c.want);
  }
}

TEST(BibleSource, RefusesWhatIsNotABible) {
  // The messages separate the stages at which input fails. Valid USFM for front matter parses but
  // has no known book. The byte E9 opens a longer UTF-8 sequence that never follows, so that file
  // fails as text, and its name is part of the message. Declared entities are refused outright:
  // here &b; would grow to 4 times 8 letters. A document type that merely points to an outside
  // file is not such a declaration, so that case ends with no verses found.
  const struct {
    const char* what;
    std::string name, bytes, want;
  } cases[] = {
      {"USFM of no known book", "front.usfm", "\\id FRT\n\\p Preface text",
       "No verses of any Bible book were found in it."},
      {"USFM that is not UTF-8", "gen.usfm", "\\id GEN\n\\c 1\n\\v 1 caf\xe9", "gen.usfm is not UTF-8 text."},
      {"XML of another kind", "song.xml", "<song><title>x</title></song>",
       "The file is XML, but neither an OSIS nor a Zefania Bible."},
      {"XML that declares entities", "bomb.xml",
       "<?xml version=\"1.0\"?><!DOCTYPE osis [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
       "<osis><osisText><div type=\"book\" osisID=\"Gen\"><verse osisID=\"Gen.1.1\">&b;</verse></div></osisText></osis>",
       "The file declares XML entities, which are not read."},
      {"XML with an external entity", "ext.xml",
       "<?xml version=\"1.0\"?><!DOCTYPE XMLBIBLE SYSTEM \"file:///etc/passwd\"><XMLBIBLE/>",
       "No verses of any Bible book were found in it."},
      {"anything else", "notes.txt", "just some text", "The file is not a Bible this program reads (USFM, OSIS or Zefania)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The name is passed along with the bytes because messages may quote it, as the one for
    // gen.usfm does.
    EXPECT_EQ(refusal(c.name, c.bytes), c.want);
  }
}

}  // namespace
