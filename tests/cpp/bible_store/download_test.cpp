// Downloads against the local HTTPS server: streaming with progress, size limits,
// verification, atomic installation with restore, and removal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.h"
#include "bible_store/remote.h"
#include "bible_store/store.h"
#include "fixtures.h"
#include "indic/latin_key.h"

namespace {

namespace fs = std::filesystem;

using bible_store::BibleStore;
using bible_store::BibleVersion;
using fixtures::BibleShape;
using fixtures::make_bible;
using fixtures::TempDir;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// One call of the progress callback. The defaulted equality lets a test compare a whole recorded
// sequence with the expected one in a single check.
struct Event {
  std::int64_t done, total;
  bool operator==(const Event&) const = default;
};

// Members are initialised in the order they are declared, and that order matters: the three paths
// need dir, and ep needs the origin of a server that already exists. Destruction runs the other
// way, so store is gone before the server and the folder.
struct DownloadTest : ::testing::Test {
  TempDir dir;
  fs::path resource = dir / "resource";
  fs::path bibles = dir / "bibles";
  fs::path search = dir / "search";
  testsrv::HttpsServer server{fixtures::certificate()};
  bible_store::Endpoints ep{server.origin() + "/catalog/", server.origin() + "/files/", fixtures::certificate().cert};
  std::unique_ptr<BibleStore> store;
  std::vector<Event> events;

  // The store is not opened here, so that a test can first put Bibles into resource or bibles for
  // open() to find.
  void SetUp() override {
    fs::create_directories(resource);
    fs::create_directories(bibles);
  }
  // Calling this again stands for a restart: a new store reads the same three folders and replaces
  // the one held before.
  void open() { store = BibleStore::open(resource, bibles, search); }

  // Puts an entry for id into the catalogue and serves reply as its file.
  void offer(const std::string& id, testsrv::Reply reply, const std::string& title = "Offered") {
    // Entries pile up in catalog over several calls, so a test that wants only its latest offer
    // resets the array first. The entry has no id field: the id appears only as the file name in
    // download_url.
    catalog.push_back({{"title", title}, {"language", "English"}, {"downloadable", true},
                       {"download_url", server.origin() + "/files/" + id + ".sqlite"}});
    // The catalogue is turned into text here. An entry pushed onto catalog afterwards stays unseen
    // by the client until the reply is set again.
    server.set("/catalog/v1/bibles", testsrv::json_reply(catalog.dump()));
    server.set("/files/" + id + ".sqlite", std::move(reply));
  }
  // Builds a real Bible file and returns its bytes as a reply. Tests then change the length mode,
  // the body or the pace of that reply to stage a particular failure.
  static testsrv::Reply file(const BibleShape& shape) {
    testsrv::Reply r;
    r.body = fixtures::bible_bytes(shape);
    return r;
  }
  // Runs one download and turns its outcome into a string, "ok" or the error text, so that success
  // and refusal are checked the same way. Only CommandError is caught; an exception of another
  // type escapes and fails the test.
  std::string download(const std::string& id, bible_store::DownloadLimits limits = {}) {
    // Cleared before each run, so events describes the latest download alone.
    events.clear();
    try {
      bible_store::download_bible(*store, ep, id, [&](std::int64_t d, std::int64_t t) { events.push_back({d, t}); },
                                  limits);
    } catch (const core::CommandError& e) {
      return e.what();
    }
    return "ok";
  }
  std::vector<std::string> leftovers() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(bibles)) {
      // extension() gives only the last suffix, so web.sqlite.part yields .part and is listed,
      // while an installed web.sqlite yields .sqlite and is not. Folders count as well as files.
      const auto ext = e.path().extension();
      if (ext == ".part" || ext == ".old") out.push_back(e.path().filename().string());
    }
    return out;
  }
  // Starts as an array, not null, because the served catalogue is a list of entries.
  json catalog = json::array();
};

TEST_F(DownloadTest, InstallsAVerifiedBibleAndReportsProgress) {
  open();
  // The padding makes the file long enough for several progress steps: with a little over 1100000
  // bytes, events are due at 262144, 524288, 786432 and 1048576, and then at the full size.
  auto reply = file({.title = "Big Bible", .abbreviation = "BIG", .revision = 2, .padding_bytes = 1100000});
  const auto size = static_cast<std::int64_t>(reply.body.size());
  offer("big", reply);
  ASSERT_EQ(download("big"), "ok");

  ASSERT_EQ(store->versions().size(), 1u);
  // The meta row says English, while the store lists the language as en.
  EXPECT_EQ(store->versions()[0], (BibleVersion{"big", "Big Bible", "BIG", "en", true, 2}));
  EXPECT_EQ(fixtures::read_bytes(bibles / "big.sqlite"), reply.body);
  EXPECT_TRUE(leftovers().empty());

  // One event per 256 KiB received (counted in whole 64 KiB chunks), the total as
  // announced, then a last one with done = total = the size.
  std::vector<Event> want;
  for (std::int64_t done = 262144; done <= size - size % 65536; done += 262144) want.push_back({done, size});
  want.push_back({size, size});
  EXPECT_EQ(events, want);
}

