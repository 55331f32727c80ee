// Backups of a whole library and their restore at the next start, the keeping rules, the
// backup folder, a full disk; the library in one file is in library_file_test.cpp.
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "backup/common.h"
#include "events/migrate.h"
#include "library_lab.h"
#include "lyrics/migrate.h"

namespace {

using backup_test::Lab;
using backup_test::leftovers;
using backup_test::picture;
namespace fs = std::filesystem;

// Counts the direct children of dir, a subfolder as one. If the folder cannot be opened, ec is set
// before the first round and the result is 0.
std::size_t entries(const fs::path& dir) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
  return n;
}

TEST(BackupRestore, BringsBackSongsEventsThemesMediaAndBiblesExactly) {
  Lab lab;
  lab.start();
  lab.fill();
  const auto before = picture(lab.data);
  const json made = lab.call("create_backup", {{"reason", "manual"}});
  EXPECT_EQ(made["reason"], "manual");
  EXPECT_EQ(made["counts"]["media"], 2);
  EXPECT_EQ(made["counts"]["bibles"], 2);
  EXPECT_EQ(made["counts"]["events"], 1);

  lab.change_everything();
  const auto changed = picture(lab.data);
  // Without a real change the comparison after the restore would hold even if nothing had been
  // restored.
  ASSERT_NE(changed, before);
  const json r = lab.call("restore_backup", {{"id", made["id"]}});
  // restore_backup just records the wish; the files are exchanged at the next start. The checks
  // below therefore look at the library twice, before the restart and after it.
  EXPECT_EQ(r["restartNeeded"], true);
  // Until the restart the library goes on as it is.
  EXPECT_EQ(picture(lab.data), changed);
  EXPECT_EQ(lab.call("get_backup_settings")["pendingRestore"]["id"], made["id"]);

  lab.restart();
  EXPECT_EQ(picture(lab.data), before);
  EXPECT_EQ(leftovers(lab.data), std::vector<std::string>{});
  EXPECT_TRUE(lab.call("get_backup_settings")["pendingRestore"].is_null());
  // What was there before the restore is a backup of its own, and it restores too.
  std::string before_restore;
  for (const auto& b : lab.call("list_backups"))
    if (b["reason"] == "before-restore") before_restore = b["id"];
  // Stops here if the restore made no backup of its own, as the next call needs its id.
  ASSERT_FALSE(before_restore.empty());
  lab.call("restore_backup", {{"id", before_restore}});
  lab.restart();
  // The second restore undoes the first, so the library is back in its changed state.
  EXPECT_EQ(picture(lab.data), changed);
}

TEST(BackupRestore, ALaterBackupOfAnUnchangedLibraryAddsOnlyItsDatabases) {
  Lab lab;
  lab.start();
  lab.fill();
  const fs::path folder = lab.data / "backups";
  lab.call("create_backup", {{"reason", "manual"}});
  const std::size_t pooled = entries(folder / "pool");
  EXPECT_EQ(pooled, 4u);  // two pictures, two Bibles (thumbnails are made by the page)
  const json second = lab.call("create_backup", {{"reason", "manual"}});
  // Media and Bibles lie in a pool shared by the backups, so an unchanged library adds no file
  // there.
  EXPECT_EQ(entries(folder / "pool"), pooled);
  EXPECT_EQ(entries(folder / second["id"].get<std::string>()), 3u);  // manifest and the two databases
  // On the same file system the pool shares the library's files.
  struct stat st{};
  ASSERT_EQ(::stat((lab.data / "media" / "2.png").c_str(), &st), 0);
  // One name is in the media folder and one in the pool, so a hard link gives a count of at least
  // 2, where a real copy would leave it at 1.
  EXPECT_GE(st.st_nlink, 2u);
}

