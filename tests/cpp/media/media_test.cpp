/*
 * Exercises the media library against a real SQLite database and real files: listing, importing,
 * thumbnails, renaming, usage counts, deletion, and bringing folder and rows back into agreement.
 * The fixtures build on one another: one inserts media rows directly by SQL, the next adds events,
 * items and files that use two pictures, and the last runs that state through a table of damaged
 * folders. The database starts empty for each test, so media ids count from 1, and file names such
 * as 1.png depend on that.
 */
#include "media/media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/errors.h"
#include "media/import.h"
#include "media_fixture.h"

using namespace media_test;

namespace {

struct MediaCommandsTest : MediaTest {
  // Skips the import code, so a test chooses the columns itself. Without a file the column is
  // NULL, which the record shows as an empty path; bytes is fixed at 10.
  std::int64_t add_row(const char* kind, const char* name, std::optional<std::string> file = std::nullopt) {
    db.run("INSERT INTO media (kind, name, file, bytes) VALUES (?1, ?2, ?3, 10)", std::string(kind),
           std::string(name), file);
    return db.last_insert_rowid();
  }
  std::vector<std::int64_t> listed_ids() {
    std::vector<std::int64_t> ids;
    for (const auto& m : media::list_media(db, media_dir)) ids.push_back(m.id);
    return ids;
  }
  void set_used(std::int64_t id, const char* when) {
    db.run("UPDATE media SET last_used = ?1 WHERE id = ?2", std::string(when), id);
  }
};

TEST_F(MediaCommandsTest, ListOrdersByUseThenNewest) {
  // The declarators run left to right, so a to d get ids 1 to 4.
  const auto a = add_row("image", "a"), b = add_row("video", "b"), c = add_row("audio", "c"),
             d = add_row("image", "d");
  set_used(a, "2024-01-01 10:00:00.000");
  set_used(c, "2024-01-02 10:00:00.000");
  // Used rows come first, latest use leading (c, then a); the rows never used follow with the
  // newest first (d, then b).
  EXPECT_EQ(listed_ids(), (std::vector<std::int64_t>{c, a, d, b}));
  media::touch_media(db, b);
  EXPECT_EQ(listed_ids(), (std::vector<std::int64_t>{b, c, a, d}));
  // Millisecond stamps: a later touch in the same second still wins.
  media::touch_media(db, d);
  EXPECT_EQ(listed_ids().front(), d);
  // Date, space and time with milliseconds: 10 + 1 + 12 = 23 characters.
  EXPECT_EQ(db.scalar_text("SELECT last_used FROM media WHERE id = ?1", d).size(), 23u);
  // An unknown id has no row to stamp and is accepted silently.
  EXPECT_NO_THROW(media::touch_media(db, 999));
}

TEST_F(MediaCommandsTest, RecordJsonKeysAndPaths) {
  const auto id = add_row("image", "Cross", std::string("1.png"));
  db.run("UPDATE media SET thumb = '1-thumb.jpg' WHERE id = ?1", id);
  const auto pending = add_row("video", "Half");
  const ordered_json j = media::list_media(db, media_dir);
  ASSERT_EQ(j.size(), 2u);
  // Neither row has been used, so the later one is at index 0 and this one at index 1. Comparing
  // the dumped text makes the key order part of the check, along with the values.
  EXPECT_EQ(j[1].dump(), ordered_json({{"id", id}, {"kind", "image"}, {"name", "Cross"}, {"bytes", 10},
                                       {"path", (media_dir / "1.png").string()},
                                       {"thumb", (media_dir / "1-thumb.jpg").string()},
                                       {"last_used", nullptr}})
                              .dump());
  EXPECT_EQ(j[0]["id"], pending);
  EXPECT_EQ(j[0]["path"], "");
  EXPECT_TRUE(j[0]["thumb"].is_null());
}

TEST_F(MediaCommandsTest, ImportPathsAnswersOneEntryPerPathInOrder) {
  // The database moves into the lock wrapper that the import takes, so from here on the member db
  // must not be used. media_files() still works because it reads only the folder.
  core::Locked<sql::Db> events(std::move(db));
  const auto png = source("cross.png", kPng);
  const auto txt = source("notes.txt", "plain text");
  const ordered_json out = media::import_media_paths(events, media_dir, {png.string(), txt.string(), png.string()});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0]["item"]["name"], "cross");
  EXPECT_TRUE(out[0]["error"].is_null());
  EXPECT_TRUE(out[1]["item"].is_null());
  // rfind with position 0 tests for a prefix, leaving the rest of the message open.
  EXPECT_EQ(out[1]["error"].get<std::string>().rfind("\"notes.txt\" is not a supported", 0), 0u);
  EXPECT_NE(out[2]["item"]["id"], out[0]["item"]["id"]);  // the same file twice is two records
  // The refused text file used up no id, so the two pictures are numbered 1 and 2.
  EXPECT_EQ(media_files(), (std::vector<std::string>{"1.png", "2.png"}));
}

