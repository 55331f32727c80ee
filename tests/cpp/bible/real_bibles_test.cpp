// The commands over real Bibles: WEB, the Malayalam 1910 and the Tamil 1957 Bibles of the
// shared test data, converted from their original USFM by tools/bibles, and the
// OpenBible.info cross references.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <tuple>

#include "bible/books.h"
#include "bible/passages.h"
#include "bible/search.h"
#include "fixture.h"
#include "indic/fts_query.h"
#include "util/unicode.h"

namespace {

using namespace bible_test;
using VerseKey = std::tuple<std::string, std::int64_t, std::int64_t>;

// Verse keys of a shared verses.tsv, read here so expectations come from the data.
std::set<VerseKey> verse_keys(const std::string& id) {
  std::ifstream in(shared_data() / "bibles" / id / "verses.tsv");
  std::set<VerseKey> out;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    const auto t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1);
    out.emplace(line.substr(0, t1), std::stoll(line.substr(t1 + 1, t2 - t1 - 1)),
                std::stoll(line.substr(t2 + 1, t3 - t2 - 1)));
  }
  return out;
}

// The words of a verse text, without the punctuation around them.
std::set<std::string> words_of(const std::string& text) {
  static const std::u32string kPunct = U".,;:!?“”‘’\"'()[]-—";
  std::set<std::string> out;
  for (const auto& w : unicode::split_whitespace(text)) {
    std::u32string u = unicode::to_u32(w);
    while (!u.empty() && kPunct.find(u.back()) != std::u32string::npos) u.pop_back();
    while (!u.empty() && kPunct.find(u.front()) != std::u32string::npos) u.erase(0, 1);
    out.insert(unicode::to_utf8(u));
  }
  return out;
}

class RealBibles : public ::testing::Test {
 protected:
  static bool have_all() {
    for (const char* id : {"engweb", "mal1910", "tamov1957"})
      if (test_data::missing({"bibles", id, "source-usfm.tar.gz"}) || test_data::missing({"bibles", id, "verses.tsv"}))
        return false;
    return !test_data::missing({"crossrefs", "cross_references.txt"});
  }

  static void SetUpTestSuite() {
    if (!have_all()) return;  // each test says why in SetUp
    for (const char* id : {"engweb", "mal1910", "tamov1957"}) real_bible(id);
    real_crossrefs();
  }

  void SetUp() override {
    for (const char* id : {"engweb", "mal1910", "tamov1957"}) {
      CW_REQUIRE_SHARED_DATA("bibles", id, "source-usfm.tar.gz");
      CW_REQUIRE_SHARED_DATA("bibles", id, "verses.tsv");
    }
    CW_REQUIRE_SHARED_DATA("crossrefs", "cross_references.txt");
    for (const char* id : {"engweb", "mal1910", "tamov1957"})
      fs::create_symlink(real_bible(id), fx.resource / (std::string(id) + ".sqlite"));
    store = fx.open();
    crossrefs = std::make_unique<core::Locked<sql::Db>>(bible_store::open_untrusted(real_crossrefs()));
  }

  StoreFixture fx;
  std::unique_ptr<bible_store::BibleStore> store;
  std::unique_ptr<core::Locked<sql::Db>> crossrefs;
};

TEST_F(RealBibles, Versions) {
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& v : store->versions()) got.emplace_back(v.id, v.lang);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"mal1910", "ml"}, {"tamov1957", "ta"}, {"engweb", "en"}}));  // sorted by title
}

