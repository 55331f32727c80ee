// The registry: start-up scan, version records, connection lookups and their locks.
#include "bible_store/store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "fixtures.h"

namespace {

namespace fs = std::filesystem;

using bible_store::BibleStore;
using bible_store::BibleVersion;
using fixtures::BibleShape;
using fixtures::make_bible;
using fixtures::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Keeps the order of the list, so one ElementsAre on the result checks both which versions are
// registered and how they are sorted.
std::vector<std::string> ids(const std::vector<BibleVersion>& list) {
  std::vector<std::string> out;
  for (const auto& v : list) out.push_back(v.id);
  return out;
}

// The order of the members matters: dir comes first because each path is built from it. SetUp
// creates resource and bibles, while search is only a path.
struct StoreTest : ::testing::Test {
  TempDir dir;
  fs::path resource = dir / "resource";
  fs::path bibles = dir / "data/bibles";
  fs::path search = dir / "data/search";
  void SetUp() override {
    fs::create_directories(resource);
    fs::create_directories(bibles);
  }
  // Call this after placing the files, since the scan runs while the store opens. The tests hold
  // the result in a local, so the store is gone before dir is.
  std::unique_ptr<BibleStore> open() { return BibleStore::open(resource, bibles, search); }
};

// The whole name must match, and only its case is ignored: "TAMIL" gives "ta", but " English" with
// a leading space and the code "en" both give the empty string, as an unknown language does.
TEST(LanguageCode, MapsKnownNamesInAnyCase) {
  const struct {
    const char* name;
    const char* code;
  } cases[] = {
      {"Malayalam", "ml"}, {"english", "en"}, {"TAMIL", "ta"},     {"Telugu", "te"}, {"Kannada", "kn"},
      {"Hindi", "hi"},     {"Bengali", "bn"}, {"Klingon", ""},     {"", ""},         {" English", ""},
      {"en", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bible_store::language_code(c.name), c.code);
  }
}

// The part after the last dot must be an integer from end to end, with at most one sign:
// "JHN.3.+16" gives 16, "GEN.1.1a" and "GEN.1.+-3" give 0. A number too big for 64 bits gives 0 as
// well, and an id without dots is read whole, so "7" gives 7.
TEST(VerseNumber, LastDottedPartAsSignedInteger) {
  const struct {
    const char* id;
    std::int64_t want;
  } cases[] = {
      {"GEN.1.1", 1}, {"PSA.119.176", 176}, {"JHN.3.+16", 16}, {"X.1.-2", -2}, {"GEN.1.1a", 0}, {"GEN.1.", 0},
      {"GEN.1.+", 0}, {"GEN.1.+-3", 0},     {"7", 7},          {"GEN.1. 3", 0}, {"A.1.99999999999999999999", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(bible_store::verse_number(c.id), c.want);
  }
}

TEST(IndexText, DropsPilcrowsJoinsWhiteSpaceAndComposes) {
  // One literal is split before its "b" because a hex escape takes in every hex digit that
  // follows, and "b" is one. A pilcrow leaves no space behind, so that case gives "ab".
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"\xC2\xB6 In the  beginning\nGod ", "In the beginning God"},
      {"a\xC2\xB6" "b", "ab"},
      {"\t\xE2\x80\x83 x \xC2\xA0y", "x y"},  // em space and no-break space are white space
      {"e\xCC\x81t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // e + combining acute → é
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(bible_store::index_text(c.in), c.want);
  }
}

TEST_F(StoreTest, ScanRegistersUsableFilesAndSortsByName) {
  make_bible(resource / "web.sqlite", {.title = "World English Bible", .abbreviation = "WEB", .revision = 3});
  // Built like its neighbours and given a title, so its absence from the list below comes from its
  // file name.
  make_bible(resource / "crossrefs.sqlite", {.title = "Not a Bible"});
  make_bible(resource / "mal.sqlite", {.title = "Malayalam Bible", .language = "MALAYALAM"});
  make_bible(bibles / "kjv.sqlite", {.title = "King James Version"});
  // Each of these three lacks one thing a version record needs: the title, the language or the
  // whole meta table. They are left out without stopping the scan.
  make_bible(bibles / "notitle.sqlite", {.title = std::nullopt});
  make_bible(bibles / "nolang.sqlite", {.language = std::nullopt});
  make_bible(bibles / "nometa.sqlite", {.with_meta = false});
  make_bible(bibles / "other.db", {.title = "Wrong extension"});
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // scan meets it.
  std::ofstream(bibles / "garbage.sqlite") << "this is not a database at all, just text that is long enough";

  const auto store = open();
  const auto list = store->versions();
  EXPECT_THAT(ids(list), ElementsAre("kjv", "mal", "web"));
  // The folder decides removable: true for bibles, false for resource. No abbreviation or revision
  // is passed for this file, and the record shows the id in capitals and 0.
  EXPECT_EQ(list[0], (BibleVersion{"kjv", "King James Version", "KJV", "en", true, 0}));
  EXPECT_EQ(list[1], (BibleVersion{"mal", "Malayalam Bible", "MAL", "ml", false, 0}));
  EXPECT_EQ(list[2], (BibleVersion{"web", "World English Bible", "WEB", "en", false, 3}));
  EXPECT_TRUE(store->is_malayalam("mal"));
  EXPECT_FALSE(store->is_malayalam("web"));
  // An unknown id answers false here, where connection() throws.
  EXPECT_FALSE(store->is_malayalam("nope"));

  // An ordered_json keeps keys in the order they were added, so the dump also pins the key order.
  // A plain json would sort them.
  ordered_json j = list[2];
  EXPECT_EQ(j.dump(), R"({"id":"web","name":"World English Bible","abbr":"WEB","lang":"en","removable":false,"revision":3})");
}

TEST_F(StoreTest, ShippedVersionHidesDownloadedFileWithSameId) {
  make_bible(resource / "web.sqlite", {.title = "Shipped"});
  make_bible(bibles / "web.sqlite", {.title = "Downloaded"});
  const auto store = open();
  const auto list = store->versions();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Shipped");
  EXPECT_FALSE(list[0].removable);
  // The connection is the shipped file's too.
  EXPECT_EQ(store->with_version("web", [](sql::Db& db) { return db.scalar_text("SELECT title FROM meta"); }),
            "Shipped");
}

// Here sorting by id would give another result: "Before" puts bbb first, then the two equal names
// stay as scanned, resource before bibles, so zzz precedes aaa.
TEST_F(StoreTest, EqualNamesKeepRegistrationOrder) {
  make_bible(resource / "zzz.sqlite", {.title = "Same"});
  make_bible(bibles / "aaa.sqlite", {.title = "Same"});
  make_bible(bibles / "bbb.sqlite", {.title = "Before"});
  EXPECT_THAT(ids(open()->versions()), ElementsAre("bbb", "zzz", "aaa"));
}

// The end of the name decides: "c.part" goes although it has no ".sqlite" in it, while a
// "-journal" file stays.
TEST_F(StoreTest, StartUpDeletesUnfinishedDownloadsOnly) {
  for (const char* name : {"a.sqlite.part", "b.sqlite.old", "c.part", "keep.txt", "keep.sqlite-journal"})
    std::ofstream(bibles / name) << "x";
  // The store is dropped at once, as the clean-up is done by opening it.
  open();
  EXPECT_FALSE(fs::exists(bibles / "a.sqlite.part"));
  EXPECT_FALSE(fs::exists(bibles / "b.sqlite.old"));
  EXPECT_FALSE(fs::exists(bibles / "c.part"));
  EXPECT_TRUE(fs::exists(bibles / "keep.txt"));
  EXPECT_TRUE(fs::exists(bibles / "keep.sqlite-journal"));
}

TEST_F(StoreTest, MissingFoldersGiveAnEmptyRegistry) {
  const auto store = BibleStore::open(dir / "no-resource", dir / "no-bibles", search);
  EXPECT_TRUE(store->versions().empty());
}

TEST_F(StoreTest, UnknownVersionLookupsFail) {
  const auto store = open();
  // An id that looks like a path gets the same answer as any other unregistered id, and the
  // message repeats it unchanged.
  for (const char* id : {"", "web", "../web"}) {
    SCOPED_TRACE(id);
    try {
      store->connection(id);
      ADD_FAILURE() << "no error";
    } catch (const core::CommandError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("unknown translation: ") + id);
    }
  }
  // The lookup of a record reports an unknown id as an empty optional, with no exception.
  EXPECT_EQ(store->version("web"), std::nullopt);
}

