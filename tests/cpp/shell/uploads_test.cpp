// The browser shell's store of files being brought in, on its own: when an upload goes (left
// unfinished, used by an import, the shell stopping) and when it must stay.
#include "shell/http/uploads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../temp_dir.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;
using shell::UploadError;
using shell::UploadLimits;
using shell::Uploads;
using namespace std::chrono_literals;

// Yields an empty string when the file cannot be opened, so comparing the result with non-empty
// text also proves that the file exists.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A finished upload of `content`; returns its path.
fs::path upload(Uploads& uploads, const std::string& name, const std::string& content) {
  // The full size is declared before any data arrives. One piece at offset 0 that covers all of it
  // finishes the upload, and only then does write_piece hand back a path.
  const std::string id = uploads.begin(name, content.size());
  const auto path = uploads.write_piece(id, 0, content);
  // Thrown instead of asserted because gtest's ASSERT macros need a function returning void. It
  // also keeps the dereference below from touching an empty result.
  if (!path) throw std::runtime_error("not finished");
  return *path;
}

TEST(Uploads, AnUnfinishedUploadGoesOnceNoPieceCameForItsIdleTime) {
  cw_test::TempDir tmp;
  Uploads uploads(tmp / "uploads", UploadLimits{.idle_time = 60s});
  // Taken before either upload begins, so no piece can be older than this. The test passes later
  // times to remove_idle instead of sleeping.
  const auto start = Uploads::Clock::now();
  const std::string half = uploads.begin("Half.mp4", 10);
  uploads.write_piece(half, 0, "12345");
  const fs::path done = upload(uploads, "Done.png", "png");

  uploads.remove_idle(start + 30s);
  EXPECT_EQ(uploads.count(), 2u);
  EXPECT_TRUE(fs::exists(tmp / "uploads" / half / "Half.mp4"));
  // One second beyond the 60 s limit, which leaves room for the moments between `start` and the
  // piece's arrival.
  uploads.remove_idle(start + 61s);
  EXPECT_EQ(uploads.count(), 1u);
  EXPECT_FALSE(fs::exists(tmp / "uploads" / half));
  // A finished one waits for its import, however long the operator takes over the form.
  EXPECT_EQ(read_file(done), "png");
  try {
    // Offset 5 plus five bytes would exactly complete the ten declared, so the refusal comes from
    // the id being gone and not from a misplaced piece.
    uploads.write_piece(half, 5, "67890");
    FAIL() << "a removed upload took a piece";
  } catch (const UploadError& e) {
    EXPECT_EQ(e.status(), 404);
  }
}

TEST(Uploads, AFinishedUploadGoesOnlyOnceAnImportThatCopiesItSucceeded) {
  const std::string ok = R"({"ok":true,"value":{"imported":[]}})";
  const std::string failed = R"({"ok":false,"error":"The abbreviation LTB is already used by an installed Bible."})";
  const struct {
    const char* what;
    const char* command;
    const char* args;  // %s: the upload's path
    std::string answer;
    // Whether the finished upload's file should be gone after release_after.
    bool removed;
  } cases[] = {
      {"a media import", "import_media_paths", R"({"paths":["%s"]})", ok, true},
      {"a song import among other files", "import_songs", R"({"paths":["elsewhere/a.cho","%s"],"lang":null})", ok, true},
      {"a theme import", "import_theme", R"({"path":"%s"})", ok, true},
      {"a Bible import", "import_bible", R"({"path":"%s","name":"N","abbr":"LTB","lang":"en"})", ok, true},
      {"a Bible import that failed (tried again under another abbreviation)", "import_bible",
       R"({"path":"%s","name":"N","abbr":"LTB","lang":"en"})", failed, false},
      {"a command that only reads the file", "inspect_bible_file", R"({"path":"%s"})", ok, false},
      {"an import naming other files", "import_media_paths", R"({"paths":["elsewhere/%s"]})", ok, false},
      {"arguments that are not JSON", "import_media_paths", R"({"paths":["%s")", ok, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cw_test::TempDir tmp;
    Uploads uploads(tmp / "uploads");
    const fs::path path = upload(uploads, "Lantern.xml", "<song/>");
    // Stays in the store through every case, so the count is 1 when the finished upload goes and 2
    // when it stays.
    const std::string unfinished = uploads.begin("Other.xml", 100);
    std::string args = c.args;
    // The path goes into the JSON text unescaped. In the "elsewhere/%s" case the argument then
    // contains the upload's path but names another file, so finding the path inside a longer one
    // must not count.
    args.replace(args.find("%s"), 2, path.string());
    uploads.release_after(c.command, args, c.answer);
    EXPECT_EQ(fs::exists(path), !c.removed);
    EXPECT_EQ(uploads.count(), c.removed ? 1u : 2u);
    // An unfinished upload is never anyone's file yet, even when named.
    std::string named = c.args;
    named.replace(named.find("%s"), 2, (tmp / "uploads" / unfinished / "Other.xml").string());
    uploads.release_after(c.command, named, c.answer);
    EXPECT_TRUE(fs::exists(tmp / "uploads" / unfinished / "Other.xml"));
  }
}

TEST(Uploads, OnlySoManyFilesComeInAtOnceAndEverythingGoesWithTheShell) {
  cw_test::TempDir tmp;
  {
    // The inner scope destroys the store before the folder is checked below.
    Uploads uploads(tmp / "uploads", UploadLimits{.max_unfinished = 3});
    upload(uploads, "a.png", "a");  // finished: does not count
    for (int i = 0; i < 3; ++i) uploads.begin("b" + std::to_string(i) + ".png", 5);
    try {
      uploads.begin("c.png", 5);
      FAIL() << "a fourth unfinished upload began";
    } catch (const UploadError& e) {
      EXPECT_EQ(e.status(), 503);
    }
    // One finished and three unfinished; the refused begin left no entry behind.
    EXPECT_EQ(uploads.count(), 4u);
  }
  EXPECT_FALSE(fs::exists(tmp / "uploads"));
}

}  // namespace