TEST_F(MediaCommandsTest, ImportsRunConcurrentlyWithoutStrayFiles) {
  core::Locked<sql::Db> events(std::move(db));
  std::vector<std::string> paths;
  for (int i = 0; i < 5; ++i) paths.push_back(source("p" + std::to_string(i) + ".jpg", kJpeg, 4096).string());
  std::vector<std::thread> threads;
  // Four threads import the same five sources, giving 4 x 5 = 20 records. Capturing by reference
  // is fine because the threads are joined before the locals go away.
  for (int t = 0; t < 4; ++t) threads.emplace_back([&] { media::import_media_paths(events, media_dir, paths); });
  for (auto& t : threads) t.join();
  auto g = events.lock();
  // Counting only rows with a file shows that the imports were completed, not merely begun; the
  // folder must then hold the same number.
  EXPECT_EQ((*g).scalar_int("SELECT count(*) FROM media WHERE file IS NOT NULL"), 20);
  EXPECT_EQ(media_files().size(), 20u);
  // A name with this prefix would be a temporary file left behind by an import.
  for (const auto& f : media_files()) EXPECT_NE(f.rfind(".import-", 0), 0u) << f;
}

// The whole text must be an optional sign and ASCII digits that fit in 64 signed bits. The largest
// value, ending in 807, passes, and one more gives nothing instead of wrapping round. Spaces and
// exponents are refused too.
TEST(ParseXId, Cases) {
  const struct {
    std::string in;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"12", 12},
      {"+7", 7},
      {"-3", -3},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {" 12", std::nullopt},
      {"12\t", std::nullopt},
      {"1e3", std::nullopt},
      {"12\x7f", std::nullopt},
      {"\xd9\xa1", std::nullopt},  // an Arabic-Indic digit is not ASCII
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(media::parse_x_id(c.in), c.want);
  }
}

