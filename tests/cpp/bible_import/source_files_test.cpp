// What import_bible reads from the path it is given: a regular file, or the USFM files
// of a folder. A FIFO, a device, or a link inside the folder is refused or passed over
// at once and never waited on. Each read runs in a child under a deadline, so a read that
// blocks fails here instead of stalling the suite.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../deadline_child.h"
#include "../temp_dir.h"
#include "bible_import/source.h"
#include "core/errors.h"

namespace {

namespace fs = std::filesystem;

// What read_bible made of path: its verse count, or the refusal.
std::string outcome_of(const fs::path& path) {
  const auto got = deadline_child::run([&]() -> std::string {
    try {
      return std::to_string(bible_import::read_bible(path).verse_count()) + " verses";
    } catch (const core::CommandError& e) {
      return e.what();
    }
  });
  return got.finished ? got.text : "(" + got.text + ")";
}

TEST(BibleSourceFiles, OnlyRegularFilesAreReadAndNothingIsWaitedOn) {
  const cw_test::TempDir tmp("cw-bible-source");
  const fs::path& dir = tmp.path();
  ASSERT_EQ(mkfifo((dir / "fifo.xml").c_str(), 0600), 0);

  fs::create_directories(dir / "with-fifo");
  std::ofstream(dir / "with-fifo" / "01-GEN.usfm") << "\\id GEN\n\\c 1\n\\v 1 In the beginning.";
  ASSERT_EQ(mkfifo((dir / "with-fifo" / "02-EXO.usfm").c_str(), 0600), 0);

  fs::create_directories(dir / "with-link");
  fs::create_directories(dir / "elsewhere");
  std::ofstream(dir / "with-link" / "01-GEN.usfm") << "\\id GEN\n\\c 1\n\\v 1 In the beginning.";
  std::ofstream(dir / "elsewhere" / "rev.usfm") << "\\id REV\n\\c 1\n\\v 1 Outside the folder.";
  fs::create_symlink(dir / "elsewhere" / "rev.usfm", dir / "with-link" / "66-REV.usfm");

  const struct {
    const char* name;
    fs::path path;
    std::string want;
  } cases[] = {
      {"a FIFO", dir / "fifo.xml", "It is not a file."},
      {"a device without end", "/dev/zero", "It is not a file."},
      {"a folder holding a FIFO", dir / "with-fifo", "1 verses"},
      {"a folder holding a link to a file elsewhere", dir / "with-link",
       "66-REV.usfm is a link; only files that are in the folder itself are read."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome_of(c.path), c.want);
  }
}

}  // namespace
