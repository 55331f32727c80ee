/*
 * Checks how a source file becomes a media library entry: its type is read from its leading bytes,
 * it is staged under a temporary name, and a commit gives it a row and a file name built from the
 * row id. The first tests call the pure helpers; the rest run `stage_import` and then
 * `commit_import` on the fixture's database and folders. The failure tests break one step and then
 * look for leftover rows and files.
 */
#include "media/import.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "media_fixture.h"

using namespace media_test;
using media::Detected;

using namespace std::string_literals;
namespace {

// Takes ints so that values above 0x7F can stand in braces without a narrowing error; zero bytes
// are kept.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}
std::string ftyp(std::string_view brand) { return bytes({0, 0, 0, 0x18}) + "ftyp" + std::string(brand) + "\0\0\0\0"; }

// Heads with zero bytes inside need the `s` suffix, as a plain literal would stop at the first
// zero and lose the `WEBP` or `WAVE` after it. The MPEG rows show the bit rule: after 0xFF the top
// three bits must be set, as in 0xE0 (1110 0000) but not in 0xDF (1101 1111).
TEST(DetectKind, Table) {
  const struct {
    const char* label;
    std::string head;
    std::optional<Detected> want;
  } cases[] = {
      {"jpeg", bytes({0xFF, 0xD8, 0xFF}), Detected{"image", "jpg"}},
      {"png", kPng, Detected{"image", "png"}},
      {"gif", "GIF89a", Detected{"image", "gif"}},
      {"webp", "RIFF\x10\0\0\0WEBPV"s, Detected{"image", "webp"}},
      {"webp needs 13 bytes", "RIFF\x10\0\0\0WEBP"s, std::nullopt},
      {"quicktime", ftyp("qt  "), Detected{"video", "mov"}},
      {"m4a", ftyp("M4A "), Detected{"audio", "m4a"}},
      {"m4b", ftyp("M4B "), Detected{"audio", "m4a"}},
      {"m4a without space is other brand", ftyp("M4AX"), Detected{"video", "mp4"}},
      {"isom", ftyp("isom"), Detected{"video", "mp4"}},
      {"ftyp needs 12 bytes", bytes({0, 0, 0, 0x18}) + "ftypis", std::nullopt},
      {"ftyp exactly 12 bytes", bytes({0, 0, 0, 0x18}) + "ftypisom", Detected{"video", "mp4"}},
      {"id3", "ID3\x04", Detected{"audio", "mp3"}},
      {"mpeg frame", bytes({0xFF, 0xFB, 0x90}), Detected{"audio", "mp3"}},
      {"mpeg frame lowest", bytes({0xFF, 0xE0}), Detected{"audio", "mp3"}},
      {"FF DF is nothing", bytes({0xFF, 0xDF, 0x00}), std::nullopt},
      {"wav", "RIFF\x10\0\0\0WAVEfmt "s, Detected{"audio", "wav"}},
      {"riff other", "RIFF\x10\0\0\0AVI LIST"s, std::nullopt},
      {"ogg", "OggS\0"s, Detected{"audio", "ogg"}},
      {"flac", "fLaC", Detected{"audio", "flac"}},
      {"webm", bytes({0x1A, 0x45, 0xDF, 0xA3, 0x01}), Detected{"video", "webm"}},
      {"text", "hello world", std::nullopt},
      {"empty", "", std::nullopt},
      {"pdf", "%PDF-1.7", std::nullopt},
      // Only the first 16 bytes count: a signature further in is not seen.
      {"late signature", std::string(16, ' ') + "\x89PNG", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(media::detect_kind(c.head), c.want);
  }
}

// A path without a last component, or a name that is not valid UTF-8 (0xFF and 0xFE never occur in
// it), falls back to `file`.
TEST(DisplayName, Cases) {
  EXPECT_EQ(media::display_name("/a/b/song.mp3"), "song.mp3");
  EXPECT_EQ(media::display_name("/"), "file");
  EXPECT_EQ(media::display_name("/a/\xff\xfe.png"), "file");
}

// Trims the ends, turns a blank result into `Media`, and composes accents: `e` plus U+0301 (CC 81)
// becomes the single U+00E9 (C3 A9).
TEST(CleanLibraryName, Cases) {
  EXPECT_EQ(media::clean_library_name("  Sunrise "), "Sunrise");
  EXPECT_EQ(media::clean_library_name("   "), "Media");
  EXPECT_EQ(media::clean_library_name("Cafe\xCC\x81"), "Caf\xC3\xA9");
}

using ImportTest = MediaTest;

// The bytes win over the name: they set the kind and the extension of the copy, while the name
// only supplies the stem `sunrise`.
TEST_F(ImportTest, PngNamedMp3ImportsAsImageWithPngCopy) {
  const auto src = source("sunrise.mp3", kPng, 100);
  auto staged = media::stage_import(media_dir, src);
  EXPECT_EQ(staged.temp_path().filename().string().rfind(".import-", 0), 0u);
  const auto rec = media::commit_import(db, media_dir, std::move(staged));
  EXPECT_EQ(rec.kind, "image");
  EXPECT_EQ(rec.name, "sunrise");
  EXPECT_EQ(rec.bytes, 100);
  EXPECT_EQ(rec.path, (media_dir / (std::to_string(rec.id) + ".png")).string());
  EXPECT_FALSE(rec.thumb);
  EXPECT_FALSE(rec.last_used);
  EXPECT_EQ(media_files(), std::vector<std::string>{std::to_string(rec.id) + ".png"});
  EXPECT_EQ(fs::file_size(rec.path), 100u);
  // The row holds the bare file name, while `rec.path` is the full path.
  EXPECT_EQ(db.scalar_text("SELECT file FROM media WHERE id = ?1", rec.id), std::to_string(rec.id) + ".png");
}

// The size rows are one byte above binary limits: 50 * 1024 * 1024 = 52,428,800, then 524,288,000
// and 2,147,483,648. The limit follows from the detected type, so each oversized file needs a real
// head.
TEST_F(ImportTest, RefusalsLeaveNothing) {
  fs::create_directories(src_dir / "folder");
  const struct {
    const char* label;
    fs::path path;
    std::string message;
  } cases[] = {
      {"text file", source("notes.txt", "0123456789"),
       "\"notes.txt\" is not a supported image (PNG, JPEG, WebP, GIF), video (MP4, MOV, WebM) or audio (MP3, M4A, "
       "WAV, OGG, FLAC) file."},
      {"empty", source("zero.png", ""), "\"zero.png\" is empty."},
      {"folder", src_dir / "folder", "\"folder\" is not a file."},
      {"missing", src_dir / "gone.png", "Could not read \"gone.png\"."},
      {"relative", "pic.png", "Could not read \"pic.png\"."},
      {"image over limit", source("big.png", kPng, 52'428'801), "\"big.png\" is larger than 50 MB."},
      {"audio over limit", source("big.mp3", "ID3\x04", 524'288'001), "\"big.mp3\" is larger than 500 MB."},
      {"video over limit", source("big.mp4", ftyp("isom"), 2'147'483'649ull), "\"big.mp4\" is larger than 2 GB."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      media::stage_import(media_dir, c.path);
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(media_files(), std::vector<std::string>{});
  }
  EXPECT_EQ(media_rows(), 0);
}

// Counterpart to the size refusals: exactly 52,428,800 bytes still passes, so the image limit is
// inclusive.
TEST_F(ImportTest, ExactLimitsAreAccepted) {
  const struct {
    const char* file;
    std::string head;
    std::uintmax_t size;
    const char* kind;
  } cases[] = {
      {"edge.png", kPng, 52'428'800, "image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto rec = media::commit_import(db, media_dir, media::stage_import(media_dir, source(c.file, c.head, c.size)));
    EXPECT_EQ(rec.kind, c.kind);
    EXPECT_EQ(rec.bytes, static_cast<std::int64_t>(c.size));
    EXPECT_EQ(fs::file_size(rec.path), c.size);
  }
}

// Each file's extension disagrees with its brand, so a result taken from the name would fail.
TEST_F(ImportTest, BrandsDecideKindAndExtension) {
  const struct {
    const char* file;
    std::string brand;
    const char* kind;
    const char* ext;
  } cases[] = {
      {"hymn.mp4", "M4A ", "audio", ".m4a"},
      {"clip.mp4", "qt  ", "video", ".mov"},
      {"movie.mov", "mp42", "video", ".mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto rec = media::commit_import(db, media_dir, media::stage_import(media_dir, source(c.file, ftyp(c.brand))));
    EXPECT_EQ(rec.kind, c.kind);
    EXPECT_EQ(fs::path(rec.path).extension().string(), c.ext);
  }
}

// The stem here is three spaces, which trimming leaves blank.
TEST_F(ImportTest, BlankNameBecomesMedia) {
  const auto rec = media::commit_import(db, media_dir, media::stage_import(media_dir, source("   .jpg", kJpeg)));
  EXPECT_EQ(rec.name, "Media");
}

TEST_F(ImportTest, GivenNameReplacesFileName) {
  const auto rec = media::commit_import(db, media_dir, media::stage_import(media_dir, source("x.png", kPng)),
                                        std::string("  Cross "));
  EXPECT_EQ(rec.name, "Cross");
}

TEST_F(ImportTest, UncommittedStageRemovesItsTemporaryFile) {
  {
    // Lives only in this block: its destructor removes the file at the closing brace, since no
    // commit took it over.
    auto staged = media::stage_import(media_dir, source("a.png", kPng));
    EXPECT_TRUE(fs::exists(staged.temp_path()));
  }
  EXPECT_EQ(media_files(), std::vector<std::string>{});
}

TEST_F(ImportTest, FailedInsertRemovesTemporaryFile) {
  auto staged = media::stage_import(media_dir, source("a.png", kPng));
  // Dropped after staging so that the failure falls in the commit, which by then owns the staged
  // file and has to clean it up.
  db.exec("DROP TABLE media");
  EXPECT_THROW(media::commit_import(db, media_dir, std::move(staged)), sql::SqliteError);
  EXPECT_EQ(media_files(), std::vector<std::string>{});
}

// The row comes before the rename because its id forms the file name, so a failed rename must take
// the row back. The table is new, so that id is 1.
TEST_F(ImportTest, FailedRenameRemovesRowAndTemporaryFile) {
  auto staged = media::stage_import(media_dir, source("a.png", kPng));
  // The next id's library name is taken by a folder, so the rename cannot replace it.
  fs::create_directories(media_dir / "1.png" / "x");
  try {
    media::commit_import(db, media_dir, std::move(staged));
    ADD_FAILURE() << "accepted";
  } catch (const files::IoError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Could not save \"a.png\": ", 0), 0u) << e.what();
  }
  EXPECT_EQ(media_rows(), 0);
  EXPECT_EQ(media_files(), std::vector<std::string>{"1.png"});  // only the folder we put there
}

TEST_F(ImportTest, FailedRecordUpdateRemovesCopyAndRow) {
  auto staged = media::stage_import(media_dir, source("a.png", kPng));
  // Fires on updates of `file` alone, so the insert succeeds and the commit fails when it records
  // the file name.
  db.exec("CREATE TRIGGER no_file BEFORE UPDATE OF file ON media BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  try {
    media::commit_import(db, media_dir, std::move(staged));
    ADD_FAILURE() << "accepted";
  } catch (const sql::SqliteError& e) {
    EXPECT_STREQ(e.what(), "disk says no");
  }
  EXPECT_EQ(media_rows(), 0);
  EXPECT_EQ(media_files(), std::vector<std::string>{});
}

// SQLite refuses a `BEGIN` inside an open transaction, so `commit_import` must work within the
// caller's and leave it open for the `COMMIT` below.
TEST_F(ImportTest, ImportInsideCallersTransactionJoinsIt) {
  db.exec("BEGIN");
  const auto rec = media::commit_import(db, media_dir, media::stage_import(media_dir, source("a.png", kPng)));
  db.exec("COMMIT");
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM media WHERE file IS NOT NULL"), 1);
  EXPECT_TRUE(fs::exists(rec.path));
}

TEST_F(ImportTest, ImportFileTakesTheLockForTheRowOnly) {
  // The database moves into the lock wrapper, so `db` and `media_rows()` must not be used in the
  // rest of this test.
  core::Locked<sql::Db> events(std::move(db));
  {
    // The guard ends with this block, before `import_file` takes the lock itself. This row gets id
    // 1, hence `2.gif` below.
    auto g = events.lock();
    (*g).exec("INSERT INTO media (kind, name, bytes) VALUES ('image', 'old', 1)");
  }
  const auto rec = media::import_file(events, media_dir, source("b.gif", "GIF89a"));
  EXPECT_EQ(rec.id, 2);
  EXPECT_EQ(rec.path, (media_dir / "2.gif").string());
}

}  // namespace