TEST_F(RealBibles, References) {
  const struct {
    std::string id, input;
    std::optional<bible::Reference> want;
  } cases[] = {
      {"engweb", "jn 3:16", bible::Reference{"JHN", 3, 16, std::nullopt}},
      {"engweb", "Ps. 23", bible::Reference{"PSA", 23, std::nullopt, std::nullopt}},
      {"engweb", "1 Cor 13:4-7", bible::Reference{"1CO", 13, 4, 7}},
      {"engweb", "Gen 51", std::nullopt},
      {"engweb", "യോഹന്നാൻ 3:16", bible::Reference{"JHN", 3, 16, std::nullopt}},
      {"mal1910", "യോഹന്നാൻ 3:16", bible::Reference{"JHN", 3, 16, std::nullopt}},
      {"mal1910", "സങ്കീർത്തനങ്ങൾ 23", bible::Reference{"PSA", 23, std::nullopt, std::nullopt}},
      {"tamov1957", "யோவான் 3:16", bible::Reference{"JHN", 3, 16, std::nullopt}},
      {"tamov1957", "jn 3:16", bible::Reference{"JHN", 3, 16, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + ": " + c.input);
    EXPECT_EQ(bible::parse_reference(*store, c.id, c.input), c.want);
  }
}

TEST_F(RealBibles, MalayalamBookNamesInLabels) {
  const auto books = bible::bible_books(*store, "mal1910");
  ASSERT_EQ(books.size(), 66u);
  for (const auto& b : books) {
    SCOPED_TRACE(b.usfm);
    EXPECT_EQ(b.name, std::string(*bible::malayalam_name(b.usfm)));
  }
  const auto rows = bible::bible_passage(*store, {"engweb", "mal1910", "tamov1957"}, "JHN", 3, 16, std::nullopt);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].refs, (std::vector<std::string>{"John 3:16", "യോഹന്നാൻ 3:16", "யோவான் 3:16"}));
  for (const auto& h : bible::search_bible(*store, "mal1910", "ലോകത്തെ സ്നേഹിച്ചു")) {
    SCOPED_TRACE(h.label);
    EXPECT_EQ(h.label, bible::reference_label(*bible::malayalam_name(h.book), h.chapter, h.verse));
  }
}

TEST_F(RealBibles, EnglishSearch) {
  const auto hits = bible::search_bible(*store, "engweb", "love one anoth");
  std::vector<std::string> labels;
  for (const auto& h : hits) labels.push_back(h.label);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "John 13:34"), labels.end());
  EXPECT_EQ(bible::search_bible(*store, "engweb", "the").size(), 100u);
}

// Which hundred verses a search answers, against the plain statements over the same
// index: a query found in at most half of the verses is ranked exactly as before; one
// found in more ("the", "and", "of the") answers the first hundred matches in Bible order.
TEST_F(RealBibles, CommonWordsAnswerInBibleOrderRarerOnesByRank) {
  const struct {
    std::string id, query;
    bool by_rank;
  } cases[] = {
      {"engweb", "the", false},   {"engweb", "and", false},  {"engweb", "of the", false},
      {"engweb", "he", true},     {"engweb", "lord", true},  {"engweb", "love", true},
      {"engweb", "grace", true},  {"engweb", "love one anoth", true},
      {"mal1910", "യഹോവ", true},  {"tamov1957", "கர்த்தர்", true},
      // Typed in Latin letters: the words in the text or their keys in the keyed text.
      {"mal1910", "yahova", true}, {"mal1910", "daivam yahova", true}, {"tamov1957", "karthar", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + ": " + c.query);
    const auto hits = bible::search_bible(*store, c.id, c.query);
    sql::Db index = store->open_search_index(c.id);
    const std::int64_t verses = index.scalar_int("SELECT count(*) FROM v");
    const auto expression = c.id == "engweb" ? bible::match_expression(c.query)
                                             : fts::match_expression(c.query, "text", "latin");
    ASSERT_TRUE(expression);
    auto count = index.prepare("SELECT count(*) FROM v WHERE v MATCH ?1");
    count.bind(1, *expression);
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.int64(0) <= verses / 2, c.by_rank) << count.int64(0) << " of " << verses;

    auto plain = index.prepare(c.by_rank ? "SELECT book, chapter, verse FROM v WHERE v MATCH ?1 ORDER BY rank, rowid LIMIT 100"
                                         : "SELECT book, chapter, verse FROM v WHERE v MATCH ?1 ORDER BY rowid LIMIT 100");
    plain.bind(1, *expression);
    std::vector<VerseKey> want, got;
    while (plain.step()) want.emplace_back(plain.text(0), plain.int64(1), plain.int64(2));
    for (const auto& h : hits) got.emplace_back(h.book, h.chapter, h.verse);
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(got, want);
  }
}