TEST_F(DownloadTest, WithoutAnnouncedSizeProgressHasTotalZero) {
  open();
  auto reply = file({.padding_bytes = 600000});
  // A chunked reply carries no length, so the total cannot be known until the last byte is in.
  reply.length = testsrv::Reply::Length::chunked;
  const auto size = static_cast<std::int64_t>(reply.body.size());
  offer("nolen", reply);
  ASSERT_EQ(download("nolen"), "ok");
  // At least 600000 bytes pass the 256 KiB step twice, at 262144 and 524288, and the closing event
  // makes three.
  ASSERT_GE(events.size(), 3u);
  // The bound is written as i + 1 < size() to leave out the last event, which is the one that does
  // know the total.
  for (std::size_t i = 0; i + 1 < events.size(); ++i) EXPECT_EQ(events[i].total, 0);
  EXPECT_EQ(events.back(), (Event{size, size}));
}

// A file trickling in a few bytes at a time is cut off at the download's time limit, and
// nothing of it stays. (Left alone, this one would end after about 2 s, short of its
// announced size.)
TEST_F(DownloadTest, ATrickledFileIsCutOffAtItsTimeLimit) {
  open();
  auto reply = file({});
  reply.length = testsrv::Reply::Length::announce;
  reply.announced = static_cast<std::int64_t>(reply.body.size());
  // Only 200 bytes are sent although the full size was announced. In pieces of 4 bytes that makes
  // 50 pieces, 40 ms apart.
  reply.body.resize(200);
  reply.drip_bytes = 4;
  reply.drip_every = std::chrono::milliseconds(40);
  offer("slow", reply);
  // The pieces keep coming at intervals far below 300 ms, so a limit on silence between reads
  // would not end this download; the limit has to cover the whole transfer.
  EXPECT_EQ(download("slow", {.time_limit = std::chrono::milliseconds(300)}), "The Bible file did not arrive in time.");
  EXPECT_TRUE(leftovers().empty());
  EXPECT_TRUE(store->versions().empty());
}