TEST(BackupRestore, ABackupFromANewerProgramIsRefused) {
  Lab lab;
  lab.start();
  const std::string id = lab.call("create_backup", {{"reason", "manual"}})["id"];
  const fs::path copy = lab.data / "backups" / id / "songs.db";
  // The temporary Db is closed at the end of this statement, so the raised version is in the file
  // before the restore reads it.
  sql::Db(copy.string()).exec("PRAGMA user_version = " + std::to_string(lyrics::kSongsVersion + 1));
  const auto before = picture(lab.data);
  const std::string error = lab.error_of("restore_backup", {{"id", id}});
  EXPECT_NE(error.find("newer version"), std::string::npos) << error;
  // The version must be checked before the library is backed up, or a refused restore would leave
  // a second entry here.
  EXPECT_EQ(lab.call("list_backups").size(), 1u);  // no "before-restore" for a refused restore
  // The restart shows that the refused restore was not left pending.
  lab.restart();
  EXPECT_EQ(picture(lab.data), before);
  EXPECT_EQ(leftovers(lab.data), std::vector<std::string>{});
}

TEST(BackupRestore, AnUpgradeIsPrecededByABackupAndAnOlderBackupIsUpgradedOnceRestored) {
  Lab lab;
  // The old databases are written before the first start, so that start finds a library to
  // upgrade. SQLite does not create folders, so this one has to be made first.
  fs::create_directories(lab.data);
  testing_support::make_db(lab.data / "songs.db", "songs_v2.sql");
  testing_support::make_db(lab.data / "events.db", "events_v7.sql");
  const std::int64_t fixture_songs = sql::Db((lab.data / "songs.db").string()).scalar_int("SELECT count(*) FROM songs");
  lab.start();
  const json all = lab.call("list_backups");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["reason"], "before-upgrade");
  // Versions 2 and 7 are those of the fixtures, which shows that the backup was taken before the
  // migrations ran.
  EXPECT_EQ(all[0]["songsVersion"], 2);
  EXPECT_EQ(all[0]["eventsVersion"], 7);
  // This song is newer than the backup, so the restore has to lose it and the count must return to
  // that of the fixture.
  lab.call("create_song", {{"song", {{"title", "After"}, {"lang", "en"}, {"body", "x"}}}});

  lab.call("restore_backup", {{"id", all[0]["id"]}});
  lab.restart();
  sql::Db songs((lab.data / "songs.db").string());
  EXPECT_EQ(songs.user_version(), lyrics::kSongsVersion);
  EXPECT_EQ(sql::Db((lab.data / "events.db").string()).user_version(), events::kEventsVersion);
  EXPECT_EQ(songs.scalar_int("SELECT count(*) FROM songs"), fixture_songs);
  // The restored files were upgraded again, after a backup of their own.
  int upgrades = 0;
  // The comparison adds 1 for a match and 0 otherwise. One backup comes from the first start and
  // one from the start that restored the old files.
  for (const auto& b : lab.call("list_backups")) upgrades += b["reason"] == "before-upgrade";
  EXPECT_EQ(upgrades, 2);
}

TEST(BackupRestore, ACancelledRestoreLeavesTheLibraryAsItIs) {
  Lab lab;
  lab.start();
  const std::string id = lab.call("create_backup", {{"reason", "manual"}})["id"];
  // The backup does not contain this song, so a restore that still ran at the restart would change
  // the picture.
  lab.call("create_song", {{"song", {{"title", "Stays"}, {"lang", "en"}, {"body", "x"}}}});
  lab.call("restore_backup", {{"id", id}});
  lab.call("cancel_restore");
  const auto now = picture(lab.data);
  lab.restart();
  EXPECT_EQ(picture(lab.data), now);
  EXPECT_EQ(leftovers(lab.data), std::vector<std::string>{});
}

