// Theme files: export, import, and the reader's refusals of damaged or hostile files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../deadline_child.h"
#include "../temp_dir.h"
#include "core/errors.h"
#include "core/locked.h"
#include "media/import.h"
#include "themes/store.h"
#include "themes/theme_file.h"
#include "util/files.h"

namespace fs = std::filesystem;
using themes::Layer;
using themes::Theme;

namespace {

// Only the tables the theme and media code expect to find. The themes table is absent on purpose:
// seed_themes, which Install runs right after this, creates and fills it.
constexpr const char* kSchema = R"sql(
CREATE TABLE events (id INTEGER PRIMARY KEY, name TEXT NOT NULL, theme_id INTEGER);
CREATE TABLE event_items (id INTEGER PRIMARY KEY, event_id INTEGER NOT NULL, theme_id INTEGER);
CREATE TABLE media (id INTEGER PRIMARY KEY, kind TEXT NOT NULL CHECK (kind IN ('image', 'video', 'audio')),
  name TEXT NOT NULL, file TEXT, thumb TEXT, bytes INTEGER NOT NULL DEFAULT 0, last_used TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
)sql";

// The eight signature bytes are enough for the import to take the data as an image, so a tail of
// text makes each picture distinct. png("a") is 9 bytes long and png("") is 8, the numbers the
// hand-written headers below rely on.
std::string png(const std::string& tail) { return std::string("\x89PNG\r\n\x1a\n", 8) + tail; }

// One installation: an events database and a media folder.
struct Install {
  // An in-memory database belongs to its connection, so two Installs share no rows, and ids in one
  // mean nothing in the other.
  core::Locked<sql::Db> events{std::string(":memory:")};
  fs::path media;
  explicit Install(const fs::path& root) : media(root / "media") {
    events.with([](sql::Db& db) {
      db.exec(kSchema);
      themes::seed_themes(db);
    });
  }
  std::int64_t count(const char* sql) {
    return events.with([&](sql::Db& db) { return db.scalar_int(sql); });
  }
  // Media records left in the library and files in the media folder.
  std::int64_t media_rows() { return count("SELECT count(*) FROM media"); }
  // Counts the entries directly in the folder. The error_code overloads make a folder that was
  // never created count as 0 instead of throwing, so a refused import can be checked whether or
  // not it got as far as making the folder.
  std::size_t media_files() {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it(media, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
  }
};

// Holds two installations under one temporary folder: tests export from a and import into b. The
// member order matters: root is initialised from tmp, and since members are destroyed in reverse,
// both databases are closed before tmp removes the folder.
struct ThemeFileTest : ::testing::Test {
  cw_test::TempDir tmp{"cw-themefile"};
  fs::path root = tmp.path();
  std::unique_ptr<Install> a, b;

  void SetUp() override {
    // Source pictures live outside both media folders, so media_files counts only what the library
    // itself put there.
    fs::create_directories(root / "src");
    a = std::make_unique<Install>(root / "a");
    b = std::make_unique<Install>(root / "b");
  }

  // Goes through the library's real import, so the record and its stored file are what the export
  // will meet. The record's name is the file name without its extension: "sky.png" is listed as
  // "sky".
  std::int64_t add_media(Install& in, const std::string& file_name, const std::string& bytes) {
    const fs::path p = root / "src" / file_name;
    files::write_atomic(p, bytes);
    return media::import_file(in.events, in.media, p).id;
  }
  std::int64_t create(Install& in, const std::string& name, const Theme& t) {
    return in.events.with([&](sql::Db& db) { return themes::create_theme(db, name, t); });
  }
  // Returns a copy, since the list it searches ends with the loop. An unknown id throws, which
  // fails the test at once instead of letting it compare an empty row.
  themes::ThemeRow row(Install& in, std::int64_t id) {
    return in.events.with([&](sql::Db& db) {
      for (auto& r : themes::read_themes(db))
        if (r.id == id) return r;
      throw std::runtime_error("no such theme");
    });
  }
  // The id must be one that is in this installation's library, as the record found is dereferenced
  // straight away. Tests assert that an optional reference is set before passing it here.
  std::string media_file(Install& in, std::int64_t id) {
    return in.events.with([&](sql::Db& db) { return files::read_all(media::read_record(db, in.media, id)->path); });
  }
  std::string media_name(Install& in, std::int64_t id) {
    return in.events.with([&](sql::Db& db) { return media::read_record(db, in.media, id)->name; });
  }
  fs::path path(const std::string& name) { return root / name; }
  void write(const fs::path& p, const std::string& bytes) { files::write_atomic(p, bytes); }

