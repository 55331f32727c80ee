// `import_bible`: an imported Bible is installed exactly as a downloaded one (a checked,
// removable "<id>.sqlite" in the bibles folder, indexed on its first search, found again at
// the next start), and a failed import leaves the registry and the folder as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../temp_dir.h"
#include "bible_import/bible_file.h"
#include "bible_import/import.h"
#include "bible_store/remote.h"
#include "bible_store/store.h"
#include "core/errors.h"

namespace bible_store {
// Readable records in test failures.
inline void PrintTo(const BibleVersion& v, std::ostream* os) { *os << ordered_json(v).dump(); }
}  // namespace bible_store

namespace {

namespace fs = std::filesystem;
using bible_store::BibleStore;
using bible_store::BibleVersion;

// Imports small fixture files into a store that lives in its own temporary folder, then checks the
// registry, the files on disk and the refusal messages. SetUp writes one shipped Bible before
// opening the store, and the tests open it again to stand for a program restart. The helpers split
// by outcome: import lets errors through, while refusal turns them into text for comparison. The
// fixture path starts at the source directory given by the build, so the tests do not depend on
// the working folder.
const fs::path kFixtures = fs::path(CANDLEWICK_SOURCE_DIR) / "tests/fixtures/bible_import";

class BibleImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(resources());
    fs::create_directories(bibles());
    // A shipped Bible whose id an import must not take.
    bible_import::write_bible_file(resources() / "kjv.sqlite", bible_import::read_bible(kFixtures / "zefania.xml"),
                                   {"King James Version", "KJV", "English"});
    reopen();
  }
  void TearDown() override { m_store.reset(); }
  fs::path resources() const { return m_root / "resources"; }
  fs::path bibles() const { return m_root / "bibles"; }
  fs::path search() const { return m_root / "search"; }
  void reopen() { m_store = BibleStore::open(resources(), bibles(), search()); }
  std::set<std::string> files_in(const fs::path& dir) const {
    std::set<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      out.insert(it->path().filename().string());
    return out;
  }
  std::string import(const std::string& file, const std::string& name, const std::string& abbr,
                     const std::string& lang) {
    return bible_import::import_bible(*m_store, (kFixtures / file).string(), name, abbr, lang);
  }
  std::string refusal(const std::string& path, const std::string& name, const std::string& abbr,
                      const std::string& lang) {
    try {
      bible_import::import_bible(*m_store, path, name, abbr, lang);
    } catch (const core::CommandError& e) {
      return e.what();
    }
    return "(imported)";
  }

  cw_test::TempDir m_tmp{"cw-bimport"};
  fs::path m_root = m_tmp.path();
  std::unique_ptr<BibleStore> m_store;
};

TEST_F(BibleImportTest, InstalledLikeADownloadedBible) {
  std::vector<std::string> progress;
  // The name is trimmed and its inner spaces are reduced to one, giving "My Bible". The
  // abbreviation is stored as typed, and the id made from it, "mb_1", also names the file.
  const std::string id = bible_import::import_bible(
      *m_store, (kFixtures / "osis-milestones.xml").string(), "  My   Bible ", "MB 1", "en",
      [&](std::size_t i, std::size_t n, const std::string& name) {
        // Progress counts from 1 and shows the file name without its folder.
        progress.push_back(std::to_string(i) + "/" + std::to_string(n) + " " + name);
      });
  EXPECT_EQ(id, "mb_1");
  EXPECT_EQ(progress, std::vector<std::string>{"1/1 osis-milestones.xml"});
  const BibleVersion want{"mb_1", "My Bible", "MB 1", "en", true, 1};
  EXPECT_EQ(m_store->version(id), want);
  EXPECT_EQ(files_in(bibles()), std::set<std::string>{"mb_1.sqlite"});
  EXPECT_TRUE(bible_store::is_valid_bible_file(bibles() / "mb_1.sqlite", id));

  // Books in reading order with English names (the file gives none), verses readable.
  m_store->with_version(id, [](sql::Db& db) {
    auto q = db.prepare("SELECT usfm, short_name, long_name, chapters FROM books ORDER BY book_id");
    std::vector<std::string> books;
    while (q.step()) books.push_back(q.text(0) + "|" + q.text(1) + "|" + q.text(2) + "|" + std::to_string(q.int64(3)));
    // The last field for Psalms is 23 although the file holds a single verse of that book, 23:1:
    // it is the highest chapter number, not a count of chapters present.
    EXPECT_EQ(books, (std::vector<std::string>{"GEN|Genesis|Genesis|1", "PSA|Psalms|Psalms|23"}));
    EXPECT_EQ(db.scalar_text("SELECT versetexts FROM verses WHERE verseid = 'PSA.23.1'"),
              "Yahweh is my shepherd: I shall lack nothing.");
    // Three verses of Genesis 1 and one of Psalm 23.
    EXPECT_EQ(db.scalar_int("SELECT count(*) FROM verses"), 4);
  });

  // Indexed on the first search, not before.
  EXPECT_FALSE(fs::exists(search() / "mb_1.fts"));
  // Opening the index is what builds it, so the check that the file is absent has to stand before
  // this line.
  sql::Db index = m_store->open_search_index(id);
  EXPECT_EQ(index.scalar_int("SELECT count(*) FROM v WHERE v MATCH 'shepherd'"), 1);
  EXPECT_TRUE(fs::exists(search() / "mb_1.fts"));

  // Still there, still removable, at the next start; and removable like a download.
  reopen();
  // The reopened store has nothing but the files to go by, so name, abbreviation and language must
  // have been saved in them.
  EXPECT_EQ(m_store->version(id), want);
  bible_store::remove_bible(*m_store, id);
  EXPECT_FALSE(m_store->version(id));
  EXPECT_TRUE(files_in(bibles()).empty());
}