// The cases share one folder and one database, so their order matters: the checks after the loop
// need "largest" to be written before "smallest" replaces it.
TEST_F(MediaCommandsTest, ThumbnailChecks) {
  const auto id = add_row("image", "a", std::string("1.png"));
  const std::string jpeg = "\xFF\xD8\xFF" + std::string(100, 'x');
  // The size limit is inclusive: 3 marker bytes + 614,397 = 614,400 bytes (600 x 1024) is
  // accepted, and 614,398 after the marker is one too many. The lower bound is the 3-byte marker
  // alone.
  const struct {
    const char* label;
    std::optional<std::string> body;
    std::optional<std::string> x_id;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"json body", std::nullopt, std::to_string(id), "No thumbnail data was received."},
      {"no header", jpeg, std::nullopt, "Missing id"},
      {"empty header", jpeg, std::string(""), "Missing id"},
      {"bad header", jpeg, std::string("one"), "Missing id"},
      {"too short", std::string("\xFF\xD8"), std::to_string(id), "Invalid thumbnail."},
      {"not jpeg", "\x89PNG" + std::string(20, 'x'), std::to_string(id), "Invalid thumbnail."},
      {"one byte too big", "\xFF\xD8\xFF" + std::string(614'398, 'x'), std::to_string(id), "Invalid thumbnail."},
      {"largest", "\xFF\xD8\xFF" + std::string(614'397, 'x'), std::to_string(id), nullptr},
      {"smallest", std::string("\xFF\xD8\xFF"), "+" + std::to_string(id), nullptr},
      {"unknown id", jpeg, std::string("77"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      media::save_media_thumb(db, media_dir, c.body, c.x_id);
      // Reached only when the call did not throw, so a case that expects an error fails here.
      EXPECT_EQ(c.error, nullptr);
    } catch (const core::CommandError& e) {
      ASSERT_NE(c.error, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  EXPECT_EQ(fs::file_size(media_dir / "1-thumb.jpg"), 3u);  // the last accepted one replaced the first
  // A thumbnail for an id without a row is still written.
  EXPECT_TRUE(fs::exists(media_dir / "77-thumb.jpg"));
  const auto rec = media::read_record(db, media_dir, id);
  EXPECT_EQ(rec->thumb, (media_dir / "1-thumb.jpg").string());
}

TEST_F(MediaCommandsTest, Rename) {
  const auto id = add_row("image", "a");
  media::rename_media(db, id, "  Cafe\xCC\x81 ");
  // The spaces are trimmed, and "e" followed by the combining accent (CC 81) is stored as the
  // single character C3 A9.
  EXPECT_EQ(db.scalar_text("SELECT name FROM media WHERE id = ?1", id), "Caf\xC3\xA9");
  try {
    media::rename_media(db, id, " \t ");
    // Runs only if the blank name was accepted.
    ADD_FAILURE();
  } catch (const core::CommandError& e) {
    EXPECT_STREQ(e.what(), "Give it a name.");
  }
  try {
    media::rename_media(db, 999, "x");
    ADD_FAILURE();
  } catch (const core::CommandError& e) {
    EXPECT_STREQ(e.what(), "Not found");
  }
}

// Two pictures in use: pic (id 1) is the background of an event and of a template and appears in
// three items, while other (id 2) is shown by one item. Tests that delete or count rely on exactly
// this layout.
struct UsageFixture : MediaCommandsTest {
  std::int64_t pic = 0, other = 0, ev = 0, tpl = 0;
  void SetUp() override {
    MediaCommandsTest::SetUp();
    pic = add_row("image", "pic", std::string("1.png"));
    other = add_row("image", "other", std::string("2.png"));
    // The dim, text and fit values differ from the column defaults, so the delete test can tell
    // kept values from reset ones.
    db.run("INSERT INTO events (name, bg_mode, bg_media, bg_dim, bg_text, bg_fit) VALUES ('E', 'media', ?1, 30, '#ffffff', 'contain')", pic);
    ev = db.last_insert_rowid();
    db.run("INSERT INTO events (name, bg_mode, bg_media, template) VALUES ('T', 'media', ?1, 1)", pic);
    tpl = db.last_insert_rowid();
    db.run("INSERT INTO event_items (event_id, position, kind, bg_mode, bg_media, bg_dim) VALUES (?1, 0, 'slide', 'media', ?2, 20)", ev, pic);
    db.run("INSERT INTO event_items (event_id, position, kind, media_id) VALUES (?1, 1, 'image', ?2)", ev, pic);
    // This item uses pic twice, as its content and as its background.
    db.run("INSERT INTO event_items (event_id, position, kind, media_id, bg_mode, bg_media) VALUES (?1, 2, 'image', ?2, 'media', ?2)", ev, pic);
    db.run("INSERT INTO event_items (event_id, position, kind, media_id) VALUES (?1, 3, 'image', ?2)", ev, other);
    fs::create_directories(media_dir);
    for (const char* f : {"1.png", "1-thumb.jpg", "2.png"}) std::ofstream(media_dir / f) << "x";
    db.run("UPDATE media SET thumb = '1-thumb.jpg' WHERE id = ?1", pic);
  }
};

TEST_F(UsageFixture, UsageCountsEventsTemplatesAndItems) {
  const ordered_json u = media::media_usage(db, pic);
  // Events are the plain one and the template. Items are positions 0, 1 and 2; position 2 counts
  // once although two of its columns name the picture.
  EXPECT_EQ(u.dump(), R"({"events":2,"items":3})");
  const auto o = media::media_usage(db, other);
  EXPECT_EQ(o.events, 0);
  EXPECT_EQ(o.items, 1);
  const auto none = media::media_usage(db, 999);
  EXPECT_EQ(none.items, 0);
}

TEST_F(UsageFixture, DeleteRemovesFilesAndResetsBackgrounds) {
  media::delete_media(db, media_dir, pic);
  // Both 1.png and its thumbnail are gone.
  EXPECT_EQ(media_files(), std::vector<std::string>{"2.png"});
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM media WHERE id = ?1", pic), 0);
  // Backgrounds fall back to inherit; the other background columns keep their values.
  auto st = db.prepare("SELECT bg_mode, bg_media IS NULL, bg_dim, bg_text, bg_fit FROM events WHERE id = ?1");
  st.bind(1, ev);
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "inherit");
  // The column is an IS NULL test, so 1 means the reference was cleared.
  EXPECT_EQ(st.int64(1), 1);
  EXPECT_EQ(st.int64(2), 30);
  EXPECT_EQ(st.text(3), "#ffffff");
  EXPECT_EQ(st.text(4), "contain");
  // Counts across the table, so the template's background has to be reset as well.
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM events WHERE bg_mode = 'media'"), 0);
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM event_items WHERE bg_mode = 'media'"), 0);
  // Items that showed the file stay, still pointing at it (they resolve as missing).
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM event_items WHERE media_id = ?1", pic), 2);
  // Down from three: position 0 used the picture only as a background, while positions 1 and 2
  // still name it in media_id.
  EXPECT_EQ(media::media_usage(db, pic).items, 2);
}

TEST_F(UsageFixture, DeleteOfUnknownIdOrMissingFilesIsNoError) {
  EXPECT_NO_THROW(media::delete_media(db, media_dir, 999));
  fs::remove(media_dir / "2.png");
  EXPECT_NO_THROW(media::delete_media(db, media_dir, other));
  // The row went although its file was already missing, and the unknown id removed nothing, so
  // only pic is left.
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM media"), 1);
}

TEST_F(UsageFixture, DeleteNeverLeavesTheMediaFolder) {
  std::ofstream(root / "outside.txt") << "keep";
  // Taken relative to the media folder, this name leads to root/outside.txt, which the delete must
  // leave alone.
  db.run("UPDATE media SET file = '../outside.txt' WHERE id = ?1", other);
  media::delete_media(db, media_dir, other);
  EXPECT_TRUE(fs::exists(root / "outside.txt"));
}

}  // namespace

namespace {

std::vector<std::string> folder_names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(UsageFixture, DeleteDropsTheRowFirstSoAFileThatCannotGoLeavesNoDanglingRow) {
  // A file that cannot be removed (here a folder with something in it) must not keep the
  // row: the next start removes what is left, a row without its file could never heal.
  fs::remove(media_dir / "2.png");
  // Removing a non-empty folder without recursion fails whatever the user's rights, so the test
  // does not depend on file permissions.
  fs::create_directories(media_dir / "2.png");
  std::ofstream(media_dir / "2.png" / "x") << "x";
  EXPECT_NO_THROW(media::delete_media(db, media_dir, other));
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM media WHERE id = ?1", other), 0);
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM event_items WHERE media_id = ?1", other), 1);
}

struct ReconcileCase {
  // Also becomes the test's name suffix, so it must be unique and contain no spaces.
  const char* what;
  std::vector<std::string> extra_files;    // written before reconciling
  std::vector<std::string> removed_files;  // removed before reconciling
  // Compared with a byte-sorted listing, so it must be written in that order: "1-thumb.jpg" before
  // "1.png", and "3.JPG" before "3.jpg.tmp-abc".
  std::vector<std::string> folder_after;
  // pic_thumb_kept is looked at only when pic_kept is true.
  bool pic_kept, other_kept, pic_thumb_kept;
};

struct ReconcileTest : UsageFixture, ::testing::WithParamInterface<ReconcileCase> {};

TEST_P(ReconcileTest, LeavesFolderAndRowsInAgreement) {
  const ReconcileCase& c = GetParam();
  for (const auto& f : c.extra_files) std::ofstream(media_dir / f) << "x";
  for (const auto& f : c.removed_files) fs::remove(media_dir / f);
  // Both steps run before anything is checked, so a case describes their combined result, not
  // which of them removed a file.
  media::remove_unfinished_writes(media_dir);
  media::reconcile_media(db, media_dir);
  EXPECT_EQ(folder_names(media_dir), c.folder_after);
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM media WHERE id = ?1", pic), c.pic_kept ? 1 : 0);
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM media WHERE id = ?1", other), c.other_kept ? 1 : 0);
  // Without the row there is no thumb column to read.
  if (c.pic_kept) {
    EXPECT_EQ(db.scalar_int("SELECT thumb IS NOT NULL FROM media WHERE id = ?1", pic), c.pic_thumb_kept ? 1 : 0);
  }
  // A dropped record goes the way delete_media drops it: no background shows it any more,
  // and items that showed it keep its id and resolve as missing.
  if (!c.pic_kept) {
    EXPECT_EQ(db.scalar_int("SELECT count(*) FROM events WHERE bg_media = ?1", pic), 0);
    EXPECT_EQ(db.scalar_int("SELECT count(*) FROM event_items WHERE bg_media = ?1", pic), 0);
    EXPECT_EQ(db.scalar_int("SELECT count(*) FROM event_items WHERE media_id = ?1", pic), 2);
  }
}

// The orphans case fixes which names count as the library's own. 3.jpg, 3-thumb.jpg, 12.mp4 and
// the numbered temporary files have no row and are removed. Near misses stay: an upper-case
// extension, a letter before the number, a temporary suffix that is not a number, and an unrelated
// text file. When a used picture is gone, its row and its thumbnail go too.
INSTANTIATE_TEST_SUITE_P(
    AfterACrash, ReconcileTest,
    ::testing::Values(
        ReconcileCase{"agreeing", {}, {}, {"1-thumb.jpg", "1.png", "2.png"}, true, true, true},
        ReconcileCase{"orphans_and_unfinished_writes",
                      {"3.jpg", "3-thumb.jpg", "12.mp4", "2-thumb.jpg.tmp-4242", ".import-7-1.tmp", ".cwtheme-7-0.tmp",
                       "notes.txt", "3.JPG", "x3.jpg", "3.jpg.tmp-abc"},
                      {},
                      {"1-thumb.jpg", "1.png", "2.png", "3.JPG", "3.jpg.tmp-abc", "notes.txt", "x3.jpg"},
                      true,
                      true,
                      true},
        ReconcileCase{"library_copy_gone", {}, {"2.png"}, {"1-thumb.jpg", "1.png"}, true, false, true},
        ReconcileCase{"thumbnail_gone", {}, {"1-thumb.jpg"}, {"1.png", "2.png"}, true, true, false},
        ReconcileCase{"used_picture_gone", {}, {"1.png"}, {"2.png"}, false, true, false}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