  // Turns a refusal into its message and success into "". Only CommandError is caught: a
  // files::IoError passes through, so the test of a missing folder calls export_theme_file itself
  // with EXPECT_THROW.
  std::string export_error(std::int64_t id, const std::string& p) {
    try {
      themes::export_theme_file(a->events, a->media, id, p);
      return "";
    } catch (const core::CommandError& e) {
      return e.what();
    }
  }
  // The counterpart for imports, into b. An empty result means the import went through, and b then
  // has one more theme.
  std::string import_error(const fs::path& p) {
    try {
      themes::import_theme_file(b->events, b->media, p.string());
      return "";
    } catch (const core::CommandError& e) {
      return e.what();
    }
  }
};

// The fields not set here keep the Layer defaults. A nullopt media_id is an image layer with no
// picture chosen.
Layer image_layer(const std::string& id, std::optional<std::int64_t> media_id) {
  themes::Layer l;
  l.id = id;
  l.kind = "image";
  l.media_id = media_id;
  return l;
}

// The bytes of a file with this header text and trailing data.
std::string raw_file(const std::string& header, const std::string& data = "") {
  // Nothing is checked here, so a test can pair any header with any data, including combinations
  // the export would not write.
  std::string out = "CWTHEME1";
  const auto n = static_cast<std::uint32_t>(header.size());
  // The length is written lowest byte first whatever the machine's byte order. A header of 300
  // bytes (0x12c) gives 2c 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
  return out + header + data;
}

// The sizes are the ones the header claims, not measured from data, so a test can declare more
// than the file holds. json sorts its keys, so these headers differ in order from exported ones,
// and the reader accepts both. The empty theme object stands for a theme with its default fields.
json header_with_pictures(const std::vector<std::pair<std::string, std::int64_t>>& pictures) {
  json h = {{"format", "cwtheme"}, {"version", 1}, {"name", "T"}, {"theme", json::object()}, {"pictures", json::array()}};
  for (const auto& [n, size] : pictures) h["pictures"].push_back({{"name", n}, {"bytes", size}});
  return h;
}

}  // namespace

// Follows one theme through export, parsing and import. References change meaning on the way:
// library ids in a, then indexes into the file's picture list, then library ids in b.
TEST_F(ThemeFileTest, RoundTripSharesPicturesAndRemapsReferences) {
  const std::string sky = png("sky"), logo = png("logo-bytes");
  const auto sky_id = add_media(*a, "sky.png", sky);
  const auto logo_id = add_media(*a, "logo.png", logo);
  // The literal is split because "\x18f" would be read as one longer hex escape, f being a hex
  // digit. The explicit length 12 keeps the leading zero bytes, at which a plain C string would
  // end.
  const auto video_id = add_media(*a, "clip.mp4", std::string("\0\0\0\x18" "ftypisom", 12) + "data");

  // A default Theme already has one layer, a group with children. The layers pushed below
  // therefore land at indexes 1 to 4, and the added group member is the last child of layer 0.
  Theme t;
  t.background.mode = "image";
  t.background.media_id = sky_id;
  t.layers[0].children.push_back(image_layer("m1", logo_id));  // a group member
  t.layers.push_back(image_layer("i1", logo_id));              // the same picture again
  t.layers.push_back(image_layer("i2", 999));                  // no longer in the library
  t.layers.push_back(image_layer("i3", video_id));             // not a picture
  t.layers.push_back(image_layer("i4", std::nullopt));
  const auto id = create(*a, "Pictures", t);

  const fs::path file = path("out.cwtheme");
  themes::export_theme_file(a->events, a->media, id, file.string());
  const std::string bytes = files::read_all(file);
  const auto parsed = themes::parse_theme_file(bytes);

  // Pictures without repeats in order of first appearance: background first.
  ASSERT_EQ(parsed.pictures.size(), 2u);
  EXPECT_EQ(parsed.pictures[0].name, "sky");
  EXPECT_EQ(parsed.pictures[0].bytes, sky);
  EXPECT_EQ(parsed.pictures[1].name, "logo");
  EXPECT_EQ(parsed.pictures[1].bytes, logo);
  // In the file a media_id is a position in the picture list: sky is 0 and logo is 1, for the
  // group member and the top-level layer alike. References without a usable picture come out as
  // null.
  EXPECT_EQ(parsed.theme.background.media_id, 0);
  EXPECT_EQ(parsed.theme.layers[0].children.back().media_id, 1);
  EXPECT_EQ(parsed.theme.layers[1].media_id, 1);
  EXPECT_EQ(parsed.theme.layers[2].media_id, std::nullopt);
  EXPECT_EQ(parsed.theme.layers[3].media_id, std::nullopt);
  EXPECT_EQ(parsed.name, "Pictures");
  // The header's keys come in the fixed order.
  const auto header_len = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8 |
                          static_cast<unsigned char>(bytes[10]) << 16;
  // The header starts at 12, after 8 magic bytes and 4 length bytes. The three length bytes read
  // above cover up to 16,777,215, well over the 1 MiB a header may have. It has to be parsed as
  // ordered_json: plain json would sort the keys and hide the order in the file.
  const auto header = ordered_json::parse(bytes.substr(12, header_len));
  std::vector<std::string> keys;
  for (const auto& [k, v] : header.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "name", "theme", "pictures"}));
  // The pictures follow the header back to back, with no separator or padding; their lengths stand
  // only in the header.
  EXPECT_EQ(bytes.size(), 12 + header_len + sky.size() + logo.size());

  // Into another installation: a new theme whose references name the new library copies.
  const auto new_id = themes::import_theme_file(b->events, b->media, file.string());
  // The nine seeded themes hold ids 1 to 9.
  EXPECT_EQ(new_id, 10);
  const auto imported = row(*b, new_id);
  EXPECT_EQ(imported.name, "Pictures");
  const auto bg = imported.theme.background.media_id;
  const auto member = imported.theme.layers[0].children.back().media_id;
  // Both are dereferenced below, so a lost reference has to stop the test here.
  ASSERT_TRUE(bg && member);
  EXPECT_EQ(media_file(*b, *bg), sky);
  EXPECT_EQ(media_name(*b, *bg), "sky");
  EXPECT_EQ(media_file(*b, *member), logo);
  // The logo was stored once in the file, so the group member and the layer must share one library
  // record. That makes two records for three references.
  EXPECT_EQ(imported.theme.layers[1].media_id, member);
  EXPECT_EQ(imported.theme.layers[2].media_id, std::nullopt);
  EXPECT_EQ(b->media_rows(), 2);

  // Importing the same file again adds another theme and another copy of each picture.
  const auto again = themes::import_theme_file(b->events, b->media, file.string());
  EXPECT_NE(again, new_id);
  EXPECT_EQ(b->media_rows(), 4);
  // Nine seeded themes and the two imports.
  EXPECT_EQ(b->count("SELECT count(*) FROM themes"), 11);
  // No temporary picture files are left in the media folder.
  for (const auto& e : fs::directory_iterator(b->media))
    EXPECT_EQ(e.path().filename().string().rfind(".cwtheme-", 0), std::string::npos) << e.path();
}

