// import_songs against a real song library: what lands, what is skipped, what fails and why.
#include "song_import/import.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "../app/test_support.h"
#include "../deadline_child.h"
#include "lyrics/migrate.h"
#include "lyrics/songs.h"

namespace song_import {
namespace {

using testing_support::TempDir;

// Google Test builds a new fixture for each test, so no song or file carries over between tests. A
// test writes its files with write(), hands the paths to import_songs, and checks what was stored
// through song() and found(), which reach the database through the same lock wrapper that the
// import is given.
struct ImportTest : ::testing::Test {
  core::Locked<sql::Db> songs{":memory:"};
  TempDir dir;

  // The order matters: migrate_songs works on the tables that create_first_songs_layout has just
  // made in the empty in-memory database.
  void SetUp() override {
    songs.with([](sql::Db& db) {
      lyrics::create_first_songs_layout(db);
      lyrics::migrate_songs(db);
    });
  }

  std::string write(const std::string& name, const std::string& content) {
    // Binary mode keeps CRLF, NUL and other bytes exactly as the test spells them. The stream is a
    // temporary, so it is flushed and closed at the end of this statement, before the path is
    // handed to a reader.
    const auto p = dir / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

  lyrics::Song song(std::int64_t id) {
    return songs.with([&](sql::Db& db) { return lyrics::get_song(db, id, std::nullopt, std::nullopt); });
  }

  // Titles come back in the order the search gives them, so comparing with a whole vector also
  // checks that nothing else matched.
  std::vector<std::string> found(const std::string& query) {
    std::vector<std::string> out;
    songs.with([&](sql::Db& db) {
      for (const auto& h : lyrics::search_songs(db, query, std::nullopt)) out.push_back(h.title);
    });
    return out;
  }
};

TEST_F(ImportTest, GoodFilesImportAroundFailingOnesEachWithItsReason) {
  // Good and bad files alternate, so an import that stopped at the first failure would miss later
  // songs. Indexes 0, 2 and 5 must import; 1, 3 and 4 must fail. The missing file is only named,
  // never written, and "Big\n" plus kMaxSongFileBytes letters is four bytes over the limit.
  const std::vector<std::string> paths = {
      write("one.cho", "{title: First Song}\n{key: G}\n{artist: A. Writer}\n{sov}\n[G]Hello there\n{eov}\n"),
      write("broken.xml", "<song><title>Half"),
      write("two.txt", "Second Song\n\n#Chorus\nSing along\n"),
      (dir / "missing.txt").string(),
      write("big.txt", "Big\n" + std::string(kMaxSongFileBytes, 'a')),
      write("three.txt", "யாவும் நீரே\nயாவும் நீரே இயேசுவே\n"),
  };
  std::vector<std::string> progress;
  // The callback gets a position counted from 1, the total and the path. It must also run for
  // files that fail, hence six entries for three imported songs.
  const ImportSummary s = import_songs(songs, paths, std::nullopt, [&](std::size_t i, std::size_t n, const std::string& p) {
    progress.push_back(std::to_string(i) + "/" + std::to_string(n) + " " + std::filesystem::path(p).filename().string());
  });

  EXPECT_EQ(progress, (std::vector<std::string>{"1/6 one.cho", "2/6 broken.xml", "3/6 two.txt", "4/6 missing.txt",
                                                "5/6 big.txt", "6/6 three.txt"}));
  // The size checks are ASSERTs because the lines below index into these lists; a wrong count ends
  // the test instead of reading past the end.
  ASSERT_EQ(s.imported.size(), 3u);
  EXPECT_TRUE(s.duplicates.empty());
  ASSERT_EQ(s.failed.size(), 3u);
  EXPECT_EQ(s.failed[0].path, paths[1]);
  EXPECT_NE(s.failed[0].error.find("not well-formed XML"), std::string::npos) << s.failed[0].error;
  EXPECT_EQ(s.failed[1].path, paths[3]);
  EXPECT_EQ(s.failed[1].error, "The file was not found.");
  EXPECT_EQ(s.failed[2].path, paths[4]);
  EXPECT_NE(s.failed[2].error.find("larger than 1 MB"), std::string::npos) << s.failed[2].error;

  // The imported ids follow path order and failures leave no gap, so imported[0] is one.cho,
  // imported[1] is two.txt and imported[2] is three.txt.
  const lyrics::Song first = song(s.imported[0]);
  EXPECT_EQ(first.title, "First Song");
  // Neither the file nor the caller names a language here; "en" comes from the Latin letters of
  // the lyrics.
  EXPECT_EQ(first.lang, "en");
  EXPECT_EQ(first.key, "G");
  EXPECT_EQ(first.author, "A. Writer");
  EXPECT_EQ(first.body, "#Verse 1\n[G]Hello there");
  EXPECT_EQ(song(s.imported[1]).body, "#Chorus\nSing along");
  EXPECT_EQ(song(s.imported[2]).lang, "ta");
  // Found by search at once: the full-text index is kept by the library itself.
  EXPECT_EQ(found("hello"), std::vector<std::string>{"First Song"});
  // The searched word stands only in the second line of three.txt, which is body text, so this
  // match cannot come from the title.
  EXPECT_EQ(found("இயேசுவே"), std::vector<std::string>{"யாவும் நீரே"});
}

TEST_F(ImportTest, DuplicatesAreSkippedIgnoringWhiteSpaceAndChords) {
  // This stored song is what the cases below are measured against: title "Holy", language "en"
  // from its script, and the words "Holy, holy, holy Lord God".
  const auto first = import_songs(songs, {write("a.txt", "Holy\n#Verse 1\n[C]Holy, holy, holy\nLord God\n")}, std::nullopt);
  ASSERT_EQ(first.imported.size(), 1u);

  const struct {
    const char* name;
    std::string file;
    bool duplicate;
  } cases[] = {
      {"same.cho", "{title: Holy}\n[D]Holy,  holy, [G]holy\n  Lord   God\n", true},  // chords, spaces, labels differ
      {"same-lines.txt", "Holy\nHoly, holy, holy Lord God\n", true},                  // line breaks are white space
      {"other-title.txt", "Holy Holy\nHoly, holy, holy\nLord God\n", false},
      {"other-words.txt", "Holy\nHoly, holy, holy\nLord of all\n", false},
      {"other-lang.cho", "{title: Holy}\n{meta: language de}\nHoly, holy, holy\nLord God\n", false},
  };
  // The cases share one library, and the songs that are not duplicates stay in it for later cases.
  // A song counts as a duplicate only when title, language and words all agree: the German file
  // has the same title and words, yet it is imported.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write(c.name, c.file);
    const ImportSummary s = import_songs(songs, {path}, std::nullopt);
    EXPECT_TRUE(s.failed.empty());
    if (c.duplicate) {
      EXPECT_EQ(s.duplicates, std::vector<std::string>{path});
      EXPECT_TRUE(s.imported.empty());
    } else {
      EXPECT_TRUE(s.duplicates.empty());
      EXPECT_EQ(s.imported.size(), 1u);
    }
  }
  // The same file twice in one import: the second is the duplicate of the first.
  const std::string twice = write("twice.txt", "Twice\nOnce more\n");
  // The first copy has to be stored before the second is compared, or both would be imported.
  const ImportSummary s = import_songs(songs, {twice, twice}, std::nullopt);
  EXPECT_EQ(s.imported.size(), 1u);
  EXPECT_EQ(s.duplicates, std::vector<std::string>{twice});
}

// A chord the program cannot write does not stop the song: it comes in without that chord,
// and the answer says so beside the file's path.
TEST_F(ImportTest, ChordsLeftOutAreToldWithTheirFile) {
  const std::string path = write("odd.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<song xmlns="http://openlyrics.info/namespace/2009/song" version="0.9">
  <properties><titles><title>Odd Chord</title></titles></properties>
  <lyrics><verse name="v1"><lines><chord root="C" structure="3-x5"/>Sing <chord root="G" structure="dom7"/>on</lines></verse></lyrics>
</song>)");
  const std::string plain = write("plain.txt", "Plain\nNo chords at all\n");
  const ImportSummary s = import_songs(songs, {path, plain}, "en");
  // A chord that is left out is a warning, not a failure, so both songs count as imported.
  ASSERT_EQ(s.imported.size(), 2u);
  EXPECT_EQ(song(s.imported[0]).body, "#Verse 1\nSing [G7]on");
  // The plain file adds no entry: a song without trouble is not listed with an empty warning.
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_EQ(s.warnings[0], (ImportWarning{path, R"(The OpenLyrics file's chord with root "C" and structure "3-x5" was left out: it is not a chord this program can write.)"}));
  ordered_json j;
  to_json(j, s);
  // The nested braces build an array holding one object with the keys "path" and "warning", the
  // shape that to_json must give each warning.
  EXPECT_EQ(j["warnings"], (ordered_json::array({{{"path", path}, {"warning", s.warnings[0].warning}}})));
}

// The rows go down the order of precedence. "ml" in the file beats both its Latin letters and the
// chosen "ta"; Latin letters give "en" although "ml" was chosen; Devanagari settles no language,
// so the choice "hi" is used, and "hi-IN" is cut to "hi". With no choice left, the import fails.
TEST_F(ImportTest, LanguageComesFromTheFileThenTheScriptThenTheConsolesChoice) {
  const struct {
    const char* name;
    std::string file;
    std::optional<std::string> chosen;
    std::string want;  // a language, or the start of the failure
  } cases[] = {
      {"said.cho", "{title: A}\n{meta: language ml}\nWords in Latin letters\n", "ta", "ml"},
      {"seen.txt", "B\nസ്തോത്രം\n", "ta", "ml"},
      {"latin.txt", "C\nPraise\n", "ml", "en"},
      {"chosen.txt", "D\nयीशु\n", "hi", "hi"},
      {"chosen-region.txt", "E\nयीशु मसीह\n", "hi-IN", "hi"},
      {"unknown.txt", "F\nयीशु मसीह प्रभु\n", std::nullopt, "The song's language could not be told"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportSummary s = import_songs(songs, {write(c.name, c.file)}, c.chosen);
    // A case that takes the wrong branch still fails: an unexpected import compares a language
    // with the error text, and an unexpected failure does not start with the wanted language.
    if (s.imported.size() == 1) {
      EXPECT_EQ(song(s.imported[0]).lang, c.want);
    } else {
      ASSERT_EQ(s.failed.size(), 1u);
      EXPECT_TRUE(s.failed[0].error.starts_with(c.want)) << s.failed[0].error;
    }
  }
}

// A FIFO, a device or a folder where a song file was named is refused at once, never read
// or waited on; eight FIFOs in one import hold nothing up. Run in a child under a deadline,
// so a read that blocks fails here instead of stalling the suite.
TEST_F(ImportTest, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  std::vector<std::string> paths;
  for (int i = 0; i < 8; ++i) {
    const auto fifo = dir / ("fifo" + std::to_string(i) + ".txt");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    paths.push_back(fifo.string());
  }
  std::filesystem::create_directory(dir / "folder.txt");
  // The folder is named like a text file, so its extension cannot be the reason it is refused.
  paths.push_back((dir / "folder.txt").string());
  // /dev/zero never reaches an end, so a reader that looked for one would not return.
  paths.push_back("/dev/zero");
  // The good file comes last, which shows that the import gets past all ten refusals before it.
  paths.push_back(write("good.txt", "Good Song\n\nA line\n"));

  // The child's answer is a single text, so the counts and failures are flattened into one string
  // and compared as a whole, in path order.
  const auto got = deadline_child::run([&] {
    const ImportSummary s = import_songs(songs, paths, "en", {});
    std::string out = std::to_string(s.imported.size()) + " imported";
    for (const auto& f : s.failed) out += "; " + std::filesystem::path(f.path).filename().string() + ": " + f.error;
    return out;
  });
  ASSERT_TRUE(got.finished) << got.text;
  std::string want = "1 imported";
  for (int i = 0; i < 8; ++i) want += "; fifo" + std::to_string(i) + ".txt: It is not a file.";
  want += "; folder.txt: It is not a file.; zero: It is not a file.";
  EXPECT_EQ(got.text, want);
}

TEST_F(ImportTest, ReadRefusesWhatIsNotASmallRegularFile) {
  std::filesystem::create_directory(dir / "folder.txt");
  // "T\n" takes two bytes, so this file is exactly kMaxSongFileBytes long and must be read whole;
  // the over.txt case below is one byte longer and must be refused.
  const std::string at_limit = write("limit.txt", "T\n" + std::string(kMaxSongFileBytes - 2, 'a'));
  EXPECT_EQ(read_song_bytes(at_limit).size(), kMaxSongFileBytes);
  const struct {
    std::filesystem::path path;
    const char* error;
  } cases[] = {
      {dir / "folder.txt", "It is not a file."},
      {dir / "nothing.txt", "The file was not found."},
      {write("over.txt", std::string(kMaxSongFileBytes + 1, 'a')), "The file is larger than 1 MB, too large for a song file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    // Only core::CommandError is caught, so an exception of another type also fails the test.
    try {
      read_song_bytes(c.path);
      ADD_FAILURE() << "read";
    } catch (const core::CommandError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

}  // namespace
}  // namespace song_import