TEST_F(DownloadTest, RefusedFilesLeaveNothingBehindAndKeepTheInstalledCopy) {
  make_bible(bibles / "web.sqlite", {.title = "Installed", .revision = 1});
  open();
  const auto before = store->versions();
  auto damaged = file({.title = "Damaged"});
  // With pages of 4096 bytes, size - 4096 is where the last page starts. The file keeps its length
  // and its leading header, so it still looks like a database until that page is read.
  damaged.body.replace(damaged.body.size() - 4096, 12, std::string(12, '\x0F'));  // last page's b-tree header
  auto truncated = file({.title = "Truncated"});
  // Cuts off exactly one page, so the file is shorter than the page count in its own header says.
  truncated.body.resize(truncated.body.size() - 4096);
  testsrv::Reply text;
  text.body = "this is not a database";
  // SQLite opens a file of zero bytes as a database without tables, so opening it raises no error
  // by itself.
  testsrv::Reply empty;
  // Has no full stop, because the cases end it in two ways: with "." alone, or with a colon and
  // the reason.
  const std::string refused = "The downloaded file web.sqlite is not a valid Bible";
  const struct {
    const char* name;
    testsrv::Reply reply;
    std::string message;
  } cases[] = {
      {"damaged page", damaged, refused + "."},
      {"truncated", truncated, refused + "."},
      {"not a database", text, refused + "."},
      {"empty body", empty, refused + "."},
      {"no verses", file({.verses = {}}), refused + ": it has no verses."},
      {"no books table", file({.with_books = false}), refused + ": it has no table books."},
      {"no meta", file({.with_meta = false}), refused + ": it has no table meta."},
      {"meta without title", file({.title = std::nullopt}),
       refused + ": its table meta has no row with a title and a language."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset each round would add another entry for web next to those of the earlier
    // cases.
    catalog = json::array();
    offer("web", c.reply);
    EXPECT_EQ(download("web"), c.message);
    EXPECT_TRUE(leftovers().empty());
    EXPECT_EQ(store->versions(), before);
    // Reads the title through the store, which shows that the installed file can still be queried
    // and not merely that it is still listed.
    EXPECT_EQ(store->with_version("web", [](sql::Db& db) { return db.scalar_text("SELECT title FROM meta"); }),
              "Installed");
  }
}

TEST_F(DownloadTest, SizeLimits) {
  open();
  testsrv::Reply at_limit;
  at_limit.length = testsrv::Reply::Length::announce;
  // 200 * 1024 * 1024 = 209715200. Only the announcement has this size; the body is five bytes, so
  // the test moves almost no data.
  at_limit.announced = 209715200;
  at_limit.body = "short";
  // Copied after the other fields are set, so the two replies differ in one announced byte and
  // nothing else.
  testsrv::Reply over = at_limit;
  over.announced = 209715201;
  const struct {
    const char* name;
    testsrv::Reply reply;
    const char* message;
  } cases[] = {
      // Exactly 200 MiB passes the check (and then fails because the body is short).
      {"announced at limit", at_limit, "Download failed: "},
      {"announced over limit", over, "That file is larger than a Bible should be, so it was not downloaded."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    catalog = json::array();
    offer("big", c.reply);
    // Only the beginning is compared, since "Download failed: " is followed by details of the
    // broken transfer.
    EXPECT_THAT(download("big"), StartsWith(c.message));
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(store->versions().empty());
  }
  // The refused announcement never started writing: no progress at all.
  catalog = json::array();
  offer("big", over);
  // The result was already checked in the loop; this run is repeated for its events, which the
  // next download would clear.
  download("big");
  EXPECT_TRUE(events.empty());
}

TEST_F(DownloadTest, ReceivedBytesOverTheLimitStopTheDownload) {
  open();
  auto reply = file({.padding_bytes = 400000});
  reply.length = testsrv::Reply::Length::chunked;  // nothing announced: only counting can catch it
  offer("big", reply);
  // A smaller limit stands in for 200 MiB, so the test need not move that much data.
  EXPECT_EQ(download("big", {.max_bytes = 262144}),
            "That file is larger than a Bible should be, so it was not downloaded.");
  EXPECT_TRUE(leftovers().empty());
  EXPECT_TRUE(store->versions().empty());
  // The limit is inclusive: a file of exactly max_bytes is accepted. It also shows that the
  // refused attempt does not block a later one for the same id.
  EXPECT_EQ(download("big", {.max_bytes = static_cast<std::int64_t>(reply.body.size())}), "ok");
}

TEST_F(DownloadTest, CatalogueAndServerFailures) {
  open();
  offer("web", file({}));
  // Port 1 is not the test server's port, so the redirect leaves its origin. The expected message
  // is about trust, not about a failed connection.
  server.set("/files/moved.sqlite", testsrv::redirect("https://localhost:1/moved.sqlite"));
  catalog.push_back({{"title", "Moved"}, {"language", "English"}, {"downloadable", true},
                     {"download_url", server.origin() + "/files/moved.sqlite"}});
  // Listed in the catalogue, but no reply is set for its file, hence the 404.
  catalog.push_back({{"title", "Gone"}, {"language", "English"}, {"downloadable", true},
                     {"download_url", server.origin() + "/files/gone.sqlite"}});
  catalog.push_back({{"title", "Hidden"}, {"language", "English"}, {"downloadable", false},
                     {"download_url", server.origin() + "/files/hidden.sqlite"}});
  // offer() published the catalogue when it held only web, so it must be served again with the
  // three entries added since.
  server.set("/catalog/v1/bibles", testsrv::json_reply(catalog.dump()));
  // The hidden file can be fetched, so its refusal must come from downloadable being false and not
  // from a missing file.
  server.set("/files/hidden.sqlite", file({}));
  // WEB and ../web resemble the offered web but are refused like the unknown kjv: an id has to
  // match exactly.
  const struct {
    const char* id;
    const char* message;
  } cases[] = {
      {"kjv", "That Bible is not in the catalog"},
      {"hidden", "That Bible is not in the catalog"},
      {"../web", "That Bible is not in the catalog"},
      {"WEB", "That Bible is not in the catalog"},
      {"moved", "The server sent us somewhere we do not trust."},
      {"gone", "Could not reach the Bible server: the server answered with status 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(download(c.id), c.message);
  }
  // Status 200 with cut-off JSON: the request succeeds and the parsing fails.
  server.set("/catalog/v1/bibles", testsrv::json_reply("[", 200));
  EXPECT_THAT(download("web"), StartsWith("The Bible catalog was not understood: "));
  EXPECT_TRUE(store->versions().empty());
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(DownloadTest, SecondDownloadOfTheSameIdIsRefused) {
  open();
  offer("web", file({}));
  ASSERT_TRUE(store->claim_download("web"));  // a download of web is running
  EXPECT_EQ(download("web"), "That Bible is already being downloaded.");
  // A refused download must not give back a claim it never got. If it did, this call would return
  // true and two downloads of web could run together.
  EXPECT_FALSE(store->claim_download("web"));  // the running one still holds its claim
  store->release_download("web");
  EXPECT_EQ(download("web"), "ok");
  EXPECT_TRUE(store->claim_download("web"));  // released after the command, success or not
}

TEST_F(DownloadTest, HigherRevisionReplacesTheInstalledCopyAndItsIndex) {
  make_bible(bibles / "web.sqlite", {.title = "World", .revision = 1});
  open();
  // Opening the index now puts one for revision 1 on disk, so the later call has something
  // outdated to replace. Both Bibles have the two default verses, so n2 stays and only r1 becomes
  // r2.
  EXPECT_EQ(store->open_search_index("web").scalar_text("SELECT value FROM info WHERE key = 'stamp'"),
            "v4:r1:n2:" + indic::latin_derivation());
  offer("web", file({.title = "World", .revision = 2}));
  ASSERT_EQ(download("web"), "ok");
  EXPECT_EQ(store->version("web")->revision, 2);
  EXPECT_EQ(store->open_search_index("web").scalar_text("SELECT value FROM info WHERE key = 'stamp'"),
            "v4:r2:n2:" + indic::latin_derivation());
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(DownloadTest, DownloadedCopyOfAShippedVersionIsRemovableUntilRestart) {
  make_bible(resource / "web.sqlite", {.title = "Shipped"});
  open();
  offer("web", file({.title = "Downloaded"}));
  ASSERT_EQ(download("web"), "ok");
  EXPECT_EQ(store->versions()[0].name, "Downloaded");
  EXPECT_TRUE(store->versions()[0].removable);
  open();  // the next start finds the shipped copy first
  EXPECT_EQ(store->versions()[0].name, "Shipped");
  EXPECT_FALSE(store->versions()[0].removable);
}

TEST_F(DownloadTest, FailedDownloadOverAShippedVersionKeepsIt) {
  make_bible(resource / "web.sqlite", {.title = "Shipped"});
  open();
  const auto before = store->versions();
  // A Bible without verses arrives in full and fails only at verification, after the transfer is
  // done.
  offer("web", file({.verses = {}}));
  EXPECT_EQ(download("web"), "The downloaded file web.sqlite is not a valid Bible: it has no verses.");
  EXPECT_EQ(store->versions(), before);
}

TEST_F(DownloadTest, CurrentFileThatCannotBeMovedAsideStaysInstalled) {
  make_bible(bibles / "web.sqlite", {.title = "Installed"});
  open();
  const auto before = store->versions();
  // A non-empty folder where the old copy would go makes the rename fail.
  fs::create_directories(bibles / "web.sqlite.old" / "blocker");
  offer("web", file({.title = "New"}));
  EXPECT_EQ(download("web"), "That Bible is in use right now. Try again in a moment.");
  EXPECT_EQ(store->versions(), before);
  EXPECT_EQ(store->with_version("web", [](sql::Db& db) { return db.scalar_text("SELECT title FROM meta"); }),
            "Installed");
  // leftovers() would not do here, because it would also list the web.sqlite.old folder that this
  // test made itself.
  EXPECT_FALSE(fs::exists(bibles / "web.sqlite.part"));
}

TEST_F(DownloadTest, RemoveBible) {
  make_bible(resource / "web.sqlite", {.title = "Shipped"});
  make_bible(bibles / "kjv.sqlite", {.title = "King James"});
  open();
  // Opened only to create kjv.fts, so that the removal has an index to delete.
  store->open_search_index("kjv");
  ASSERT_TRUE(fs::exists(search / "kjv.fts"));
  // A shipped Bible, an unknown id and an empty id are all refused with the same message.
  for (const char* id : {"web", "nope", ""}) {
    SCOPED_TRACE(id);
    try {
      bible_store::remove_bible(*store, id);
      // Reached only if nothing was thrown. It records a failure without ending the test, so the
      // remaining ids are still tried.
      ADD_FAILURE() << "no error";
    } catch (const core::CommandError& e) {
      EXPECT_STREQ(e.what(), "This Bible cannot be removed");
    }
    EXPECT_EQ(store->versions().size(), 2u);
  }
  bible_store::remove_bible(*store, "kjv");
  EXPECT_EQ(store->versions().size(), 1u);
  EXPECT_FALSE(fs::exists(bibles / "kjv.sqlite"));
  EXPECT_FALSE(fs::exists(search / "kjv.fts"));
  EXPECT_TRUE(fs::exists(resource / "web.sqlite"));
}

}  // namespace