TEST(BackupRestore, DeletingABackupDropsThePoolFilesOnlyItNamed) {
  Lab lab;
  lab.start();
  lab.import_picture("a.png", "first");
  const std::string first = lab.call("create_backup", {{"reason", "manual"}})["id"];
  // The first picture leaves the library before the second backup, so each backup names one pool
  // file that the other does not.
  for (const auto& m : lab.call("list_media")) lab.call("delete_media", {{"id", m.at("id")}});
  lab.import_picture("b.png", "second");
  const std::string second = lab.call("create_backup", {{"reason", "manual"}})["id"];
  // The two backups are made moments apart and must still get separate ids.
  ASSERT_EQ(lab.call("list_backups").size(), 2u);
  EXPECT_EQ(entries(lab.data / "backups" / "pool"), 2u);
  lab.call("delete_backup", {{"id", first}});
  // Just the file named by the deleted backup goes; the one the second backup needs stays.
  EXPECT_EQ(entries(lab.data / "backups" / "pool"), 1u);
  EXPECT_NE(lab.error_of("delete_backup", {{"id", first}}).find("There is no backup"), std::string::npos);
  // Seen from the backup folder this id would lead to the library's own songs.db. It has to be
  // answered like any unknown id, and the file must still be there afterwards.
  EXPECT_NE(lab.error_of("delete_backup", {{"id", "../songs.db"}}).find("There is no backup"), std::string::npos);
  EXPECT_TRUE(fs::exists(lab.data / "songs.db"));
  EXPECT_EQ(lab.call("list_backups").at(0)["id"], second);
}

TEST(BackupRestore, ImportsAndResetsArePrecededByABackup) {
  Lab lab;
  lab.start();
  lab.call("reset_themes");
  const json all = lab.call("list_backups");
  // The first start of an empty data folder makes no backup, so the single entry comes from
  // reset_themes.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["reason"], "before-reset");
}

// ---- the backup folder --------------------------------------------------------------------

TEST(BackupFolder, AChosenFolderThatIsNotThereIsReportedNeverSkipped) {
  Lab lab;
  lab.start();
  const fs::path usb = lab.tmp / "usb";
  // The folder has to exist when it is chosen; set_backup_folder does not create it.
  EXPECT_NE(lab.error_of("set_backup_folder", {{"folder", usb.string()}}).find("is not there"), std::string::npos);
  EXPECT_NE(lab.error_of("set_backup_folder", {{"folder", "relative/path"}}).find("full path"), std::string::npos);
  fs::create_directories(usb);
  lab.call("set_backup_folder", {{"folder", usb.string()}});
  const json made = lab.call("create_backup", {{"reason", "manual"}});
  EXPECT_TRUE(fs::exists(usb / made["id"].get<std::string>() / "manifest.json"));
  EXPECT_EQ(lab.call("get_backup_settings")["folder"], usb.string());

  // Removing the folder plays a disk that was unplugged after it had been chosen.
  fs::remove_all(usb);
  for (const char* command : {"create_backup", "list_backups"}) {
    const std::string error = lab.error_of(command, {{"reason", "manual"}});
    EXPECT_NE(error.find("The backup folder " + usb.string() + " is not there"), std::string::npos) << error;
  }
  // The settings can still be read while the folder is gone, and they report its absence instead
  // of failing.
  EXPECT_EQ(lab.call("get_backup_settings")["present"], false);
  // An import is not made without its backup.
  const std::string error = lab.error_of("reset_themes");
  EXPECT_NE(error.find("Nothing was changed"), std::string::npos) << error;
  // null returns to the default, the backups folder inside the data folder.
  lab.call("set_backup_folder", {{"folder", nullptr}});
  EXPECT_EQ(lab.call("get_backup_settings")["folder"], (lab.data / "backups").string());
}