// Indian scripts: the first word of the query is matched as a whole word (never a piece
// of a longer word split at a vowel sign, virama or joiner), and the verse it was taken
// from is found.
TEST_F(RealBibles, IndicSearchFindsWholeWords) {
  const struct {
    std::string id, query, expect_label;
  } cases[] = {
      {"mal1910", "ലോകത്തെ സ്നേഹിച്ചു", "യോഹന്നാൻ 3:16"},
      {"mal1910", "ഇടയനാകുന്നു", "സങ്കീർത്തനങ്ങൾ 23:1"},
      {"mal1910", "വിശ്വസിക്കുന്ന ഏവനും", "യോഹന്നാൻ 3:16"},
      {"tamov1957", "உலகத்தில் அன்பு", "யோவான் 3:16"},
      {"tamov1957", "மேய்ப்பராயிருக்கிறார்", "சங்கீதம் 23:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + ": " + c.query);
    const auto hits = bible::search_bible(*store, c.id, c.query);
    ASSERT_FALSE(hits.empty());
    const std::string first = unicode::split_whitespace(c.query)[0];
    bool found = false;
    for (const auto& h : hits) {
      if (unicode::split_whitespace(c.query).size() > 1) {
        EXPECT_TRUE(words_of(h.text).count(first)) << h.text;
      }
      found = found || h.label == c.expect_label;
    }
    EXPECT_TRUE(found);
  }
}

// Latin-typed queries find the verse in the Malayalam and Tamil Bibles, spelled the way
// people type them; the verse the words were taken from ranks first.
TEST_F(RealBibles, LatinSearchOfIndicVersions) {
  const struct {
    std::string id, query, expect_label;
  } cases[] = {
      {"mal1910", "yahova ente idayanakunnu", "സങ്കീർത്തനങ്ങൾ 23:1"},
      {"mal1910", "Yahowa ende idayanaakunnu", "സങ്കീർത്തനങ്ങൾ 23:1"},
      {"mal1910", "lokatthe snehichu", "യോഹന്നാൻ 3:16"},
      {"tamov1957", "karthar en meypparayirukkirar", "சங்கீதம் 23:1"},
      {"tamov1957", "kartar en meypparaayirukkiraar", "சங்கீதம் 23:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + ": " + c.query);
    const auto hits = bible::search_bible(*store, c.id, c.query);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front().label, c.expect_label);
  }
  const auto texts = [&](const std::string& id, const std::string& query) {
    std::vector<std::string> out;
    for (const auto& h : bible::search_bible(*store, id, query)) out.push_back(h.label + " " + h.text);
    return out;
  };
  EXPECT_EQ(texts("mal1910", "xyzzy yahova"), std::vector<std::string>{});
  EXPECT_EQ(texts("tamov1957", "xyzzy plugh"), std::vector<std::string>{});
  // A version in Latin letters is searched as before: by its words, not their keys.
  EXPECT_EQ(texts("engweb", "lurt"), std::vector<std::string>{});
}

// A word with a zero-width non-joiner is one word, found whole: every hit has a word
// beginning with it (the query is one word, so it is also a prefix).
TEST_F(RealBibles, MalayalamWordWithZwnj) {
  std::ifstream in(shared_data() / "bibles" / "mal1910" / "verses.tsv");
  std::string line, word;
  while (word.empty() && std::getline(in, line)) {
    for (const auto& w : words_of(line.substr(line.rfind('\t') + 1)))
      if (w.find("\u200c") != std::string::npos && unicode::length(w) > 3) word = w;
  }
  ASSERT_FALSE(word.empty());
  SCOPED_TRACE(word);
  const auto hits = bible::search_bible(*store, "mal1910", word);
  ASSERT_FALSE(hits.empty());
  for (const auto& h : hits) {
    SCOPED_TRACE(h.label);
    bool has = false;
    for (const auto& w : words_of(h.text)) has = has || w.rfind(word, 0) == 0;
    EXPECT_TRUE(has) << h.text;
  }
}

// WEB + Malayalam + Tamil side by side: one row per verse number that any of them has, an
// empty slot exactly where a version lacks that verse.
TEST_F(RealBibles, ParallelColumnsAlignByVerseNumber) {
  const std::vector<std::string> ids = {"engweb", "mal1910", "tamov1957"};
  std::vector<std::set<VerseKey>> keys;
  for (const auto& id : ids) keys.push_back(verse_keys(id));
  const struct {
    std::string book;
    std::int64_t chapter;
  } chapters[] = {{"ROM", 16}, {"DEU", 13}, {"3JN", 1}, {"EXO", 7}, {"ACT", 8}, {"JHN", 3}};
  for (const auto& c : chapters) {
    SCOPED_TRACE(c.book + " " + std::to_string(c.chapter));
    const auto rows = bible::bible_chapter(*store, ids, c.book, c.chapter);
    std::set<std::int64_t> nums;
    for (const auto& k : keys)
      for (const auto& [b, ch, v] : k)
        if (b == c.book && ch == c.chapter) nums.insert(v);
    ASSERT_EQ(rows.size(), nums.size());
    for (const auto& row : rows) {
      SCOPED_TRACE(row.num);
      std::string want_id;
      for (std::size_t k = 0; k < ids.size(); ++k) {
        const bool has = keys[k].count({c.book, c.chapter, row.num}) > 0;
        EXPECT_EQ(row.texts[k].empty(), !has) << ids[k];
        if (has && want_id.empty()) want_id = c.book + "." + std::to_string(c.chapter) + "." + std::to_string(row.num);
      }
      EXPECT_EQ(row.id, want_id);
    }
  }
}

TEST_F(RealBibles, CrossReferencesOfJohn316) {
  const auto related = bible::cross_refs(*store, *crossrefs, "engweb", "JHN.3.16");
  ASSERT_FALSE(related.empty());
  EXPECT_LE(related.size(), 30u);
  const auto books = bible::bible_books(*store, "engweb");
  const auto top = crossrefs->with([](sql::Db& x) {
    return x.scalar_text(
        "SELECT to_reference FROM cross_references WHERE from_reference = 'JHN.3.16' ORDER BY votes DESC LIMIT 1");
  });
  EXPECT_EQ(related.front().reference, top);
  for (std::size_t i = 0; i < related.size(); ++i) {
    const auto& r = related[i];
    SCOPED_TRACE(r.reference);
    if (i) {
      EXPECT_GE(related[i - 1].votes, r.votes);
    }
    EXPECT_FALSE(r.text.empty());
    const auto book = std::find_if(books.begin(), books.end(), [&](const auto& b) { return b.usfm == r.book; });
    ASSERT_NE(book, books.end());
    EXPECT_EQ(r.label, bible::reference_label(book->name, r.chapter, r.verse));
  }
}

// The Malayalam 1910 Bible numbers some verses differently: references to verses it lacks
// are left out there, and kept in the Tamil Bible, which has them.
TEST_F(RealBibles, CrossReferencesToVersesAVersionLacks) {
  int checked = 0;
  for (const char* missing : {"EXO.7.25", "ROM.16.27", "ACT.28.31", "DEU.29.29", "SNG.6.13"}) {
    SCOPED_TRACE(missing);
    std::string from;
    crossrefs->with([&](sql::Db& x) {
      auto q = x.prepare(
          "SELECT from_reference FROM cross_references c WHERE to_reference = ?1 AND "
          "(SELECT count(*) FROM cross_references d WHERE d.from_reference = c.from_reference AND d.votes > c.votes) "
          "< 25 LIMIT 1");
      q.bind(1, missing);
      if (q.step()) from = q.text(0);
    });
    if (from.empty()) continue;  // no verse lists it among its first 25
    ++checked;
    auto refs = [&](const std::string& id) {
      std::set<std::string> out;
      for (const auto& r : bible::cross_refs(*store, *crossrefs, id, from)) out.insert(r.reference);
      return out;
    };
    EXPECT_EQ(refs("mal1910").count(missing), 0u);
    EXPECT_EQ(refs("tamov1957").count(missing), 1u);
  }
  EXPECT_GE(checked, 2);
}

}  // namespace
