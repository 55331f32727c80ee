// USFM in .zip and .tar.gz archives: read in memory whatever the entries are called, with
// the unpacked size counted as it is read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../temp_dir.h"
#include "test_archives.h"
#include "bible_import/archive.h"
#include "bible_import/source.h"
#include "core/errors.h"

namespace {

namespace fs = std::filesystem;

using test_archives::make_archive;
using test_archives::Member;

std::string text_of(const bible_import::BibleText& b, const char* book, int c, int v) {
  const std::string* t = b.find(book, c, v);
  // A missing verse becomes visible text, so a failed comparison prints it and no null pointer is
  // followed.
  return t ? *t : "(missing)";
}

TEST(UsfmArchives, ZipAndTarGzReadInMemoryWhateverTheEntryNames) {
  // The process id keeps a file of another run from being mistaken for one this test unpacked.
  const std::string victim = "cw-archive-test-" + std::to_string(::getpid()) + ".usfm";
  const std::vector<Member> members = {
      {"../" + victim, "\\id GEN\n\\c 1\n\\v 1 In the beginning."},
      {"/tmp/" + victim, "\\id EXO\n\\c 1\n\\v 1 These are the names."},
      {"nested/dir/mat.SFM", "\\id MAT\n\\c 1\n\\v 1 The book of the genealogy."},
      {"readme.txt", "not a book"},
  };
  for (const std::string kind : {"zip", "tar.gz"}) {
    SCOPED_TRACE(kind);
    const auto b = bible_import::read_bible_bytes("bible." + kind, make_archive(kind, members));
    // Four members give three verses: readme.txt is passed over by its name, while the upper-case
    // .SFM counts as USFM.
    EXPECT_EQ(b.verse_count(), 3u);
    EXPECT_EQ(text_of(b, "GEN", 1, 1), "In the beginning.");
    EXPECT_EQ(text_of(b, "EXO", 1, 1), "These are the names.");
    EXPECT_EQ(text_of(b, "MAT", 1, 1), "The book of the genealogy.");
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / victim));
    // The entry starting with "../" would land here if it were unpacked relative to the working
    // folder.
    EXPECT_FALSE(fs::exists(fs::current_path().parent_path() / victim));
  }
}

TEST(UsfmArchives, RefusedArchives) {
  // One member of 4096 bytes fits under the cap of 6000, but two make 8192, so the cap must count
  // the sum. The repeated letter packs very small, so the archive's own size would not reveal it.
  const std::string big(4096, 'a');
  const struct {
    const char* what;
    std::string bytes;
    std::uint64_t cap;
    std::string want;
  } cases[] = {
      {"unpacks past the cap, whatever the headers say",
       make_archive("tar.gz", {{"a.usfm", big}, {"b.usfm", big}}), 6000,
       "too large"},
      {"cut short", make_archive("zip", {{"a.usfm", big}}).substr(0, 60), 1 << 20, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // The filter accepts every name, and the last argument is the message expected when the cap
      // is passed.
      bible_import::read_archive(c.bytes, [](std::string_view) { return true; }, c.cap, "too large");
      ADD_FAILURE() << "read without complaint";
    } catch (const core::CommandError& e) {
      // An empty expected text means that only the start of the message is compared.
      if (!c.want.empty()) EXPECT_EQ(std::string(e.what()), c.want);
      else EXPECT_TRUE(std::string(e.what()).starts_with("The archive could not be read")) << e.what();
    }
  }
}

// An entry that is not kept is unpacked on the way past it all the same (a .tar.gz has no
// other way to the next one), so its bytes count towards the cap too.
TEST(UsfmArchives, EntriesNotKeptCountTowardsTheCap) {
  const std::vector<Member> members = {{"a.usfm", "\\id GEN\n\\c 1\n\\v 1 a"}, {"padding.bin", std::string(8000, '\0')}};
  for (const std::string kind : {"zip", "tar.gz"}) {
    SCOPED_TRACE(kind);
    try {
      bible_import::read_archive(make_archive(kind, members), [](std::string_view n) { return n.ends_with(".usfm"); },
                                 6000, "too large");
      ADD_FAILURE() << "read without complaint";
    } catch (const core::CommandError& e) {
      EXPECT_STREQ(e.what(), "too large");
    }
  }
}

TEST(UsfmArchives, TwoFilesOfOneBookAreRefused) {
  // The two files hold different verses, 1 and 2, so no verse collides; the shared book alone is
  // the reason for the refusal.
  const auto zip = make_archive("zip", {{"a.usfm", "\\id GEN\n\\c 1\n\\v 1 a"}, {"b.usfm", "\\id GEN\n\\c 1\n\\v 2 b"}});
  try {
    bible_import::read_bible_bytes("x.zip", zip);
    ADD_FAILURE() << "read without complaint";
  } catch (const core::CommandError& e) {
    EXPECT_STREQ(e.what(), "GEN appears in both a.usfm and b.usfm.");
  }
}

TEST(UsfmFolder, ReadsTheUsfmFilesBelowItWithoutFollowingLinksToOtherFolders) {
  const cw_test::TempDir tmp("cw-bible-folder");
  const fs::path& dir = tmp.path();
  fs::create_directories(dir / "bible" / "nt");
  fs::create_directories(dir / "elsewhere");
  std::ofstream(dir / "bible" / "01-GEN.usfm") << "\\id GEN\n\\c 1\n\\v 1 In the beginning.";
  std::ofstream(dir / "bible" / "nt" / "41-MAT.SFM") << "\\id MAT\n\\c 1\n\\v 1 The book.";
  std::ofstream(dir / "bible" / "notes.txt") << "\\id EXO\n\\c 1\n\\v 1 Not a USFM file name.";
  std::ofstream(dir / "elsewhere" / "rev.usfm") << "\\id REV\n\\c 1\n\\v 1 Outside the folder.";
  fs::create_directory_symlink(dir / "elsewhere", dir / "bible" / "link");

  const auto b = bible_import::read_bible(dir / "bible");
  EXPECT_EQ(b.verse_count(), 2u);
  EXPECT_EQ(text_of(b, "GEN", 1, 1), "In the beginning.");
  EXPECT_EQ(text_of(b, "MAT", 1, 1), "The book.");
  EXPECT_EQ(text_of(b, "REV", 1, 1), "(missing)");
}

TEST(BibleSource, SizesAreCheckedBeforeReading) {
  const cw_test::TempDir tmp("cw-bible-size");
  const fs::path& dir = tmp.path();
  fs::create_directories(dir / "folder");
  // Sparse files: over the limit on paper, nothing on disk.
  {
    std::ofstream(dir / "huge.xml").put('<');
  }
  fs::resize_file(dir / "huge.xml", bible_import::kMaxBibleBytes + 1);
  for (const char* name : {"a.usfm", "b.usfm"}) {
    std::ofstream(dir / "folder" / name) << "\\id GEN";
    fs::resize_file(dir / "folder" / name, bible_import::kMaxBibleBytes / 2 + 1);
  }
  for (const char* path : {"huge.xml", "folder"}) {
    SCOPED_TRACE(path);
    try {
      bible_import::read_bible(dir / path);
      ADD_FAILURE() << "read without complaint";
    } catch (const core::CommandError& e) {
      EXPECT_STREQ(e.what(), "The Bible is larger than 64 MB, too large to import.");
    }
  }
}

}  // namespace