TEST_F(ThemeFileTest, ThemeWithoutPicturesHasNothingAfterTheHeader) {
  const fs::path file = path("plain.CWTHEME");  // the extension in any case
  themes::export_theme_file(a->events, a->media, 1, file.string());
  const std::string bytes = files::read_all(file);
  const auto parsed = themes::parse_theme_file(bytes);
  EXPECT_TRUE(parsed.pictures.empty());
  // Two length bytes are enough while this header stays under 65,536 bytes.
  const std::uint32_t n = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
  EXPECT_EQ(bytes.size(), 12u + n);
  // Compared as JSON, which covers the fields a theme is stored with and prints a readable
  // difference when they do not match.
  EXPECT_EQ(ordered_json(parsed.theme), ordered_json(row(*a, 1).theme));
  // Exporting again replaces the file.
  themes::export_theme_file(a->events, a->media, 2, file.string());
  EXPECT_EQ(themes::parse_theme_file(files::read_all(file)).name, "Boxed");
}

TEST_F(ThemeFileTest, PathRule) {
  const struct {
    // A std::string, because two cases contain a zero byte and need an explicit length. System
    // calls stop at that byte: "/tmp/a\0.cwtheme" ends in the right extension but would open
    // "/tmp/a".
    std::string path;
    bool ok;
  } cases[] = {
      {"", false},
      {"theme.cwtheme", false},
      {"./theme.cwtheme", false},
      {"/tmp/theme.json", false},
      {"/tmp/theme", false},
      {"/tmp/theme.cwtheme.json", false},
      {"/tmp/.cwtheme", false},  // a hidden file's name, not an extension
      {std::string("/tmp/a.cwtheme\0.x", 17), false},
      {std::string("/tmp/a\0.cwtheme", 15), false},
      {"/tmp/theme.cwtheme", true},
      {"/tmp/Theme.CwTheme", true},
      {"/tmp/my theme.v2.cwtheme", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string message;
    try {
      // Returns nothing when the path is accepted, so message stays empty; a refusal throws.
      themes::check_theme_path(c.path);
    } catch (const core::CommandError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.ok ? "" : "Choose a .cwtheme file.");
  }
  // Export and import apply the same rule, and before touching the disk: the relative file does
  // not exist, yet the answer is about the path and not about a failed read.
  EXPECT_EQ(export_error(1, "/tmp/x.json"), "Choose a .cwtheme file.");
  EXPECT_EQ(import_error("relative.cwtheme"), "Choose a .cwtheme file.");
}

TEST_F(ThemeFileTest, ExportRefusals) {
  EXPECT_EQ(export_error(99, path("x.cwtheme").string()), "Theme not found");

  // Each of the 21 pictures has its own library record, so none of them can be merged as a repeat.
  Theme many;
  for (int i = 0; i < 21; ++i)
    many.layers.push_back(image_layer("i" + std::to_string(i), add_media(*a, std::to_string(i) + ".png", png(std::to_string(i)))));
  const auto many_id = create(*a, "Many", many);
  EXPECT_EQ(export_error(many_id, path("many.cwtheme").string()), "A theme file can hold at most 20 pictures.");

  // Twenty are fine, and a repeated picture counts once.
  many.layers.pop_back();
  // Layer 0 is the default theme's own, so layers[1] shows the first added picture. The theme
  // again has 21 image layers, but only 20 different pictures.
  many.layers.push_back(image_layer("again", many.layers[1].media_id));
  const auto twenty = create(*a, "Twenty", many);
  EXPECT_EQ(export_error(twenty, path("twenty.cwtheme").string()), "");

  Theme gone;
  const auto pic = add_media(*a, "gone.png", png("x"));
  gone.layers.push_back(image_layer("g", pic));
  const auto gone_id = create(*a, "Gone", gone);
  // Removes the file and keeps the record. This differs from an id the library does not know,
  // which is exported as null: here the picture is expected, so the export is refused.
  a->events.with([&](sql::Db& db) { fs::remove(media::read_record(db, a->media, pic)->path); });
  EXPECT_EQ(export_error(gone_id, path("gone.cwtheme").string()), "Could not read the picture \"gone\".");

  // A refused export must not leave an empty or partial file at the chosen path.
  EXPECT_FALSE(fs::exists(path("x.cwtheme")));
  EXPECT_FALSE(fs::exists(path("many.cwtheme")));
  EXPECT_FALSE(fs::exists(path("gone.cwtheme")));

  // A folder that does not exist: the file system's own message.
  EXPECT_THROW(themes::export_theme_file(a->events, a->media, 1, (root / "no/such/dir/x.cwtheme").string()),
               files::IoError);
}

TEST_F(ThemeFileTest, ImportRefusalsLeaveNothingBehind) {
  const std::string valid_header = header_with_pictures({}).dump();
  // One byte over 1 MiB. The valid header is padded with spaces, which JSON allows at the end, so
  // the length is the only ground for refusing it.
  std::string over_header(1'048'577, ' ');
  over_header.replace(0, valid_header.size(), valid_header);
  // Both helpers take the header by value, so base stays valid and each case differs from it in
  // one key.
  const auto with = [](json h, const char* key, json v) {
    h[key] = std::move(v);
    return h.dump();
  };
  const auto without = [](json h, const char* key) {
    h.erase(key);
    return h.dump();
  };
  const json base = header_with_pictures({});
  // Each size matches the 9 bytes of png("a") added below, so the number of pictures is the only
  // thing wrong.
  std::vector<std::pair<std::string, std::int64_t>> twenty_one;
  for (int i = 0; i < 21; ++i) twenty_one.emplace_back("p" + std::to_string(i), 9);
  std::string twenty_one_data;
  for (int i = 0; i < 21; ++i) twenty_one_data += png("a");

  // Each case breaks one thing in an otherwise valid file. In "picture past the end" the second
  // picture claims 9 bytes and 8 are left. In "picture length beyond any file", 9 plus the claimed
  // length does not fit in a signed 64-bit integer. The "notes" and "invalid theme" cases carry a
  // good picture too, which must not stay in the library once the import is refused.
  const struct {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"empty file", "", "This is not a valid theme file."},
      {"shorter than 12 bytes", "CWTHEME1\x02", "This is not a valid theme file."},
      {"wrong magic", "CWTHEME2" + raw_file(valid_header).substr(8), "This is not a valid theme file."},
      {"header past the end", raw_file(valid_header).substr(0, 12 + valid_header.size() - 1),
       "This is not a valid theme file."},
      {"header over 1 MiB", raw_file(over_header), "This is not a valid theme file."},
      {"header not JSON", raw_file("{not json"), "This is not a valid theme file."},
      {"header not UTF-8", raw_file("{\"name\":\"\xff\"}"), "This is not a valid theme file."},
      {"header an array", raw_file("[]"), "This is not a valid theme file."},
      {"header nested past the limit",
       raw_file(with(base, "extra", json::parse(std::string(300, '[') + std::string(300, ']')))),
       "This is not a valid theme file."},
      {"no format", raw_file(without(base, "format")), "This is not a valid theme file."},
      {"no pictures", raw_file(without(base, "pictures")), "This is not a valid theme file."},
      {"version a string", raw_file(with(base, "version", "1")), "This is not a valid theme file."},
      {"version a fraction", raw_file(with(base, "version", 1.5)), "This is not a valid theme file."},
      {"theme not an object", raw_file(with(base, "theme", json::array())), "This is not a valid theme file."},
      {"theme field of a wrong type", raw_file(with(base, "theme", {{"weight", "bold"}})),
       "This is not a valid theme file."},
      {"picture without bytes", raw_file(with(base, "pictures", {{{"name", "a"}}})), "This is not a valid theme file."},
      {"picture bytes negative", raw_file(with(base, "pictures", {{{"name", "a"}, {"bytes", -1}}}), png("")),
       "This is not a valid theme file."},
      {"other format", raw_file(with(base, "format", "otherformat")), "This is not a valid theme file."},
      {"newer version", raw_file(with(base, "version", 2)), "This theme file was made by a newer version of the app."},
      {"huge version", raw_file(with(base, "version", 18446744073709551615ull)),
       "This theme file was made by a newer version of the app."},
      {"21 pictures", raw_file(header_with_pictures(twenty_one).dump(), twenty_one_data),
       "A theme file can hold at most 20 pictures."},
      {"picture past the end", raw_file(header_with_pictures({{"a", 9}, {"b", 9}}).dump(), png("a") + png("")),
       "This is not a valid theme file."},
      {"picture length beyond any file",
       raw_file(header_with_pictures({{"a", 9}, {"b", 9223372036854775807}}).dump(), png("a") + png("b")),
       "This is not a valid theme file."},
      {"picture that is text", raw_file(header_with_pictures({{"good", 9}, {"notes", 5}}).dump(), png("a") + "hello"),
       "The picture \"notes\" is not an image."},
      {"picture that is a video",
       raw_file(header_with_pictures({{"clip", 16}}).dump(), std::string("\0\0\0\x18" "ftypisom", 12) + "data"),
       "The picture \"clip\" is not an image."},
      {"empty picture", raw_file(header_with_pictures({{"nothing", 0}}).dump()), "The picture \"nothing\" is not an image."},
      {"blank name", raw_file(with(base, "name", "  ")), "Give the theme a name."},
      {"invalid theme", raw_file(with(header_with_pictures({{"ok", 9}}), "theme", {{"line_height", 9}}), png("a")),
       "Line spacing must be between 1 and 2.5."},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = path("case" + std::to_string(n++) + ".cwtheme");
    write(p, c.bytes);
    EXPECT_EQ(import_error(p), c.message);
    // The cases share one installation, so these counts must stay at their starting values
    // throughout: no pictures, and the nine seeded themes.
    EXPECT_EQ(b->media_rows(), 0);
    EXPECT_EQ(b->media_files(), 0u);
    EXPECT_EQ(b->count("SELECT count(*) FROM themes"), 9);
  }
}