TEST_F(StoreTest, OutsideFilesOpenReadOnlyWithViewsAndTriggersOff) {
  const fs::path p = dir / "hostile.sqlite";
  {
    // The inner scope closes this writing connection before the file is opened again below.
    sql::Db db(p.string());
    db.exec("CREATE TABLE t (x); INSERT INTO t VALUES (1); CREATE VIEW v AS SELECT x FROM t;");
  }
  sql::Db db = bible_store::open_untrusted(p);
  // Reading the table works, so the failures that follow come from the limits on the connection
  // and not from a bad file.
  EXPECT_EQ(db.scalar_int("SELECT x FROM t"), 1);
  EXPECT_THROW(db.scalar_int("SELECT x FROM v"), sql::SqliteError);  // views are off
  EXPECT_THROW(db.exec("INSERT INTO t VALUES (2)"), sql::SqliteError);  // read only
  EXPECT_THROW(bible_store::open_untrusted(dir / "missing.sqlite"), sql::SqliteError);
  EXPECT_FALSE(fs::exists(dir / "missing.sqlite"));  // never created
}

TEST_F(StoreTest, RemovedVersionStaysUsableForItsHolder) {
  make_bible(bibles / "kjv.sqlite", {.title = "KJV"});
  const auto store = open();
  // The handle keeps the connection alive by itself: unregistering removes the entry, so new
  // lookups fail, but the holder can go on reading.
  auto conn = store->connection("kjv");
  store->unregister("kjv");
  EXPECT_TRUE(store->versions().empty());
  EXPECT_THROW(store->connection("kjv"), core::CommandError);
  EXPECT_EQ(conn->with([](sql::Db& db) { return db.scalar_int("SELECT count(*) FROM verses"); }), 2);
}

