// Chapters and passages side by side: alignment by verse number, empty slots, labels.
#include "bible/passages.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/errors.h"
#include "fixture.h"

namespace {

using namespace bible_test;
using bible::ChapterRow;
using bible::PassageRow;
using S = std::vector<std::string>;

// Four small Bibles, written afresh for each test, with a store opened over them. `fx` is declared
// before `store` so that the store is destroyed first, while the temporary folder its files live
// in still exists.
struct PassagesTest : ::testing::Test {
  StoreFixture fx;
  std::unique_ptr<bible_store::BibleStore> store;
  void SetUp() override {
    // a: JHN 3:1-4 and 3:16-18. b lacks verse 3 and 17,
    // m is Malayalam and lacks verse 1, x has no John at all.
    write_bible(fx.resource / "a.sqlite", "A", "English", {{"JHN", "John", "John", 21}},
                {{"JHN", 3, "1", "a1"},
                 {"JHN", 3, "2", "a2"},
                 {"JHN", 3, "3", "a3"},
                 {"JHN", 3, "4", "a4"},
                 {"JHN", 3, "16", "\u00b6 For God  so\nloved\tthe world. "},
                 {"JHN", 3, "17", "a17"},
                 {"JHN", 3, "18", std::nullopt},
                 {"JHN", 4, "1", "a4:1"}});
    // The short name "Jn" differs from the long name "John", so a label shows which of the two was
    // used.
    write_bible(fx.resource / "b.sqlite", "B", "English", {{"JHN", "Jn", "John", 21}},
                {{"JHN", 3, "1", "b1"}, {"JHN", 3, "2", "b2"}, {"JHN", 3, "4", "b4"}, {"JHN", 3, "16", "b16"}});
    // Verse 16 is stored twice. `write_bible` numbers rows in list order, so "m16 again" has the
    // higher canon_order and is the text the tests expect.
    write_bible(fx.resource / "m.sqlite", "M", "Malayalam", {{"JHN", "യോഹ.", "യോഹന്നാൻ", 21}},
                {{"JHN", 3, "2", "m2"}, {"JHN", 3, "3", "m3"}, {"JHN", 3, "16", "m16"}, {"JHN", 3, "16", "m16 again"}});
    write_bible(fx.resource / "x.sqlite", "X", "English", {{"GEN", "Genesis", "Genesis", 50}},
                {{"GEN", 1, "1", "x"}});
    // Opened last, when all four files are already in the resource folder.
    store = fx.open();
  }
};

TEST(ShownText, Cases) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"plain", "plain"},
      {"\u00b6 For God", "For God"},
      {"a\u00b6b", "ab"},
      {"line\nbreak  and\t\ttabs", "line break and tabs"},
      {"  \u2003wide\u00a0space\u3000 ", "wide space"},
      {"\u00b6", ""},
      {"", ""},
      {"ക്\u200dഷ ന്‌", "ക്\u200dഷ ന്‌"},  // joiners are not white space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(bible::shown_text(c.in), c.want);
  }
}

// The rows are the union of the verse numbers in the three versions, with texts in the order the
// versions were asked for. Verse 4:1 of a must not leak in.
TEST_F(PassagesTest, ChapterAlignsByVerseNumber) {
  const auto rows = bible::bible_chapter(*store, {"a", "b", "m"}, "JHN", 3);
  const std::vector<ChapterRow> want = {
      {"JHN.3.1", 1, S{"a1", "b1", ""}},
      {"JHN.3.2", 2, S{"a2", "b2", "m2"}},
      {"JHN.3.3", 3, S{"a3", "", "m3"}},
      {"JHN.3.4", 4, S{"a4", "b4", ""}},
      {"JHN.3.16", 16, S{"For God so loved the world.", "b16", "m16 again"}},  // a later verse replaces
      {"JHN.3.17", 17, S{"a17", "", ""}},
      {"JHN.3.18", 18, S{"", "", ""}},  // stored NULL reads as empty
  };
  // Fatal on a mismatch, because the loop indexes `want` by the positions of `rows`.
  ASSERT_EQ(rows.size(), want.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].id, want[i].id);
    EXPECT_EQ(rows[i].num, want[i].num);
    EXPECT_EQ(rows[i].texts, want[i].texts);
  }
}

// b and m together have verses 1, 2, 3, 4 and 16, hence five rows. Index 2 is verse 3, which b
// lacks, so its id can only come from m.
TEST_F(PassagesTest, RowIdComesFromTheFirstVersionThatHasTheVerse) {
  const auto rows = bible::bible_chapter(*store, {"b", "m"}, "JHN", 3);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[2].num, 3);
  EXPECT_EQ(rows[2].texts, (S{"", "m3"}));
  EXPECT_EQ(rows[2].id, "JHN.3.3");
}

