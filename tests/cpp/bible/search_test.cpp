// Word search and cross references on small fixture Bibles.
#include "bible/search.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "fixture.h"

namespace {

using namespace bible_test;

// Builds two tiny Bible files and a cross-reference database for each test, opens a store over
// them, and checks what word search and reference lookup return. SetUp has to write the files
// before it opens the store and the reference database, since the tests read through those two.
// Lookups take both together, because the votes lie in one and the verse text in the other.
// Expected lists are compared in order, so ranking is tested along with content.
struct SearchTest : ::testing::Test {
  StoreFixture fx;
  std::unique_ptr<bible_store::BibleStore> store;
  std::unique_ptr<core::Locked<sql::Db>> crossrefs;

  void SetUp() override {
    std::vector<VerseSpec> en = {
        {"JHN", 13, "34", "A new commandment I give to you, that you love one another."},
        {"JHN", 3, "16", "\u00b6 For God so loved the world,\nthat he gave his only Son."},
        {"JHN", 3, "17", "He said, \"Peace\" to them."},
        {"ROM", 5, "8", "But God commends his own love toward us."},
    };
    // These verses outnumber the search limit of 100, and they also give PSA.119.2 to PSA.119.41 a
    // real verse each, which the cross-reference limit test needs as targets.
    for (int i = 1; i <= 150; ++i) en.push_back({"PSA", 119, std::to_string(i), "grace and grace " + std::to_string(i)});
    write_bible(fx.resource / "en.sqlite", "English", "English",
                {{"PSA", "Psalms", "Psalms", 150}, {"JHN", "John", "John", 21}, {"ROM", "Romans", "Romans", 16}}, en);
    // This file has no Psalms at all and no John 13, so the same source verse yields fewer cross
    // references here than in the English file.
    write_bible(fx.resource / "ml.sqlite", "Malayalam", "Malayalam",
                {{"JHN", "യോഹ.", "യോഹന്നാൻ", 21}, {"ROM", "റോമ.", "റോമർ", 16}},
                {{"JHN", 3, "16", "ദൈവം ലോകത്തെ സ്നേഹിച്ചു."},
                 {"JHN", 3, "17", "ദൈവത്തിന്റെ പുത്രൻ"},
                 {"ROM", 5, "8", "ദൈവമോ തന്റെ സ്നേഹത്തെ"}});

    const auto path = fx.dir.path() / "crossrefs.sqlite";
    {
      // The inner block ends this writing connection before the same file is opened again for the
      // tests.
      sql::Db db(path.string());
      // With no rollback journal and no waiting for the disk, a crash could ruin the file, which
      // costs nothing in a fixture rebuilt for each test.
      db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
      db.exec("CREATE TABLE cross_references (from_reference TEXT, to_reference TEXT, votes INTEGER)");
      const struct {
        const char* from;
        const char* to;
        int votes;
      } rows[] = {
          {"JHN.3.16", "ROM.5.8", 950},       {"JHN.3.16", "JHN.3.17", 12},
          {"JHN.3.16", "ROM.5.8-ROM.5.9", 800},  // a range is no verse id: left out
          {"JHN.3.16", "JHN.99.1", 700},      // a verse no version has
          {"JHN.3.16", "JHN.13.34", 300},     // a verse the Malayalam file lacks
          {"JHN.3.16", "PSA.119.1", -2},
      };
      // The rows go in with votes 950, 12, 800, 700, 300, -2, out of order on purpose for the
      // test: a result sorted by votes cannot come from insertion order.
      for (const auto& r : rows) db.run("INSERT INTO cross_references VALUES (?1, ?2, ?3)", r.from, r.to, r.votes);
      // Row i points at verse i + 1 with i votes, so PSA.119.2 gets 1 vote and PSA.119.41 gets 40,
      // and the verse never refers to itself.
      for (int i = 1; i <= 40; ++i)
        db.run("INSERT INTO cross_references VALUES ('PSA.119.1', ?1, ?2)", "PSA.119." + std::to_string(i + 1), i);
    }
    crossrefs = std::make_unique<core::Locked<sql::Db>>(bible_store::open_untrusted(path));
    store = fx.open();
  }

