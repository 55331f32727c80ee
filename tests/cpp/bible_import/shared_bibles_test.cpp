// The Malayalam 1910 and Tamil 1957 USFM archives of the shared test data, read by the
// importer, give exactly the verses of their published verse tables: the same count,
// chapters, books and, verse by verse, the same text.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "../shared_data.h"
#include "bible_import/source.h"

namespace {

using Key = std::tuple<std::string, int, int>;

std::map<Key, std::string> verse_table(const std::filesystem::path& tsv) {
  std::ifstream in(tsv, std::ios::binary);
  std::map<Key, std::string> out;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    const auto t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1);
    out[{line.substr(0, t1), std::stoi(line.substr(t1 + 1, t2 - t1 - 1)), std::stoi(line.substr(t2 + 1, t3 - t2 - 1))}] =
        line.substr(t3 + 1);
  }
  return out;
}

TEST(SharedBibles, UsfmArchivesGiveTheirVerseTablesExactly) {
  const struct {
    const char* id;
    std::size_t verses;
    const char* lang;
  } cases[] = {{"mal1910", 31098, "ml"}, {"tamov1957", 31102, "ta"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    CW_REQUIRE_SHARED_DATA("bibles", c.id, "source-usfm.tar.gz");
    CW_REQUIRE_SHARED_DATA("bibles", c.id, "verses.tsv");
    const auto want = verse_table(test_data::path({"bibles", c.id, "verses.tsv"}));
    ASSERT_EQ(want.size(), c.verses);  // the table itself, as its README counts it

    const bible_import::BibleText got =
        bible_import::read_bible(test_data::path({"bibles", c.id, "source-usfm.tar.gz"}));
    EXPECT_EQ(got.verse_count(), want.size());
    std::size_t differing = 0;
    for (const auto& [key, text] : want) {
      const auto& [book, chapter, verse] = key;
      const std::string* have = got.find(book, chapter, verse);
      if (have != nullptr && *have == text) continue;
      if (++differing <= 5)
        ADD_FAILURE() << book << " " << chapter << ":" << verse << "\n want: " << text
                      << "\n  got: " << (have ? *have : std::string("(missing)"));
    }
    EXPECT_EQ(differing, 0u);
    std::set<std::pair<std::string, int>> chapters;
    for (const auto* b : got.books())
      for (const auto& v : b->verses) chapters.insert({b->usfm, v.chapter});
    EXPECT_EQ(got.books().size(), 66u);
    EXPECT_EQ(chapters.size(), 1189u);
    EXPECT_EQ(got.about.lang, c.lang);  // told from the script: USFM does not say
  }
}

}  // namespace