// Each case gives an empty result and no exception, unlike an unknown version (see Errors).
// Chapter 21 is within the book's chapter count but has no stored verses.
TEST_F(PassagesTest, ChapterEmptyCases) {
  const struct {
    std::string name;
    S translations;
    std::string book;
    std::int64_t chapter;
  } cases[] = {
      {"no versions", {}, "JHN", 3},
      {"unknown book", {"a"}, "XYZ", 3},
      {"chapter without verses", {"a", "b"}, "JHN", 21},
      {"negative chapter", {"a"}, "JHN", -1},
      {"book the version lacks", {"x"}, "JHN", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(bible::bible_chapter(*store, c.translations, c.book, c.chapter).empty());
  }
}

// Both ends are inclusive, and an end counts only with a start. All of b's verses are also in a,
// so the expected numbers are those of a, including 18, whose text is NULL.
TEST_F(PassagesTest, PassageRanges) {
  using O = std::optional<std::int64_t>;
  const struct {
    std::string name;
    O start, end;
    std::vector<std::int64_t> nums;
  } cases[] = {
      {"one verse", 16, std::nullopt, {16}},
      {"a range", 2, 4, {2, 3, 4}},
      {"whole chapter", std::nullopt, std::nullopt, {1, 2, 3, 4, 16, 17, 18}},
      {"end without start is the whole chapter", std::nullopt, 2, {1, 2, 3, 4, 16, 17, 18}},
      {"backwards", 18, 16, {}},
      {"past the end", 40, 50, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int64_t> nums;
    for (const auto& r : bible::bible_passage(*store, {"a", "b"}, "JHN", 3, c.start, c.end)) nums.push_back(r.num);
    EXPECT_EQ(nums, c.nums);
  }
}

// `refs` runs parallel to `texts`: x still gets a label although its text is empty.
TEST_F(PassagesTest, PassageLabelsPerVersion) {
  const auto rows = bible::bible_passage(*store, {"b", "m", "x"}, "JHN", 3, 16, std::nullopt);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "JHN.3.16");
  EXPECT_EQ(rows[0].texts, (S{"b16", "m16 again", ""}));
  // b's own short name; the Malayalam table's name in m; the code where x lacks the book
  EXPECT_EQ(rows[0].refs, (S{"Jn 3:16", "യോഹന്നാൻ 3:16", "JHN 3:16"}));
  // The ordered JSON type keeps insertion order, so the dump also fixes the order of the keys.
  const ordered_json j = rows[0];
  EXPECT_EQ(j.dump(), R"({"id":"JHN.3.16","num":16,"texts":["b16","m16 again",""],"refs":["Jn 3:16",")"
                      "\u0d2f\u0d4b\u0d39\u0d28\u0d4d\u0d28\u0d3e\u0d7b 3:16\",\"JHN 3:16\"]}");
}

// The last case fixes the order of the checks: an unknown version is reported before a repeated
// one.
TEST_F(PassagesTest, Errors) {
  const struct {
    std::string name;
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {"chapter, unknown version", [&] { bible::bible_chapter(*store, {"a", "nope"}, "JHN", 3); },
       "unknown translation: nope"},
      {"passage, same version twice", [&] { bible::bible_passage(*store, {"a", "b", "a"}, "JHN", 3, 1, 2); },
       "Choose two different Bible versions."},
      {"passage, unknown version named twice", [&] { bible::bible_passage(*store, {"nope", "nope"}, "JHN", 3, 1, 2); },
       "unknown translation: nope"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Two passages over the same versions asked in opposite orders must both finish: the
// locks are taken in one global order, whatever order the request names them in.
TEST_F(PassagesTest, OppositeOrdersDoNotDeadlock) {
  // Shared by the three threads, hence atomic.
  std::atomic<int> done{0};
  // `ids` is taken by value, so each thread has its own list, while `store` and `done` are shared
  // by reference and must outlive the joins.
  auto work = [&](S ids) {
    // Many rounds make it likely that the threads overlap while holding locks.
    for (int i = 0; i < 300; ++i) bible::bible_passage(*store, ids, "JHN", 3, std::nullopt, std::nullopt);
    ++done;
  };
  std::thread t1(work, S{"a", "b", "m"});
  std::thread t2(work, S{"m", "b", "a"});
  std::thread t3(work, S{"b", "a"});
  // A deadlock would show as a hang in these joins, not as a failed expectation.
  t1.join();
  t2.join();
  t3.join();
  EXPECT_EQ(done.load(), 3);
}

}  // namespace
