// The per-version search index: built on first use, reused while the stamp matches,
// rebuilt when it does not, and never left half-written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "bible_store/store.h"
#include "fixtures.h"
#include "indic/latin_key.h"

namespace {

namespace fs = std::filesystem;

using bible_store::BibleStore;
using fixtures::BibleShape;
using fixtures::make_bible;
using fixtures::TempDir;
using fixtures::Verse;
using ::testing::ElementsAre;

// Holds one Bible with the id web. The store stays null until open_with() has run, so each test
// calls that before it asks for an index.
struct IndexTest : ::testing::Test {
  TempDir dir;
  fs::path bibles = dir / "bibles";
  fs::path search = dir / "search";  // not there yet: the first build makes it
  std::unique_ptr<BibleStore> store;

  void open_with(const BibleShape& shape) {
    fs::create_directories(bibles);
    make_bible(bibles / "web.sqlite", shape);
    // The resource folder none does not exist, so the store finds Bibles in the bibles folder
    // alone.
    store = BibleStore::open(dir / "none", bibles, search);
  }
  // Opens the index through the store on each call, so a missing or outdated one is built before
  // the query runs. The argument is a complete match expression, which lets callers quote words,
  // add a prefix star or name a column. Results come in rowid order, written like "JHN 13:34".
  std::vector<std::string> search_for(const std::string& match) {
    sql::Db index = store->open_search_index("web");
    auto q = index.prepare("SELECT book || ' ' || chapter || ':' || verse FROM v WHERE v MATCH ?1 ORDER BY rowid");
    q.bind(1, match);
    std::vector<std::string> out;
    while (q.step()) out.push_back(q.text(0));
    return out;
  }
};

TEST_F(IndexTest, FirstUseBuildsTheIndexWithNormalisedRows) {
  // Each verse tests one rule: the paragraph sign is dropped and runs of white space become one
  // space; a null text becomes an empty one; +176 is read as 176, while 16a is no plain number and
  // becomes 0.
  open_with({.revision = 4,
             .verses = {{"GEN", 1, "GEN.1.1", "\xC2\xB6 In the  beginning\nGod created"},
                        {"PSA", 119, "PSA.119.+176", std::nullopt},
                        {"JHN", 3, "JHN.3.16a", "For God so loved the world"}}});
  sql::Db index = store->open_search_index("web");
  // r4 is the revision and n3 the number of verses, where the verse without text counts too.
  EXPECT_EQ(index.scalar_text("SELECT value FROM info WHERE key='stamp'"), "v4:r4:n3:" + indic::latin_derivation());
  auto rows = index.prepare("SELECT text, book, chapter, verse FROM v ORDER BY rowid");
  std::vector<std::string> got;
  while (rows.step())
    got.push_back(rows.text(0) + "|" + rows.text(1) + "|" + std::to_string(rows.int64(2)) + "|" +
                  std::to_string(rows.int64(3)));
  EXPECT_THAT(got, ElementsAre("In the beginning God created|GEN|1|1", "|PSA|119|176", "For God so loved the world|JHN|3|0"));
  // Each verse's length in words, by rowid, as the ranking reads it.
  const std::string lengths = index.scalar_text("SELECT hex(tokens) FROM lengths");
  // Four bytes for each verse, lowest byte first: 5 words in "In the beginning God created", 0 for
  // the null text, 6 in "For God so loved the world".
  EXPECT_EQ(lengths, "05000000" "00000000" "06000000");
  EXPECT_FALSE(fs::exists(search / "web.fts.tmp"));
  EXPECT_THROW(index.exec("DELETE FROM v"), sql::SqliteError);  // the caller's copy is read only
}

TEST_F(IndexTest, MatchesStemsPrefixesAndWholeIndicWords) {
  open_with({.verses = {{"JHN", 13, "JHN.13.34", "that ye love one another"},
                        {"MAT", 6, "MAT.6.9", "After this manner therefore pray ye"},
                        // Malayalam: the vowel signs and virama are part of the word.
                        {"LUK", 11, "LUK.11.1", "\xE0\xB4\xAA\xE0\xB5\x8D\xE0\xB4\xB0\xE0\xB4\xBE\xE0\xB5\xBC\xE0\xB4\xA4\xE0\xB5\x8D\xE0\xB4\xA5\xE0\xB4\xA8 \xE0\xB4\x9A\xE0\xB5\x86\xE0\xB4\xAF\xE0\xB5\x8D\xE0\xB4\xA4\xE0\xB5\x81"}}});
  EXPECT_THAT(search_for("\"loving\""), ElementsAre("JHN 13:34"));          // porter stem
  EXPECT_THAT(search_for("text : \"pra\"*"), ElementsAre("MAT 6:9"));        // prefix (the keyed Latin of the
                                                                              // Malayalam verse starts "pra" too)
  EXPECT_THAT(search_for("\"\xE0\xB4\xAA\xE0\xB5\x8D\xE0\xB4\xB0\xE0\xB4\xBE\xE0\xB5\xBC\xE0\xB4\xA4\xE0\xB5\x8D\xE0\xB4\xA5\xE0\xB4\xA8\""),
              ElementsAre("LUK 11:1"));
  // Only the consonant "പ" must not match the whole word: it is not split at the virama.
  EXPECT_THAT(search_for("\"\xE0\xB4\xAA\""), ElementsAre());
}

TEST_F(IndexTest, MalayalamAndTamilVersesCarryTheirLatinKeys) {
  open_with({.verses = {{"PSA", 23, "PSA.23.1", "യഹോവ എന്റെ ഇടയനാകുന്നു"},
                        {"PSA", 23, "PSA.23.2", "கர்த்தர் என் மேய்ப்பர்"},
                        {"PSA", 23, "PSA.23.3", "The Lord is my shepherd"}}});
  sql::Db index = store->open_search_index("web");
  // Two of the three verses have a Latin key, the Malayalam and the Tamil one.
  EXPECT_EQ(index.scalar_text("SELECT value FROM info WHERE key='latin'"), "2");
  EXPECT_EQ(index.scalar_int("SELECT count(*) FROM v WHERE latin IS NULL"), 1);  // the English verse
  // The search word goes through latin_key() like the verse did, so both sides are compared as
  // keys and the spelling need not match letter for letter.
  EXPECT_THAT(search_for("latin : \"" + indic::latin_key("yahowa") + "\""), ElementsAre("PSA 23:1"));
  EXPECT_THAT(search_for("latin : \"" + indic::latin_key("kartar") + "\""), ElementsAre("PSA 23:2"));
  // The English verse contains Lord in its text, but the query is limited to the latin column,
  // which is null for that verse.
  EXPECT_THAT(search_for("latin : \"" + indic::latin_key("lord") + "\""), ElementsAre());
}

TEST_F(IndexTest, CurrentIndexIsReusedAndAChangedStampRebuildsIt) {
  open_with({.revision = 1});
  store->open_search_index("web");
  {
    // A row only this copy of the index has: it survives as long as nothing is rebuilt.
    sql::Db rw((search / "web.fts").string());
    // Written straight into the file, past the store's read-only copy. The stamp is not touched,
    // so the store still takes the index as current.
    rw.run("INSERT INTO v (text, book, chapter, verse) VALUES ('marker', 'XXX', 1, 1)");
  }
  EXPECT_THAT(search_for("marker"), ElementsAre("XXX 1:1"));

  // The same id with a new revision (as a re-download installs it).
  make_bible(dir / "new.sqlite", {.revision = 2});
  fs::rename(dir / "new.sqlite", bibles / "web2.sqlite");
  // The id stays web while the revision goes from 1 to 2. The stamp in the old index no longer
  // matches, and the rebuild drops the marker row.
  store->install_file("web", bibles / "web2.sqlite", true);
  EXPECT_THAT(search_for("marker"), ElementsAre());
  sql::Db index = store->open_search_index("web");
  EXPECT_EQ(index.scalar_text("SELECT value FROM info WHERE key='stamp'"), "v4:r2:n2:" + indic::latin_derivation());
}

// An index of the layout before the table of verse lengths is built again once, on its
// next use, and then kept.
TEST_F(IndexTest, AnIndexOfTheEarlierLayoutIsRebuiltOnce) {
  open_with({.revision = 1});
  store->open_search_index("web");
  const std::string stamp = store->open_search_index("web").scalar_text("SELECT value FROM info WHERE key='stamp'");
  {
    sql::Db rw((search / "web.fts").string());
    rw.exec("DROP TABLE lengths");
    // substr(2) cuts off the leading "v4", so "v4:r1:n2:..." becomes "v3:r1:n2:...". Revision and
    // verse count still agree, which leaves the layout number as the only reason to rebuild.
    rw.run("UPDATE info SET value = ?1 WHERE key = 'stamp'", "v3" + stamp.substr(2));
  }
  EXPECT_TRUE(store->open_search_index("web").has_table("lengths"));
  {
    sql::Db rw((search / "web.fts").string());
    // Added after the rebuild. If the new stamp were not stored properly, the next opening would
    // build again and this row would be lost.
    rw.run("INSERT INTO v (text, book, chapter, verse) VALUES ('marker', 'XXX', 1, 1)");
  }
  EXPECT_THAT(search_for("marker"), ElementsAre("XXX 1:1")) << "rebuilt only once";
}

TEST_F(IndexTest, UnreadableIndexFilesAreRebuilt) {
  // The two cases fail differently: the text is no database at all, while SQLite opens an empty
  // file without complaint as a database that has no tables and so no stamp.
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"garbage", "not a database, just some text"},
      {"empty", ""},
  };
  open_with({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed in the first round, when no index has been built and the folder is not there yet.
    fs::create_directories(search);
    // In the second round this overwrites the good index that the first round left behind.
    std::ofstream(search / "web.fts", std::ios::binary | std::ios::trunc) << c.content;
    EXPECT_THAT(search_for("beginning"), ElementsAre("GEN 1:1"));
  }
}