TEST_F(ThemeFileTest, ImportReadFailuresAndSizeLimit) {
  EXPECT_EQ(import_error(path("missing.cwtheme")), "Could not read that file.");
  // The folder's name satisfies the path rule, so the refusal has to come from the read.
  fs::create_directories(path("folder.cwtheme"));
  EXPECT_EQ(import_error(path("folder.cwtheme")), "Could not read that file.");
  // Sparse, so the test does not write 200 MiB.
  const fs::path big = path("big.cwtheme");
  // A valid file, so that its size alone decides. Growing it appends zero bytes: 209,715,201 is
  // one byte over 200 MiB and is refused, while exactly 200 MiB is imported.
  write(big, raw_file(header_with_pictures({}).dump()));
  fs::resize_file(big, 209'715'201);
  EXPECT_EQ(import_error(big), "That file is too large to be a theme.");
  fs::resize_file(big, 209'715'200);
  EXPECT_EQ(import_error(big), "");  // bytes after the last picture are ignored
}

// A FIFO or a device named as the theme file is refused at once, never waited on. Run in
// a child under a deadline, so a read that blocks fails here instead of stalling the suite.
TEST_F(ThemeFileTest, ImportOfWhatIsNotARegularFileNeverWaits) {
  // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero never reaches
  // an end. The symbolic link gives the device a name with the required extension, so both get
  // past the path rule.
  ASSERT_EQ(mkfifo(path("fifo.cwtheme").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", path("zero.cwtheme"));
  for (const char* name : {"fifo.cwtheme", "zero.cwtheme"}) {
    SCOPED_TRACE(name);
    // The message has to come back through got.text, since what the child changes in its own
    // memory is not seen here.
    const auto got = deadline_child::run([&] { return import_error(path(name)); });
    ASSERT_TRUE(got.finished) << got.text;
    EXPECT_EQ(got.text, "Could not read that file.");
  }
}

TEST_F(ThemeFileTest, ImportMapsIndexesAndIgnoresTrailingBytes) {
  // The name has surrounding spaces and an o followed by a separate combining accent, to show what
  // the library makes of it.
  json h = header_with_pictures({{"  Logo\xcc\x81 ", 9}});
  h["name"] = "  Imported ";
  // The file has one picture, so 0 is the only valid index. Index 1 is just past the end and -1 is
  // below the start; both import as no picture instead of failing the whole file. The group member
  // shows that nested layers are mapped too.
  h["theme"] = {{"background", {{"mode", "image"}, {"media_id", 0}}},
                {"layers",
                 {{{"id", "a"}, {"kind", "image"}, {"media_id", 0}},
                  {{"id", "b"}, {"kind", "image"}, {"media_id", 1}},
                  {{"id", "c"}, {"kind", "image"}, {"media_id", -1}},
                  {{"id", "g"}, {"kind", "group"}, {"children", {{{"id", "m"}, {"kind", "image"}, {"media_id", 0}}}}}}},
                {"unknown", true}};
  h["extra"] = "ignored";
  const fs::path p = path("in.cwtheme");
  // The header claims 9 bytes, exactly png("a"). The stored picture is compared with that below,
  // so trailing bytes that slipped into it would show.
  write(p, raw_file(h.dump(), png("a") + "trailing bytes"));
  const auto id = themes::import_theme_file(b->events, b->media, p.string());
  const auto r = row(*b, id);
  EXPECT_EQ(r.name, "Imported");
  const auto pic = r.theme.background.media_id;
  ASSERT_TRUE(pic);
  EXPECT_EQ(media_file(*b, *pic), png("a"));
  EXPECT_EQ(media_name(*b, *pic), "Log\xc3\xb3");  // the library cleans the name: trimmed, NFC
  // The same id as the background: one entry in the file becomes one library record, however many
  // places refer to it.
  EXPECT_EQ(r.theme.layers[0].media_id, pic);
  EXPECT_EQ(r.theme.layers[1].media_id, std::nullopt);
  EXPECT_EQ(r.theme.layers[2].media_id, std::nullopt);
  EXPECT_EQ(r.theme.layers[3].children[0].media_id, pic);
}
