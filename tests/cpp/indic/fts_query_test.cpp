// How a typed search becomes an FTS5 match expression, bounded whatever is typed.
#include "indic/fts_query.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string repeat(const std::string& word, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += word + " ";
  return out;
}

std::string numbered_words(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += "w" + std::to_string(i) + " ";
  return out;
}

TEST(FtsQueryWords, RepeatsOnceControlsAsSpacesAndBounded) {
  const struct {
    const char* name;
    std::string typed;
    std::optional<std::string> want;
  } cases[] = {
      {"ordinary", "love one anoth", R"("love" "one" "anoth"*)"},
      {"a repeated word once", "grace amazing grace sweet", R"("grace" "amazing" "sweet"*)"},
      // The exact word narrows the prefix, so both stay.
      {"the last word typed before", "holy holy holy", R"("holy" "holy"*)"},
      {"thousands of one word", repeat("the", 4000), R"("the" "the"*)"},
      {"different case is a different word", "The the", R"("The" "the"*)"},
      {"a NUL", std::string("love\0one", 8), R"("love" "one"*)"},
      {"other control characters", "a\x01" "b\x1f" "c", R"("a" "b" "c"*)"},
      {"only control characters", std::string("\0\x02", 2), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fts::match_expression(c.typed), c.want);
  }
}

TEST(FtsQueryWords, AtMostSixtyFourTermsTheTypedLastOneAmongThem) {
  const auto words = fts::query_words(numbered_words(100) + "last");
  ASSERT_EQ(words.size(), fts::kMaxQueryTerms);
  EXPECT_EQ(words.front(), "w0");
  EXPECT_EQ(words[fts::kMaxQueryTerms - 2], "w62");
  EXPECT_EQ(words.back(), "last");
  // Repeats do not use up the budget.
  EXPECT_EQ(fts::query_words(repeat("a b", 200) + "c"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(FtsQueryWords, AtMostAThousandCharactersAreRead) {
  // 998 letters, a space, then a word: only its first letter is within the first 1,000.
  EXPECT_EQ(fts::query_words(std::string(998, 'x') + " yz"), (std::vector<std::string>{std::string(998, 'x'), "y"}));
  // Counted in characters, not bytes: 1,000 Malayalam letters are all read.
  const std::string ma = "\u0d2e";
  std::string text;
  for (int i = 0; i < 1000; ++i) text += ma;
  EXPECT_EQ(fts::query_words(text + ma).at(0), text);
  EXPECT_EQ(fts::query_words(std::string(5000000, 'y')).at(0).size(), fts::kMaxQueryChars);
}

}  // namespace