  // Keeps the hits in the order the search gave them, so comparing the result also checks ranking.
  std::vector<std::string> labels(const std::string& id, const std::string& query) {
    std::vector<std::string> out;
    for (const auto& h : bible::search_bible(*store, id, query)) out.push_back(h.label);
    return out;
  }
};

// Each word is wrapped in double quotes so that the full-text engine takes it as text, and a quote
// inside a word is doubled: "hi" with its quotes becomes """hi""". The star after the last word
// makes it a prefix. Input without a word, including one made of the wide space U+3000, gives no
// expression at all.
TEST(MatchExpression, Cases) {
  const struct {
    std::string in;
    std::optional<std::string> want;
  } cases[] = {
      {"love one anoth", R"("love" "one" "anoth"*)"},
      {"  grace  ", R"("grace"*)"},
      {"say \"hi\"", R"("say" """hi"""*)"},
      {"NEAR(a b) OR c*", R"x("NEAR(a" "b)" "OR" "c*"*)x"},
      {"E\u0301den", "\"\u00c9den\"*"},  // NFC
      {"", std::nullopt},
      {" \t\n\u3000", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(bible::match_expression(c.in), c.want);
  }
}

TEST_F(SearchTest, FindsWordsAndPrefixes) {
  // The query with a NUL needs its length, 4 + 1 + 3 + 1 + 5 = 14, or the string would end at the
  // NUL. In the next one the literal is split after \x1f because the "a" of "anoth" would
  // otherwise be read as a further hex digit.
  const struct {
    std::string id, query;
    std::vector<std::string> labels;
  } cases[] = {
      {"en", "love one anoth", {"John 13:34"}},
      {"en", "loved world", {"John 3:16"}},  // Porter stems: "loved" finds the word it was typed as
      {"en", "commend", {"Romans 5:8"}},     // prefix of the last word
      {"en", "\"peace\"", {"John 3:17"}},    // quotes are text
      {"en", "zebra", {}},
      {"en", "- \u2014 AND OR NOT", {}},  // operators and punctuation are plain words, not syntax
      {"ml", "ലോകത്തെ", {"യോഹന്നാൻ 3:16"}},
      {"ml", "ദൈവം", {"യോഹന്നാൻ 3:16"}},  // the last word is a prefix, yet ദൈവത്തിന്റെ starts ദൈവത്, not ദൈവം
      // Control characters separate words; a NUL once made the database answer
      // "unterminated string".
      {"en", std::string("love\0one anoth", 14), {"John 13:34"}},
      {"en", "love\x01one\x1f" "anoth", {"John 13:34"}},
      // A word typed again finds what it finds once.
      {"en", "love one love one anoth", {"John 13:34"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + ": " + c.query);
    EXPECT_EQ(labels(c.id, c.query), c.labels);
  }
}

TEST_F(SearchTest, HitRecordAndShownText) {
  // The stored verse starts with a paragraph sign and has a line break after "world,"; the hit
  // shows neither, with the break turned into a single space.
  const auto hits = bible::search_bible(*store, "en", "only son");
  ASSERT_EQ(hits.size(), 1u);
  const ordered_json j = hits[0];
  EXPECT_EQ(j.dump(), R"({"book":"JHN","chapter":3,"verse":16,"label":"John 3:16",)"
                      R"("text":"For God so loved the world, that he gave his only Son."})");
}

// "grace" is in 150 of the 154 verses: too common to rank, so the first hundred in Bible
// order come back (in a Bible smaller than two pages, still a full page).
TEST_F(SearchTest, AtMostOneHundredHitsInBibleOrderForACommonWord) {
  std::vector<std::string> want;
  // Numeric order matters here: sorted as text, 119:10 would follow 119:1 and the first hundred
  // would be a different set.
  for (int i = 1; i <= 100; ++i) want.push_back("Psalms 119:" + std::to_string(i));
  EXPECT_EQ(labels("en", "grace"), want);
}

TEST_F(SearchTest, EmptyQueryStillBuildsTheIndex) {
  EXPECT_TRUE(bible::search_bible(*store, "en", "   ").empty());
  EXPECT_TRUE(fs::exists(fx.search / "en.fts"));
  // Indexes are made per version, on the first search of that version, so searching English must
  // not create the Malayalam one.
  EXPECT_FALSE(fs::exists(fx.search / "ml.fts"));
}

TEST_F(SearchTest, UnknownVersion) {
  // Caught by hand because the message is checked too; the failure line is reached only when
  // nothing is thrown.
  try {
    bible::search_bible(*store, "nope", "love");
    ADD_FAILURE() << "no error";
  } catch (const core::CommandError& e) {
    EXPECT_STREQ(e.what(), "unknown translation: nope");
  }
}

TEST_F(SearchTest, CrossReferences) {
  const struct {
    std::string id, from;
    std::vector<std::string> refs;
    std::vector<std::string> labels;
  } cases[] = {
      {"en",
       "JHN.3.16",
       {"ROM.5.8", "JHN.13.34", "JHN.3.17", "PSA.119.1"},
       {"Romans 5:8", "John 13:34", "John 3:17", "Psalms 119:1"}},
      {"ml", "JHN.3.16", {"ROM.5.8", "JHN.3.17"}, {"റോമർ 5:8", "യോഹന്നാൻ 3:17"}},
      {"en", "JHN.1.1", {}, {}},
      {"en", "'; DROP TABLE verses; --", {}, {}},
  };
  // Rows come back by falling votes, and a negative count is still listed, so English gives 950,
  // 300, 12, -2. A source verse without rows, or text that is no reference, gives an empty list
  // and no error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + c.from);
    std::vector<std::string> refs, labels;
    for (const auto& r : bible::cross_refs(*store, *crossrefs, c.id, c.from)) {
      refs.push_back(r.reference);
      labels.push_back(r.label);
    }
    EXPECT_EQ(refs, c.refs);
    EXPECT_EQ(labels, c.labels);
  }
  // Runs after the case with SQL in its reference, so it also shows that the tables can still be
  // read.
  const auto related = bible::cross_refs(*store, *crossrefs, "en", "JHN.3.16");
  // Stops the test here on an empty list, since the next line reads the first element.
  ASSERT_FALSE(related.empty());
  const ordered_json j = related[0];
  EXPECT_EQ(j.dump(), R"({"reference":"ROM.5.8","label":"Romans 5:8","book":"ROM","chapter":5,"verse":8,)"
                      R"("text":"But God commends his own love toward us.","votes":950})");
}

TEST_F(SearchTest, CrossReferencesKeepTheThirtyWithMostVotes) {
  const auto related = bible::cross_refs(*store, *crossrefs, "en", "PSA.119.1");
  ASSERT_EQ(related.size(), 30u);
  EXPECT_EQ(related.front().votes, 40);
  // Of votes 1 to 40 the thirty highest are kept, and 40 - 30 + 1 = 11 is the lowest of them.
  EXPECT_EQ(related.back().votes, 11);
}

TEST_F(SearchTest, CrossReferencesOfAnUnknownVersion) {
  // The reference has rows, so the version alone causes the error; an unknown reference would just
  // give an empty list.
  EXPECT_THROW(bible::cross_refs(*store, *crossrefs, "nope", "JHN.3.16"), core::CommandError);
}

}  // namespace
