// Verification of a Bible file before it is installed: its layout must be exactly the one
// the program reads and its content within the caps, and no connection to a Bible file
// reads a value past the cap, whatever the file holds.
#include "bible_store/verify.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../limited_child.h"
#include "bible_store/limits.h"
#include "bible_store/remote.h"
#include "bible_store/store.h"
#include "core/errors.h"
#include "fixtures.h"

namespace {

namespace fs = std::filesystem;

using bible_store::BibleStore;
using fixtures::BibleShape;
using fixtures::make_bible;
using fixtures::TempDir;
using ::testing::HasSubstr;

// Ends with the same file label that verify() passes in, so the two must change together.
constexpr const char* kRefused = "The file x.sqlite is not a valid Bible";

// What verification answers: "ok" or the message it refused with.
std::string verify(const fs::path& file) {
  // Only a CommandError counts as a refusal. Another exception leaves this function and fails the
  // test.
  try {
    bible_store::verify_bible_file(file, "x", "The file x.sqlite");
    return "ok";
  } catch (const core::CommandError& e) {
    return e.what();
  }
}

// The layout the importer writes (and the shipped Bibles have), with the verses table's
// statement and anything more given by each case.
void make_layout(const fs::path& path, const std::string& verses_table, const std::string& more = "") {
  // The insert into verses names just three columns, which each case's table must therefore have;
  // canon_order is filled in by SQLite where it is the INTEGER PRIMARY KEY. The extra statements
  // run after the rows are in, so the trigger case's AFTER INSERT trigger on books does not fire
  // and empty the verses.
  sql::Db db(path.string());
  db.exec(
      "CREATE TABLE meta (title TEXT NOT NULL, abbreviation TEXT, language TEXT NOT NULL, revision INTEGER, "
      "source TEXT, license TEXT);"
      "CREATE TABLE books (book_id INTEGER PRIMARY KEY, usfm TEXT NOT NULL UNIQUE, short_name TEXT NOT NULL, "
      "long_name TEXT NOT NULL, chapters INTEGER NOT NULL);" +
      verses_table +
      ";"
      "INSERT INTO meta (title, language) VALUES ('Test', 'English');"
      "INSERT INTO books VALUES (1, 'GEN', 'Genesis', 'Genesis', 1);"
      "INSERT INTO verses (book, chapter, verseid) VALUES ('GEN', 1, 'GEN.1.1');" +
      more);
  db.try_exec("UPDATE verses SET versetexts = 'In the beginning'");  // not where the column is generated
}

// The good verses table, for the cases whose fault lies elsewhere in the file.
constexpr const char* kVerses =
    "CREATE TABLE verses (canon_order INTEGER PRIMARY KEY, book TEXT NOT NULL, chapter INTEGER NOT NULL, "
    "verseid TEXT NOT NULL UNIQUE, versetexts TEXT)";

// Each refused case differs from the accepted layout in one respect, and the message must name
// that one. The accepted layout includes the indexes SQLite makes by itself for the UNIQUE
// columns.
TEST(VerifyBibleFile, AcceptsExactlyTheExpectedLayout) {
  const std::string refused = kRefused;
  const struct {
    const char* name;
    std::string verses_table;
    std::string more;
    std::string message;
  } cases[] = {
      {"the importer's layout", kVerses, "CREATE INDEX verses_by_chapter ON verses (book, chapter)", "ok"},
      {"a verse computed on every read",
       "CREATE TABLE verses (canon_order INTEGER PRIMARY KEY, book TEXT, chapter INTEGER, verseid TEXT, "
       "versetexts BLOB GENERATED ALWAYS AS (zeroblob(50000000)))",
       "",
       refused + ": column versetexts of table verses is generated or hidden, which a Bible file's columns never are."},
      {"a stored generated column",
       "CREATE TABLE verses (canon_order INTEGER PRIMARY KEY, book TEXT, chapter INTEGER, verseid TEXT, "
       "versetexts TEXT, n INTEGER GENERATED ALWAYS AS (chapter + 1) STORED)",
       "",
       refused + ": column n of table verses is generated or hidden, which a Bible file's columns never are."},
      {"a column of its own",
       "CREATE TABLE verses (canon_order INTEGER PRIMARY KEY, book TEXT, chapter INTEGER, verseid TEXT, "
       "versetexts TEXT, notes TEXT)",
       "", refused + ": table verses has a column notes, which a Bible file does not have."},
      {"a column missing", "CREATE TABLE verses (book TEXT, chapter INTEGER, verseid TEXT, versetexts TEXT)", "",
       refused + ": table verses has no column canon_order."},
      {"a view", kVerses, "CREATE VIEW chapter_one AS SELECT * FROM verses WHERE chapter = 1",
       refused + ": it has a view chapter_one, which a Bible file does not have."},
      {"a trigger", kVerses, "CREATE TRIGGER t AFTER INSERT ON books BEGIN DELETE FROM verses; END",
       refused + ": it has a trigger t, which a Bible file does not have."},
      {"another table", kVerses, "CREATE TABLE notes (x)",
       refused + ": it has a table notes, which a Bible file does not have."},
      {"a virtual table", "CREATE VIRTUAL TABLE verses USING fts5(canon_order, book, chapter, verseid, versetexts)",
       "", refused + ": its table verses is not an ordinary table."},
      {"an index of an expression", kVerses, "CREATE INDEX big ON verses (zeroblob(1000000))",
       refused + ": index big is not an index of plain columns."},
      {"a partial index", kVerses, "CREATE INDEX part ON verses (book) WHERE chapter > 1",
       refused + ": index part is not an index of plain columns."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    make_layout(dir / "x.sqlite", c.verses_table, c.more);
    EXPECT_EQ(verify(dir / "x.sqlite"), c.message);
  }
}

// Each case changes a small Bible (GEN 1:1, JHN 3:16) with one statement.
TEST(VerifyBibleFile, RefusesContentPastTheCaps) {
  const std::string refused = kRefused;
  // n letters "a" (or any one character) as SQL.
  const auto letters = [](std::size_t n, const char* letter = "a") {
    // The hex of n zero bytes is n pairs "00", and each pair becomes one letter: for n = 3,
    // "000000" turns into "aaa". With a two-byte letter the result has n letters but 2n bytes.
    return "replace(hex(zeroblob(" + std::to_string(n) + ")), '00', '" + letter + "')";
  };
  // Left open so that a case can put any SQL expression after it; the condition below keeps the
  // change to one verse.
  const std::string one_verse = "UPDATE verses SET versetexts = ";
  const std::string where = " WHERE verseid = 'GEN.1.1'";
  // Adds verses of EXO: count of them, `per` to a chapter.
  const auto exodus = [](std::int64_t count, std::int64_t per) {
    const std::string p = std::to_string(per);
    // Counts i from 0 and spreads the rows: with 400 to a chapter, i = 399 is EXO.1.400 and i =
    // 400 is EXO.2.1. The insert has no column list, so it depends on the column order of
    // make_bible's table, where canon_order is last, unlike in kVerses. Starting canon_order at 10
    // keeps clear of the verses already there.
    return "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + std::to_string(count) +
           ") INSERT INTO verses SELECT 'EXO', i / " + p + " + 1, 'EXO.' || (i / " + p + " + 1) || '.' || (i % " + p +
           " + 1), 'x', 10 + i FROM n";
  };
  // Two caps apply to text. A verse of 80,000 bytes is over the 64 KB for a verse but under the
  // 128 KB for any value, so its message can name the verse; past the larger cap the value cannot
  // be read and no verse is named. Chapter 250 passes although the id still says GEN.1.1, so the
  // chapter column and the id are not compared. For the chapter one verse over, the extra row is
  // made as EXO.2.1 and then moved to chapter 1, which keeps every verse number within 1000. In
  // the largest Bibles, 400 verses to a chapter end at chapter 250, so only the total can be
  // refused.
  const struct {
    const char* name;
    std::string change;
    std::string message;
  } cases[] = {
      {"a verse at the cap", one_verse + letters(bible_store::kMaxVerseBytes) + where, "ok"},
      {"a verse one byte over", one_verse + letters(bible_store::kMaxVerseBytes + 1) + where,
       refused + ": verse GEN.1.1 is longer than 64 KB."},
      // Counted in bytes: 40,000 letters of two bytes each.
      {"a verse over in bytes", one_verse + letters(40000, "\xC3\xA9") + where,
       refused + ": verse GEN.1.1 is longer than 64 KB."},
      {"a verse over every value's cap", one_verse + letters(1000000) + where,
       refused + ": it holds a value longer than 128 KB, more than any part of a Bible needs."},
      {"a title over every value's cap", "UPDATE meta SET title = " + letters(200000),
       refused + ": it holds a value longer than 128 KB, more than any part of a Bible needs."},
      {"chapter 0", "UPDATE verses SET chapter = 0" + where,
       refused + ": verse GEN.1.1 is not in a chapter numbered 1 to 250."},
      {"chapter -1", "UPDATE verses SET chapter = -1" + where,
       refused + ": verse GEN.1.1 is not in a chapter numbered 1 to 250."},
      {"chapter 251", "UPDATE verses SET chapter = 251" + where,
       refused + ": verse GEN.1.1 is not in a chapter numbered 1 to 250."},
      {"chapter 250", "UPDATE verses SET chapter = 250" + where, "ok"},
      {"a chapter that is no number", "UPDATE verses SET chapter = 'one'" + where,
       refused + ": verse GEN.1.1 is not in a chapter numbered 1 to 250."},
      {"verse 0", "UPDATE verses SET verseid = 'GEN.1.0'" + where,
       refused + ": verse GEN.1.0 has no verse number from 1 to 1000."},
      {"verse 1001", "UPDATE verses SET verseid = 'GEN.1.1001'" + where,
       refused + ": verse GEN.1.1001 has no verse number from 1 to 1000."},
      {"verse 1000", "UPDATE verses SET verseid = 'GEN.1.1000'" + where, "ok"},
      {"a verse id without a number", "UPDATE verses SET verseid = 'GEN.1.a'" + where,
       refused + ": verse GEN.1.a has no verse number from 1 to 1000."},
      {"a chapter at the cap", exodus(bible_store::kMaxVersesPerChapter, bible_store::kMaxVersesPerChapter), "ok"},
      {"a chapter one verse over", exodus(bible_store::kMaxVersesPerChapter + 1, bible_store::kMaxVersesPerChapter) +
                                       "; UPDATE verses SET chapter = 1 WHERE book = 'EXO'",
       refused + ": chapter EXO 1 has 1001 verses, more than the 1000 a chapter can have."},
      // With the two verses already there.
      {"a Bible at the cap", exodus(bible_store::kMaxVersesPerBible - 2, 400), "ok"},
      {"a Bible one verse over", exodus(bible_store::kMaxVersesPerBible - 1, 400),
       refused + ": it has 100001 verses, more than the 100000 a Bible can have."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    make_bible(dir / "x.sqlite", {});
    // The temporary connection closes at the end of the statement, so the change is complete and
    // no lock remains when verification opens the file.
    sql::Db((dir / "x.sqlite").string()).exec(c.change);
    EXPECT_EQ(verify(dir / "x.sqlite"), c.message);
  }
}

// A verse table whose text is computed as 50 MB on every read, with a whole chapter of
// such verses: verification refuses it, and a store that finds it installed (by an
// earlier version, before verification knew better) answers an error for a chapter read
// instead of loading gigabytes.
TEST(VerifyBibleFile, AGeneratedVerseTextCostsNoMemory) {
  TempDir dir;
  // Only the bibles folder is created; the store below opens without a resource folder.
  fs::create_directories(dir / "bibles");
  const fs::path file = dir / "bibles/gen.sqlite";
  // The rows numbered 2 to 31 join GEN.1.1, so the chapter has 31 verses. At 50 MB each, reading
  // it whole would take about 1.5 GB.
  make_layout(file,
              "CREATE TABLE verses (canon_order INTEGER PRIMARY KEY, book TEXT, chapter INTEGER, verseid TEXT, "
              "versetexts BLOB GENERATED ALWAYS AS (zeroblob(50000000)))",
              "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 31) "
              "INSERT INTO verses (book, chapter, verseid) SELECT 'GEN', 1, 'GEN.1.' || i FROM n");

  // Run in a child, so that running out of memory would end the child and not the whole test
  // program.
  const auto verified = limited_child::run([&] { return verify(file); });
  ASSERT_TRUE(verified.finished) << verified.text;
  EXPECT_THAT(verified.text, HasSubstr("column versetexts of table verses is generated"));

  const auto read = limited_child::run([&] {
    auto store = BibleStore::open(dir / "none", dir / "bibles", dir / "search");
    // The lookup succeeds, which shows that the start-up scan registers a file that verification
    // would refuse. The cap on the connection is then what stops the read.
    return store->with_version("gen", [](sql::Db& db) {
      // COALESCE has to look at the text, so SQLite computes the column for each row it returns.
      auto q = db.prepare(
          "SELECT verseid, COALESCE(versetexts, '') FROM verses WHERE book = 'GEN' AND chapter = 1 ORDER BY canon_order");
      std::vector<std::string> texts;  // held together, as a chapter's answer holds them
      while (q.step()) texts.push_back(q.blob(1));
      return std::to_string(texts.size());
    });
  });
  ASSERT_TRUE(read.finished) << read.text;
  // This is SQLite's own message for a value over the connection's length limit. As each verse is
  // too long, the first step already fails and no text is collected.
  EXPECT_EQ(read.text, "threw: string or blob too big");
}

TEST(VerifyBibleFile, AFileInWriteAheadLogModeIsRefusedWithoutFilesBesideIt) {
  TempDir dir;
  make_bible(dir / "x.sqlite", {});
  sql::Db((dir / "x.sqlite").string()).exec("PRAGMA journal_mode=WAL");
  // Makes sure the file really is in this mode, or the refusals below would prove nothing.
  ASSERT_TRUE(bible_store::has_side_file_header(dir / "x.sqlite"));
  EXPECT_EQ(verify(dir / "x.sqlite"), std::string(kRefused) + ": it is in write-ahead log mode, which a Bible file cannot use.");
  EXPECT_THROW(bible_store::open_untrusted(dir / "x.sqlite"), sql::SqliteError);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  // Checked after both attempts, so neither verifying nor opening has left a "-wal" or "-shm"
  // file.
  EXPECT_THAT(names, ::testing::ElementsAre("x.sqlite"));
}

// Through a download: the same refusals, naming the file, and nothing installed or left.
struct VerifiedDownloadTest : ::testing::Test {
  // The order of the members matters: bibles needs dir, and ep needs the running server's origin.
  // The store is declared last, so it is destroyed first, before the server and the folder it
  // uses.
  TempDir dir;
  fs::path bibles = dir / "bibles";
  testsrv::HttpsServer server{fixtures::certificate()};
  // The catalog and the files have separate base addresses on the one test server, along with the
  // certificate that server was started with.
  bible_store::Endpoints ep{server.origin() + "/catalog/", server.origin() + "/files/", fixtures::certificate().cert};
  std::unique_ptr<BibleStore> store;

  void SetUp() override {
    fs::create_directories(bibles);
    store = BibleStore::open(dir / "resource", bibles, dir / "search");
  }
  // Offers a single Bible in the catalog and serves the body under its id, then downloads it. The
  // URL in the catalog must match the path the file is set at. Answers as verify() does: "ok" or
  // the message.
  std::string download(const std::string& id, const std::string& body) {
    const json catalog = json::array({{{"title", "Offered"}, {"language", "English"}, {"downloadable", true},
                                       {"download_url", server.origin() + "/files/" + id + ".sqlite"}}});
    server.set("/catalog/v1/bibles", testsrv::json_reply(catalog.dump()));
    testsrv::Reply reply;
    reply.body = body;
    server.set("/files/" + id + ".sqlite", reply);
    try {
      bible_store::download_bible(*store, ep, id, {});
    } catch (const core::CommandError& e) {
      return e.what();
    }
    return "ok";
  }
  // Lists whatever is in the folder, not only Bibles, so that a leftover partial download is seen
  // too.
  std::vector<std::string> files() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(bibles)) out.push_back(e.path().filename().string());
    return out;
  }
};

TEST_F(VerifiedDownloadTest, RefusesAndLeavesNothing) {
  // Builds the changed Bible in a folder of its own and returns the raw bytes. The connection
  // closes before the file is read; this matters for the write-ahead log case, where closing the
  // last connection moves the log's content into the main file.
  const auto bytes = [](const std::string& change) {
    TempDir d;
    make_bible(d / "b.sqlite", {});
    sql::Db((d / "b.sqlite").string()).exec(change);
    return fixtures::read_bytes(d / "b.sqlite");
  };
  // The long verse is 40,000 random bytes written as hex, which makes 80,000 characters: over the
  // cap for a verse, under the cap for any value.
  const struct {
    const char* name;
    std::string body;
    const char* message;
  } cases[] = {
      {"a long verse", bytes("UPDATE verses SET versetexts = hex(randomblob(40000)) WHERE verseid = 'GEN.1.1'"),
       "The downloaded file long.sqlite is not a valid Bible: verse GEN.1.1 is longer than 64 KB."},
      {"a view", bytes("CREATE VIEW v AS SELECT 1"),
       "The downloaded file view.sqlite is not a valid Bible: it has a view v, which a Bible file does not have."},
      {"write-ahead log mode", bytes("PRAGMA journal_mode=WAL"),
       "The downloaded file wal.sqlite is not a valid Bible: it is in write-ahead log mode, which a Bible file cannot "
       "use."},
  };
  // Paired with the cases by position, so both lists must stay the same length and in the same
  // order. The id also appears in the expected message, as in "long.sqlite".
  const std::string ids[] = {"long", "view", "wal"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(download(ids[i], cases[i].body), cases[i].message);
    // All cases share one store and one folder, so these checks must hold after each case;
    // something left by one would also spoil the next.
    EXPECT_TRUE(files().empty()) << ::testing::PrintToString(files());
    EXPECT_TRUE(store->versions().empty());
  }
}

}  // namespace