TEST_F(StoreTest, CrashInsideAVersionPoisonsItsLockOnly) {
  make_bible(bibles / "a.sqlite", {.title = "A"});
  make_bible(bibles / "b.sqlite", {.title = "B"});
  const auto store = open();
  // The lambda names its return type because a body that only throws would otherwise be deduced as
  // void.
  EXPECT_THROW(store->with_version("a", [](sql::Db&) -> int { throw std::logic_error("boom"); }), std::logic_error);
  try {
    store->with_version("a", [](sql::Db&) { return 0; });
    ADD_FAILURE() << "no error";
  } catch (const core::PoisonedLock& e) {
    EXPECT_STREQ(e.what(), "poisoned lock: another task failed inside");
  }
  // An ordinary failure does not poison.
  EXPECT_THROW(store->with_version("b", [](sql::Db& db) { return db.scalar_int("SELECT nope"); }), sql::SqliteError);
  // The same connection is used again straight after its failed query, which shows that its lock
  // still opens.
  EXPECT_EQ(store->with_version("b", [](sql::Db& db) { return db.scalar_int("SELECT 7"); }), 7);
}

TEST_F(StoreTest, SeveralVersionsComeInRequestOrder) {
  for (const char* id : {"a", "b", "c"}) make_bible(bibles / (std::string(id) + ".sqlite"), {.title = id});
  const auto store = open();
  // The callback gets the connections in the order asked for, whatever order their locks are taken
  // in.
  const auto titles = store->with_versions({"c", "a", "b"}, [](std::vector<sql::Db*>& dbs) {
    std::vector<std::string> out;
    for (auto* db : dbs) out.push_back(db->scalar_text("SELECT title FROM meta"));
    return out;
  });
  EXPECT_THAT(titles, ElementsAre("c", "a", "b"));
  EXPECT_THROW(store->with_versions({"a", "x"}, [](std::vector<sql::Db*>&) { return 0; }), core::CommandError);
  // Naming a version twice is a mistake of the caller, so it is a logic_error, while an unknown id
  // is a CommandError.
  EXPECT_THROW(store->with_versions({"a", "a"}, [](std::vector<sql::Db*>&) { return 0; }), std::logic_error);
}