TEST_F(BibleImportTest, LanguagesAndNamesAsGiven) {
  // What the caller gives wins over what the file says about itself: osis-milestones.xml declares
  // English, yet importing it as "German" leaves the language empty and does not fall back to
  // "en". The cases share one store, so their ids have to differ.
  const struct {
    const char* file;
    const char* abbr;
    const char* lang;
    BibleVersion want;
  } cases[] = {
      {"osis-containers.xml", "MAL-C", "ml", {"mal_c", "Imported", "MAL-C", "ml", true, 1}},
      {"zefania.xml", "TTB", "ta", {"ttb", "Imported", "TTB", "ta", true, 1}},
      {"osis-milestones.xml", "de", "German", {"de", "Imported", "de", "", true, 1}},  // no code for it: kept, no lang
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(import(c.file, "Imported", c.abbr, c.lang), c.want.id);
    EXPECT_EQ(m_store->version(c.want.id), c.want);
  }
}

TEST_F(BibleImportTest, RefusalsLeaveNothingBehind) {
  // Provides both the taken id "ttb" and the state that each refusal must leave unchanged.
  ASSERT_EQ(import("zefania.xml", "Tamil", "TTB", "ta"), "ttb");
  const auto before = m_store->versions();
  const std::string good = (kFixtures / "osis-milestones.xml").string();
  // Each case has one thing wrong, so the message shows which check refused it. Clashes are found
  // on the id, not on the typed text: "K.J.V." becomes "kjv" and meets the shipped Bible, while
  // the message repeats the abbreviation as typed. The name "crossrefs" is refused even though no
  // such file exists in this fixture.
  const struct {
    const char* what;
    std::string path, name, abbr, lang, want;
  } cases[] = {
      {"abbreviation of an imported Bible", good, "Other", "ttb", "en",
       "The abbreviation ttb is already used by an installed Bible; choose another one."},
      {"abbreviation of a shipped Bible", good, "Other", "K.J.V.", "en",
       "The abbreviation K.J.V. is already used by an installed Bible; choose another one."},
      {"the cross-reference database's name", good, "Other", "crossrefs", "en",
       "The abbreviation crossrefs is already used by an installed Bible; choose another one."},
      {"no name", good, " \t", "NEW", "en", "Give the Bible a name."},
      {"no abbreviation", good, "New", "  ", "en", "Give the Bible an abbreviation."},
      {"no Latin letter in the abbreviation", good, "New", "മ.", "ml",
       "The abbreviation needs at least one Latin letter or digit, as it also names the Bible's file."},
      {"no language", good, "New", "NEW", "", "Choose the Bible's language."},
      {"a file that is not a Bible", (kFixtures / "../bible_import").string() + "/missing.xml", "New", "NEW", "en",
       "The file was not found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refusal(c.path, c.name, c.abbr, c.lang), c.want);
    EXPECT_EQ(m_store->versions(), before);
    EXPECT_EQ(files_in(bibles()), std::set<std::string>{"ttb.sqlite"});
  }
}

TEST(IdFromAbbreviation, Cases) {
  // Letters become lower case, a run of spaces or hyphens becomes one underscore, and such runs at
  // either end are dropped: "  ml--1910 " gives "ml_1910". Dots and slashes vanish, so "../etc"
  // gives "etc" and the id cannot lead out of the folder. Text with no Latin letter or digit gives
  // an empty id, which import_bible refuses.
  const std::pair<const char*, const char*> cases[] = {
      {"KJV", "kjv"}, {"KJV 1611", "kjv_1611"}, {"  ml--1910 ", "ml_1910"}, {"../etc", "etc"},
      {"K.J.V.", "kjv"}, {"a/b\\c", "abc"}, {"web_2", "web_2"}, {"സത്യ", ""}, {"", ""},
  };
  for (const auto& [abbr, id] : cases) EXPECT_EQ(bible_import::id_from_abbreviation(abbr), id) << abbr;
}

}  // namespace