TEST_F(IndexTest, FailedBuildLeavesNoFilesAndAnswersTheDatabaseError) {
  // The verses table lacks a column the build reads, so the build fails on a Bible that the store
  // has already accepted.
  open_with({.with_canon_order = false});
  try {
    store->open_search_index("web");
    ADD_FAILURE() << "no error";
  } catch (const sql::SqliteError& e) {
    EXPECT_EQ(std::string(e.what()), "no such column: canon_order");
  }
  EXPECT_FALSE(fs::exists(search / "web.fts.tmp"));
  EXPECT_FALSE(fs::exists(search / "web.fts"));
  // An id the store does not know raises CommandError, unlike the database error above.
  EXPECT_THROW(store->open_search_index("kjv"), core::CommandError);
}

TEST_F(IndexTest, RemovingTheIndexDeletesOnlyThatVersionsFile) {
  open_with({});
  store->open_search_index("web");
  // Its content does not matter, because the file is only checked for existence.
  std::ofstream(search / "kjv.fts") << "x";
  store->remove_search_index("web");
  EXPECT_FALSE(fs::exists(search / "web.fts"));
  EXPECT_TRUE(fs::exists(search / "kjv.fts"));
}

TEST_F(IndexTest, UnfinishedBuildsGoAtStartUpAndWithTheirVersion) {
  // The leftovers must be there before open_with(), since opening the store is what clears them
  // away.
  fs::create_directories(search);
  for (const char* name : {"web.fts.tmp", "web.fts.tmp-journal", "kjv.fts.tmp", "kjv.fts.tmp-journal", "kjv.fts"})
    std::ofstream(search / name) << "left by a build that was killed";
  open_with({});
  // Folder iteration has no fixed order. The exact comparison below works because a single name is
  // expected.
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(search)) out.push_back(e.path().filename().string());
    return out;
  };
  // Only names of unfinished builds are cleared: kjv.fts stays, although no kjv Bible is installed
  // and its content is no database.
  EXPECT_THAT(names(), ElementsAre("kjv.fts"));

  store->open_search_index("web");
  for (const char* name : {"web.fts.tmp", "web.fts.tmp-journal"}) std::ofstream(search / name) << "left";
  // Takes the finished index and both temporary files of web together.
  store->remove_search_index("web");
  EXPECT_THAT(names(), ElementsAre("kjv.fts"));
}

}  // namespace
