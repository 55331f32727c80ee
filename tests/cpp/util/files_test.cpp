// Reading a file from outside: only a regular file within its cap is read, whatever else
// lies at the path (a FIFO, a device, a folder, a link where none may be) is refused at
// once, and never hangs. Each read runs in a child under a deadline, so a read that
// blocks fails here instead of stalling the suite.
#include "util/files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "../deadline_child.h"
#include "../temp_dir.h"

namespace {

namespace fs = std::filesystem;
using files::Links;
using Why = files::NotReadable::Why;

std::string why_name(Why why) {
  switch (why) {
    case Why::missing: return "missing";
    case Why::link: return "link";
    case Why::directory: return "directory";
    case Why::not_a_file: return "not a file";
    case Why::too_large: return "too large";
    case Why::failed: return "failed";
  }
  return "?";
}

TEST(ReadRegularFile, ReadsOnlyARegularFileWithinItsCap) {
  cw_test::TempDir dir;
  std::ofstream(dir / "eight", std::ios::binary) << "12345678";
  std::ofstream(dir / "nine", std::ios::binary) << "123456789";
  fs::create_directory(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "eight", dir / "link");
  fs::create_symlink(dir / "fifo", dir / "link-to-fifo");

  const struct {
    const char* name;
    fs::path path;
    Links links;
    std::string want;
  } cases[] = {
      {"a file at the cap", dir / "eight", Links::refuse, "read 12345678"},
      {"a file past the cap", dir / "nine", Links::follow, "too large"},
      {"nothing there", dir / "none", Links::follow, "missing"},
      {"a folder", dir / "folder", Links::follow, "directory"},
      // What a file checked by path and then swapped for a FIFO looks like to the read.
      {"a FIFO", dir / "fifo", Links::follow, "not a file"},
      {"a device without end", "/dev/zero", Links::follow, "not a file"},
      {"a link where none may be", dir / "link", Links::refuse, "link"},
      {"a link that may be followed", dir / "link", Links::follow, "read 12345678"},
      {"a followed link to a FIFO", dir / "link-to-fifo", Links::follow, "not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = deadline_child::run([&]() -> std::string {
      try {
        return "read " + files::read_regular_file(c.path, 8, c.links);
      } catch (const files::NotReadable& e) {
        return why_name(e.why());
      }
    });
    EXPECT_TRUE(got.finished) << got.text;
    EXPECT_EQ(got.text, c.want);
  }
}

}  // namespace
