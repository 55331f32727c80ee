// The library in one file: what one computer exports another imports whole; an archive
// from outside that breaks a rule is refused with nothing written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "backup/common.h"
#include "library_lab.h"
#include "lyrics/migrate.h"

namespace {

using backup_test::Lab;
using backup_test::leftovers;
using backup_test::picture;
namespace fs = std::filesystem;

// The first library's picture is taken before the export and compared with the second's after
// import and restart, so a version, row or file lost on the way shows up as a differing line.
TEST(LibraryFile, AnotherComputerGetsTheWholeLibraryBackWithOneImport) {
  Lab old_computer("old");
  old_computer.start();
  old_computer.fill();
  const auto library = picture(old_computer.data);
  const fs::path file = old_computer.tmp / "church.cwlibrary";
  // One value is an object and the other a string that itself holds JSON; the import must hand
  // both back exactly as given, neither parsed nor re-encoded.
  const json page = {{"candlewick.display", {{"font", "Noto Sans"}, {"size", 54}}}, {"candlewick.screens", "[1,2]"}};
  const json exported = old_computer.call("export_library", {{"path", file.string()}, {"pageSettings", page}});
  // fill() imports two pictures, cross.png and dove.png.
  EXPECT_EQ(exported["counts"]["media"], 2);
  EXPECT_FALSE(fs::exists(file.string() + ".part"));
  EXPECT_EQ(leftovers(old_computer.data), std::vector<std::string>{});

  Lab new_computer("new");
  new_computer.start();
  // This song is absent from the exported library, so the final comparison fails if an import
  // merges instead of replacing.
  new_computer.call("create_song", {{"song", {{"title", "Only here"}, {"lang", "en"}, {"body", "x"}}}});
  // What it would replace, said beforehand.
  const json inspected = new_computer.call("inspect_library", {{"path", file.string()}});
  EXPECT_EQ(inspected["counts"], exported["counts"]);
  // "current" describes the receiving library, which has no pictures yet, while "counts" describes
  // the file.
  EXPECT_EQ(inspected["current"]["media"], 0);
  // Inspecting only tells that page settings are present; the import below returns the settings
  // themselves.
  EXPECT_EQ(inspected["pageSettings"], true);

  const json imported = new_computer.call("import_library", {{"path", file.string()}});
  EXPECT_EQ(imported["pageSettings"], page);
  EXPECT_EQ(imported["restartNeeded"], true);
  new_computer.restart();
  EXPECT_EQ(picture(new_computer.data), library);
  EXPECT_EQ(leftovers(new_computer.data), std::vector<std::string>{});
  // The replaced library must remain available as a backup. Backups with other reasons may stand
  // beside it, so only the presence of this one is checked.
  std::vector<std::string> reasons;
  for (const auto& b : new_computer.call("list_backups")) reasons.push_back(b["reason"]);
  EXPECT_NE(std::find(reasons.begin(), reasons.end(), "before-import"), reasons.end());
}

// ---- hostile archives ----------------------------------------------------------------------

// A tar archive written by hand, so an entry can say what no honest writer would.
struct Entry {
  // Entries are written as brace lists in this field order, so reordering the fields would change
  // what the cases below mean.
  std::string name;
  std::string content = {};
  // The ustar type flag: '0' is a plain file, '1' a hard link, '2' a symbolic link and '5' a
  // folder.
  char type = '0';
  std::string link = {};
  long long declared = -1;  // the size the header claims; -1: the content's
};

// The width includes the closing NUL: octal(0644, 8) gives "0000644" and a NUL. A value with too
// many digits would lose its last ones; the 12-byte size field has room for 11, which is anything
// below 8 GiB.
std::string octal(unsigned long long v, std::size_t width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llo", static_cast<int>(width - 1), v);
  return std::string(buf, width - 1) + '\0';
}

std::string tar_of(const std::vector<Entry>& entries) {
  std::string out;
  for (const Entry& e : entries) {
    std::string h(512, '\0');
    // A name longer than the 100-byte field is cut without notice.
    std::memcpy(h.data(), e.name.data(), std::min<std::size_t>(e.name.size(), 100));
    std::memcpy(h.data() + 100, octal(0644, 8).data(), 8);
    std::memcpy(h.data() + 108, octal(0, 8).data(), 8);
    std::memcpy(h.data() + 116, octal(0, 8).data(), 8);
    // Only the header takes the declared size; the content and its padding below follow the real
    // one, which is how an entry can lie about its length.
    const unsigned long long size = e.declared >= 0 ? static_cast<unsigned long long>(e.declared) : e.content.size();
    std::memcpy(h.data() + 124, octal(size, 12).data(), 12);
    std::memcpy(h.data() + 136, octal(0, 12).data(), 12);
    // The tar checksum is defined over the header with its own field filled with spaces, so this
    // must come before the sum.
    std::memset(h.data() + 148, ' ', 8);
    h[156] = e.type;
    std::memcpy(h.data() + 157, e.link.data(), std::min<std::size_t>(e.link.size(), 100));
    // The literal is split because "\000" would be read as a single octal escape; in two pieces it
    // gives "ustar", a NUL and the version "00", 8 bytes.
    std::memcpy(h.data() + 257, "ustar\0" "00", 8);
    unsigned sum = 0;
    // Bytes are added as unsigned; with a signed char, non-ASCII letters in a name would lower the
    // sum.
    for (unsigned char c : h) sum += c;
    // Six digits and a NUL fill seven bytes, and the eighth keeps its space. The largest possible
    // sum, 512 * 255, still fits six octal digits.
    std::snprintf(h.data() + 148, 8, "%06o", sum);
    out += h;
    out += e.content;
    // Pads to a whole block: 1000 bytes get 24 more, and the outer remainder keeps 512 bytes from
    // getting another 512.
    out.append((512 - e.content.size() % 512) % 512, '\0');
  }
  // Two zero blocks mark the end of a tar archive.
  out.append(1024, '\0');
  return out;
}

// Sizes and checksums come from the real content, not from a declared size, so the list is true
// unless a case alters it.
json manifest_of(const std::vector<Entry>& entries) {
  json files = json::array();
  for (const Entry& e : entries) {
    if (e.name == "manifest.json") continue;
    backup::Hasher h;  // the checksum the importer computes
    h.add(e.content.data(), e.content.size());
    files.push_back({{"name", e.name}, {"bytes", e.content.size()}, {"sha256", h.hex()}});
  }
  return {{"format", "candlewick-library"}, {"formatVersion", 1}, {"files", files}};
}

struct Hostile {
  std::string name;
  // Called inside the test, because the database bytes exist only once a Lab has started, while
  // the list of cases is built when the tests are registered.
  std::function<std::string(const std::string& songs_db)> archive;
  std::string refusal;  // part of the message
};

std::vector<Hostile> hostile_archives() {
  const auto with_manifest = [](std::vector<Entry> entries) {
    // The manifest is computed before it is appended, so it lists the other entries and not
    // itself.
    entries.push_back({"manifest.json", manifest_of(entries).dump()});
    return tar_of(entries);
  };
  return {
      {"parent_path", [=](const std::string& db) { return with_manifest({{"songs.db", db}, {"../escape.png", "x"}}); },
       "which no library file holds"},
      {"absolute_path", [=](const std::string& db) { return with_manifest({{"songs.db", db}, {"/tmp/escape.png", "x"}}); },
       "which no library file holds"},
      {"climbing_media_name",
       [=](const std::string& db) { return with_manifest({{"songs.db", db}, {"media/../../escape.png", "x"}}); },
       "which no library file holds"},
      {"nested_media_name", [=](const std::string& db) { return with_manifest({{"songs.db", db}, {"media/a/b.png", "x"}}); },
       "which no library file holds"},
      {"symbolic_link",
       [=](const std::string& db) { return with_manifest({{"songs.db", db}, {"media/1.png", "", '2', "/etc/passwd"}}); },
       "is not a plain file"},
      {"hard_link",
       [=](const std::string& db) { return with_manifest({{"songs.db", db}, {"media/1.png", "", '1', "songs.db"}}); },
       "is not a plain file"},
      {"folder", [=](const std::string& db) { return with_manifest({{"songs.db", db}, {"media/1.png", "", '5'}}); },
       "is not a plain file"},
      {"database_over_the_cap",
       [=](const std::string&) { return tar_of({{"songs.db", "", '0', "", backup::kMaxDatabaseBytes + 1}}); },
       "larger than a library file may hold"},
      {"shorter_than_it_says",
       [=](const std::string& db) {
         // The header promises the whole database, but only 1000 bytes and their 24 of padding
         // follow; the cut also drops the end blocks.
         std::string t = tar_of({{"songs.db", db.substr(0, 1000), '0', "", static_cast<long long>(db.size())}});
         return t.substr(0, 512 + 1024);
       },
       "songs.db"},
      {"not_a_database",
       [=](const std::string&) { return with_manifest({{"songs.db", std::string(8192, 'n')}}); }, "is not a database"},
      {"a_database_from_a_newer_program", [=](const std::string& db) { return with_manifest({{"songs.db", db}}); },
       "newer version"},
      {"wrong_checksum",
       [=](const std::string& db) {
         std::vector<Entry> entries = {{"songs.db", db}};
         json m = manifest_of(entries);
         // Keeps the 64-digit length of a SHA-256 in hex, so only the comparison can fail.
         m["files"][0]["sha256"] = std::string(64, '0');
         entries.push_back({"manifest.json", m.dump()});
         return tar_of(entries);
       },
       "does not match its checksum"},
      {"no_manifest", [=](const std::string& db) { return tar_of({{"songs.db", db}}); }, "has no manifest"},
      {"a_file_the_manifest_leaves_out",
       [=](const std::string& db) {
         json m = manifest_of({{"songs.db", db}});
         return tar_of({{"songs.db", db}, {"media/1.png", "extra"}, {"manifest.json", m.dump()}});
       },
       "does not list the files"},
      {"twice", [=](const std::string& db) { return with_manifest({{"songs.db", db}, {"songs.db", db}}); }, "twice"},
      {"deeply_nested_manifest",
       [=](const std::string& db) {
         // A parser that recursed once per bracket could exhaust the stack; the test wants an
         // ordinary refusal.
         return tar_of({{"songs.db", db}, {"manifest.json", std::string(100000, '[')}});
       },
       "manifest is not readable"},
      {"not_an_archive", [](const std::string&) { return std::string(4096, 'z'); }, "is not a library file"},
  };
}

class HostileArchive : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileArchive, IsRefusedWithNothingWritten) {
  const Hostile& c = GetParam();
  Lab lab;
  lab.start();
  // Gives the library a media file, so the comparison at the end would also notice a lost or
  // changed picture.
  lab.import_picture("kept.png", "kept");
  std::string db = testing_support::read_file(lab.data / "songs.db");
  // The archive for this case is well formed; only the database's version, one above what the
  // program knows, is wrong. The temporary Db closes at the end of its statement, before the file
  // is read.
  if (c.name == "a_database_from_a_newer_program") {
    const fs::path newer = lab.tmp / "newer.db";
    fs::copy_file(lab.data / "songs.db", newer);
    sql::Db(newer.string()).exec("PRAGMA user_version = " + std::to_string(lyrics::kSongsVersion + 1));
    db = testing_support::read_file(newer);
  }
  // The archive lies one folder down, so "../escape.png" resolved beside it would land in lab.tmp,
  // where the loop below looks.
  const fs::path file = lab.tmp / "inside" / "hostile.cwlibrary";
  testing_support::write_file(file, c.archive(db));
  const auto before = picture(lab.data);
  const std::size_t backups = lab.call("list_backups").size();

  const std::string error = lab.error_of("import_library", {{"path", file.string()}});
  // The message must name the file as well as the reason.
  EXPECT_NE(error.find("hostile.cwlibrary"), std::string::npos) << error;
  EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
  EXPECT_EQ(leftovers(lab.data), std::vector<std::string>{});
  EXPECT_EQ(lab.call("list_backups").size(), backups);  // not even a "before-import"
  for (const fs::path& p : {lab.tmp / "escape.png", fs::path("/tmp/escape.png"), lab.data / "escape.png"})
    EXPECT_FALSE(fs::exists(p)) << p;
  // A change left waiting for the next start would show only after a restart, so the comparison
  // comes last.
  lab.restart();
  EXPECT_EQ(picture(lab.data), before);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Archives, HostileArchive, ::testing::ValuesIn(hostile_archives()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
