// Book lists and typed references, on small Bibles that show one rule each.
#include "bible/books.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "fixture.h"

namespace {

using bible::Reference;
using namespace bible_test;

// The order is part of the tests: a prefix goes to the first book that fits, so "Jo" finds Joshua
// before Job and John. The chapter counts matter as well, since they decide that "Gen 51" is not a
// reference.
const std::vector<BookSpec> kEnglishBooks = {
    {"GEN", "Genesis", "The First Book of Moses", 50}, {"EXO", "Exodus", "Exodus", 40},
    {"JOS", "Joshua", "Joshua", 24},                   {"JOB", "Job", "Job", 42},
    {"PSA", "Psalms", "The Book of Psalms", 150},      {"SNG", "Song of Solomon", "Song of Songs", 8},
    {"MRK", "Mark", "Mark", 16},                       {"JHN", "John", "The Gospel According to John", 21},
    {"1JN", "1 John", "First John", 5},                {"REV", "Revelation", "Revelation", 22},
};

// The name of each file without its extension is the version id the tests pass, such as "en" or
// "odd". fx is declared before store, so the store is destroyed first, while its fixture still
// exists.
struct BooksTest : ::testing::Test {
  StoreFixture fx;
  std::unique_ptr<bible_store::BibleStore> store;
  void SetUp() override {
    write_bible(fx.resource / "en.sqlite", "English Test", "English", kEnglishBooks, {{"JHN", 3, "16", "For God"}});
    // The names in this file differ from the built-in Malayalam ones on purpose: Genesis has a
    // longer short name and John only an abbreviation. Tobit has no built-in name, so it shows
    // what happens without one.
    write_bible(fx.resource / "ml.sqlite", "Malayalam Test", "malayalam",
                {{"GEN", "ഉല്പത്തിപുസ്തകം", "ഉല്പത്തി", 50},
                 {"JHN", "യോഹ.", "യോഹന്നാൻ എഴുതിയ സുവിശേഷം", 21},
                 {"TOB", "തോബിത്", "തോബിത്", 14}},
                {{"JHN", 3, "16", "x"}});
    // An earlier book whose own name is an abbreviation's key wins over that abbreviation.
    write_bible(fx.resource / "odd.sqlite", "Odd", "English",
                {{"GEN", "Jn", "Genesis", 50}, {"JHN", "John", "John", 21}}, {});
    // A file with a usable meta row but no books table: registered, but unreadable.
    {
      // The inner block ends this connection before the store is opened on the folder.
      sql::Db db((fx.resource / "broken.sqlite").string());
      db.exec("CREATE TABLE meta (title TEXT, abbreviation TEXT, language TEXT, revision INTEGER);"
              "INSERT INTO meta VALUES ('Broken', NULL, 'English', NULL);");
    }
    store = fx.open();
  }
};

// Keys are what makes typed names and stored names comparable: white space and full stops go,
// letters become lower case, and composed and decomposed spellings give the same text. "1 JOHN."
// and "1john" therefore meet in "1john". Input made only of dots leaves an empty key.
TEST(NameKey, Cases) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"1 John", "1john"},
      {"1john", "1john"},
      {"1 JOHN.", "1john"},
      {"Song\u00a0of\tSolomon", "songofsolomon"},  // any Unicode white space
      {"ÉSAÏE", "ésaïe"},
      {"E\u0301sai\u0308e", "ésaïe"},  // decomposed input meets the composed key
      {"STRASSE", "strasse"},
      {"കൊരിന്ത്യർ", "കൊരിന്ത്യർ"},
      {"\u0d15\u0d46\u0d3e\u0d30\u0d3f\u0d28\u0d4d\u0d24\u0d4d\u0d2f\u0d7c", "കൊരിന്ത്യർ"},  // ൊ written as two marks
      {"...", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(bible::name_key(c.in), c.want);
  }
}

TEST(MalayalamNames, CoverTheSixtySixBooks) {
  // A sample rather than the full list: the first and last books, both ends of the change from Old
  // to New Testament, and several numbered ones.
  const char* codes[] = {"GEN", "EXO", "PSA", "1SA", "SNG", "MAL", "MAT", "JHN", "ACT", "1TH", "3JN", "REV"};
  for (const char* code : codes) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(bible::malayalam_name(code).has_value());
  }
  EXPECT_EQ(bible::malayalam_name("JHN"), std::optional<std::string_view>("യോഹന്നാൻ"));
  EXPECT_EQ(bible::malayalam_name("1SA"), std::optional<std::string_view>("1 ശമൂവേൽ"));
  // Tobit lies outside the sixty-six books, so a caller must be ready for a code without a name.
  EXPECT_FALSE(bible::malayalam_name("TOB").has_value());
}