// A tmpfs of 1 MB as the backup folder: the databases fit, the media does not.
TEST(BackupFolder, AFullDiskFailsTheBackupCleanly) {
  Lab lab;
  lab.start();
  // 3 << 20 is 3 MiB, three times what the tmpfs below can hold.
  lab.import_picture("big.png", std::string(3 << 20, 'b'));
  const fs::path usb = lab.tmp / "small";
  fs::create_directories(usb);
  if (::mount("tmpfs", usb.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "A full disk needs a small tmpfs, and mounting one failed here (" << std::strerror(errno)
                 << "); the test runs as root.";
  // The destructor runs on every way out of the test, a failed assertion included. It is declared
  // after lab and so runs before it, because a folder with a mount on it cannot be removed.
  // MNT_DETACH lets the unmount succeed even if a file there is still open.
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{usb};
  lab.call("set_backup_folder", {{"folder", usb.string()}});
  const std::string error = lab.error_of("create_backup", {{"reason", "manual"}});
  EXPECT_NE(error.find("Could not make a backup in " + usb.string()), std::string::npos) << error;
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  // No partial backup, nothing in the pool, and the folder works again once there is room.
  std::vector<std::string> left;
  // Empty folders may remain, so just the other entries are collected.
  for (const auto& e : fs::recursive_directory_iterator(usb))
    if (!e.is_directory()) left.push_back(e.path().string());
  EXPECT_EQ(left, std::vector<std::string>{});
  EXPECT_EQ(lab.call("list_backups").size(), 0u);
  // Without the big picture a backup consists of the databases and its manifest, which fit on the
  // small disk.
  for (const auto& m : lab.call("list_media")) lab.call("delete_media", {{"id", m.at("id")}});
  EXPECT_EQ(lab.call("create_backup", {{"reason", "manual"}})["counts"]["media"], 0);
}

// ---- keeping ---------------------------------------------------------------------------

TEST(Keeping, KeepsDailyWeeklyMonthlyAndUpgradesForNinetyDays) {
  const std::int64_t now = 1798848000;  // 2027-01-01T00:00:00Z, a Friday
  // Builds a backup of the given age in days; 0.5 means 43200 seconds before now. The time doubles
  // as the id, so the ids returned by backups_to_drop can be compared with times, and two backups
  // in one list must not share an age.
  const auto at = [&](double days_ago, const std::string& reason = "daily") {
    backup::BackupInfo b;
    const std::int64_t t = now - static_cast<std::int64_t>(days_ago * 86400);
    b.time = backup::utc_text(t, "%Y-%m-%dT%H:%M:%SZ");
    b.id = b.time;
    b.reason = reason;
    return b;
  };
  struct Case {
    std::string name;
    std::vector<backup::BackupInfo> all;
    std::set<std::string> dropped;  // by time
  };
  std::vector<backup::BackupInfo> daily_year;
  // One backup a day for 400 days, aged 0.5 to 399.5, which reaches past the twelve months that
  // are kept.
  for (int d = 0; d < 400; ++d) daily_year.push_back(at(d + 0.5));
  // now is a midnight in UTC, so ages 3.1 and 3.2 fall on the same day, at 21:36 and 19:12. In the
  // 90-day rows a slightly newer daily backup lies on the same day as the old upgrade, so the
  // upgrade can stay just because of its reason. The expected time in the row past 90 days is
  // built without that reason, which does not affect the time.
  const std::vector<Case> cases = {
      {"everything of the last day stays", {at(0.1, "manual"), at(0.2), at(0.9, "before-import")}, {}},
      {"two the same day: the newer stays", {at(0.1), at(3.1, "manual"), at(3.2)}, {at(3.2).time}},
      {"an upgrade within 90 days stays", {at(0.1), at(0.2, "before-upgrade"), at(89.5), at(89.6, "before-upgrade")}, {}},
      {"an upgrade past 90 days goes", {at(0.1), at(94.9), at(95, "before-upgrade")}, {at(95).time}},
      {"the newest always stays", {at(1000, "manual")}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A set, because the order in which the ids are returned does not matter.
    std::set<std::string> got;
    for (const auto& id : backup::backups_to_drop(c.all, now)) got.insert(id);
    EXPECT_EQ(got, c.dropped);
  }
  // A year and more of daily backups: 7 days, then one a week for 4 weeks, then one a
  // month for 12 months (some of those are the same backup).
  const auto dropped = backup::backups_to_drop(daily_year, now);
  std::set<std::string> kept;
  for (const auto& b : daily_year)
    if (std::find(dropped.begin(), dropped.end(), b.id) == dropped.end()) kept.insert(b.time);
  for (int d = 0; d < 7; ++d) EXPECT_TRUE(kept.count(at(d + 0.5).time)) << d;
  // The first backup beyond the seven daily ones has to go.
  EXPECT_FALSE(kept.count(at(7.5).time));
  // The total is a range because weekly and monthly picks can coincide with each other or with the
  // daily ones: at least 7 + 1 + 10 = 18 and at most 7 + 4 + 12 = 23 of the 400 remain.
  EXPECT_GE(kept.size(), 7u + 1u + 10u);
  EXPECT_LE(kept.size(), 7u + 4u + 12u);
  EXPECT_FALSE(kept.count(at(399.5).time));  // older than twelve months
}

}  // namespace