TEST_F(StoreTest, OppositeRequestOrdersNeverWaitOnEachOther) {
  make_bible(bibles / "a.sqlite", {.title = "A"});
  make_bible(bibles / "b.sqlite", {.title = "B"});
  const auto store = open();
  // Were the locks taken in request order, these two would soon deadlock.
  std::atomic<int> done{0};
  auto run = [&](std::vector<std::string> order) {
    // Many rounds make it likely that the two threads overlap. A deadlock would show as a hang in
    // join(), not as a failed check.
    for (int i = 0; i < 2000; ++i)
      done += static_cast<int>(store->with_versions(order, [](std::vector<sql::Db*>& dbs) { return dbs.size(); }));
  };
  std::thread t1(run, std::vector<std::string>{"a", "b"});
  std::thread t2(run, std::vector<std::string>{"b", "a"});
  t1.join();
  t2.join();
  // Each call adds the number of connections it was given: 2 threads, 2000 rounds, 2 connections
  // make 8000.
  EXPECT_EQ(done.load(), 2 * 2000 * 2);
}

TEST_F(StoreTest, TakeAndPutBackRestoreTheEntry) {
  make_bible(resource / "web.sqlite", {.title = "World"});
  make_bible(bibles / "kjv.sqlite", {.title = "King"});
  const auto store = open();
  const auto before = store->versions();
  auto entry = store->take("web");
  ASSERT_TRUE(entry);
  EXPECT_THAT(ids(store->versions()), ElementsAre("kjv"));
  // The entry has left the registry, so a second take finds nothing.
  EXPECT_FALSE(store->take("web"));
  store->put_back(*entry);
  // Compares whole records and their order, so web must return to its sorted place after kjv.
  EXPECT_EQ(store->versions(), before);
}

// A file in write-ahead log mode makes even a read-only connection leave "-wal" and "-shm"
// files beside it: start-up never opens one, and clears what earlier versions left.
TEST_F(StoreTest, StartUpLeavesNoFilesBesideBibles) {
  make_bible(bibles / "kjv.sqlite", {.title = "King"});
  make_bible(bibles / "wal.sqlite", {.title = "Logged"});
  // The mode is stored in the file itself, so it outlasts this connection, which closes at the end
  // of the statement.
  sql::Db((bibles / "wal.sqlite").string()).exec("PRAGMA journal_mode=WAL");
  for (const char* name : {"kjv.sqlite-wal", "kjv.sqlite-shm", "web.sqlite.part-wal", "web.sqlite.part-shm"})
    std::ofstream(bibles / name) << "left";
  const auto store = open();
  EXPECT_EQ(store->with_version("kjv", [](sql::Db& db) { return db.scalar_text("SELECT title FROM meta"); }), "King");
  // The file in write-ahead log mode is not registered, yet the folder listing below shows that it
  // is not deleted either.
  EXPECT_THAT(ids(store->versions()), ElementsAre("kjv"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(bibles)) names.push_back(e.path().filename().string());
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("kjv.sqlite", "wal.sqlite"));
}

}  // namespace