TEST_F(BooksTest, ParseReference) {
  // The last field of a Reference is the end verse of a range. A missing chapter becomes 1, and a
  // chapter outside 1 to the book's count gives no reference. A leading number can belong to the
  // name: "1 jn 2:3" is 1 John, chapter 2, verse 3. Numbers after the third are ignored, so
  // "3:16-18-20" ends at 18, and a number too long to hold is skipped, which makes the 3 after it
  // the chapter. A comma is not a separator, so "3:16,17" is refused.
  const struct {
    std::string input;
    std::optional<Reference> want;
  } cases[] = {
      // through the built-in abbreviation, a code, names, prefixes
      {"jn 3:16", Reference{"JHN", 3, 16, std::nullopt}},
      {"John 3", Reference{"JHN", 3, std::nullopt, std::nullopt}},
      {"John", Reference{"JHN", 1, std::nullopt, std::nullopt}},
      {"1 jn 2:3", Reference{"1JN", 2, 3, std::nullopt}},
      {"1 John 5:7", Reference{"1JN", 5, 7, std::nullopt}},
      {"first john 1", Reference{"1JN", 1, std::nullopt, std::nullopt}},
      {"ps 23", Reference{"PSA", 23, std::nullopt, std::nullopt}},
      {"Ps. 23", Reference{"PSA", 23, std::nullopt, std::nullopt}},
      {"psalm 23", Reference{"PSA", 23, std::nullopt, std::nullopt}},
      {"song of songs 2:1", Reference{"SNG", 2, 1, std::nullopt}},
      {"the gospel 3", Reference{"JHN", 3, std::nullopt, std::nullopt}},  // prefix of a long name
      {"Jo 3", Reference{"JOS", 3, std::nullopt, std::nullopt}},         // first code or short name in book order
      {"mk 1:1", Reference{"MRK", 1, 1, std::nullopt}},
      {"  JOHN   3:16  ", Reference{"JHN", 3, 16, std::nullopt}},
      // ranges, separators, extra numbers
      {"John 3:16-18", Reference{"JHN", 3, 16, 18}},
      {"John 3 16 18", Reference{"JHN", 3, 16, 18}},
      {"John 3.16\u201318", Reference{"JHN", 3, 16, 18}},
      {"John 3:16-18-20", Reference{"JHN", 3, 16, 18}},
      {"John 3:99", Reference{"JHN", 3, 99, std::nullopt}},  // verses are not checked
      {"John 99999999999999999999999 3", Reference{"JHN", 3, std::nullopt, std::nullopt}},  // too long: skipped
      // a Malayalam name in an English Bible
      {"യോഹന്നാൻ 3:16", Reference{"JHN", 3, 16, std::nullopt}},
      // not references
      {"Gen 51", std::nullopt},
      {"Gen 0", std::nullopt},
      {"3:16", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"John 3:16,17", std::nullopt},
      {"Hezekiah 1", std::nullopt},
      {"love one another", std::nullopt},
      {"<script>alert(1)</script> 3", std::nullopt},
      {"'; DROP TABLE books; -- 1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(bible::parse_reference(*store, "en", c.input), c.want);
  }
}

TEST_F(BooksTest, OwnNameBeatsAbbreviation) {
  // "jn" normally means John, but this Bible calls Genesis "Jn", and that name has the same key.
  // Names from the version itself must therefore be tried before the built-in abbreviations.
  EXPECT_EQ(bible::parse_reference(*store, "odd", "jn 1"), (Reference{"GEN", 1, std::nullopt, std::nullopt}));
}

TEST_F(BooksTest, MalayalamVersionUnderstandsItsOwnAndEnglishCodes) {
  // The file's short name for John is only an abbreviation. The full word typed here fits the
  // built-in name and also the start of the file's long name.
  EXPECT_EQ(bible::parse_reference(*store, "ml", "യോഹന്നാൻ 3:16"), (Reference{"JHN", 3, 16, std::nullopt}));
  EXPECT_EQ(bible::parse_reference(*store, "ml", "jhn 3"), (Reference{"JHN", 3, std::nullopt, std::nullopt}));
  EXPECT_EQ(bible::parse_reference(*store, "ml", "ഉല്പത്തി 1"), (Reference{"GEN", 1, std::nullopt, std::nullopt}));
}

TEST_F(BooksTest, BibleBooksShowsMalayalamNamesOnlyInMalayalamVersions) {
  using bible::Book;
  // Genesis and John appear under their built-in names in place of the file's short names, while
  // Tobit keeps its own. The language is written "malayalam" in lower case in this file and must
  // still be recognised.
  EXPECT_EQ(bible::bible_books(*store, "ml"),
            (std::vector<Book>{{"GEN", "ഉല്പത്തി", 50}, {"JHN", "യോഹന്നാൻ", 21}, {"TOB", "തോബിത്", 14}}));
  const auto en = bible::bible_books(*store, "en");
  ASSERT_EQ(en.size(), kEnglishBooks.size());
  for (std::size_t i = 0; i < en.size(); ++i) {
    SCOPED_TRACE(i);
    // An English version returns its own short names and chapter counts, in the order the books
    // were written.
    EXPECT_EQ(en[i], (Book{kEnglishBooks[i].usfm, kEnglishBooks[i].short_name, kEnglishBooks[i].chapters}));
  }
}

TEST_F(BooksTest, Errors) {
  // An id that was never registered and a registered file that cannot be read fail differently:
  // the second passes on SQLite's own message. The calls are stored as lambdas so that each one
  // runs inside the try block below.
  const struct {
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {[&] { bible::bible_books(*store, "nope"); }, "unknown translation: nope"},
      {[&] { bible::parse_reference(*store, "nope", "jn 3:16"); }, "unknown translation: nope"},
      {[&] { bible::bible_books(*store, "broken"); }, "no such table: books"},
      {[&] { bible::parse_reference(*store, "broken", "jn 3:16"); }, "no such table: books"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      c.call();
      // This records the failure without leaving the test, so the remaining rows still run.
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // A failed read does not poison the version: it answers the same error again.
  EXPECT_THROW(bible::bible_books(*store, "broken"), sql::SqliteError);
}

}  // namespace
