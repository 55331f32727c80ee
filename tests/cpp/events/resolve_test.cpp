/*
 * Checks how an event's stored rows turn into the items an operator sees: titles, subtitles,
 * effective background and theme, and whether the thing an item shows is gone. Most tests build a
 * run sheet in the fixture's database, call resolve, and compare the result by index, relying on
 * items coming back in the order they were added. A result is a snapshot, so a test that changes a
 * background or theme has to resolve again before it looks. Book names arrive through a callback,
 * which lets tests count calls, make the lookup fail, or leave a book out. The timer wording and
 * the store-backed lookup are tested without the fixture.
 */
#include "events/resolve.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "../temp_dir.h"
#include "bible_store/store.h"
#include "fixture.h"
#include "media/import.h"
#include "media/media.h"

using namespace events_test;
using events::Bg;

namespace {

// Four identical clocks, with backgrounds on the second and fourth only, show each way an item
// gets one: from nothing, from itself, from the item above, and by replacing what came down.
TEST_F(EventsTest, BackgroundsPassDownTheRunSheet) {
  const auto ev = event();
  const auto pic = media("image", "Cross");
  const auto i1 = add(ev, {{"kind", "clock"}}), i2 = add(ev, {{"kind", "clock"}}), i3 = add(ev, {{"kind", "clock"}}),
             i4 = add(ev, {{"kind", "clock"}});
  // The values are positional: mode, colour, media id, dim, text colour, fit. Swapping two of the
  // optional ones may still compile, so keep to the key order in the JSON at the end of this test.
  const Bg colour{"color", "#112233", std::nullopt, 0, std::nullopt, std::nullopt};
  const Bg picture{"media", std::nullopt, pic, 20, std::nullopt, "cover"};
  events::set_item_background(db, i2, colour);
  events::set_item_background(db, i4, picture);

  auto items = resolve(ev);
  ASSERT_EQ(items.size(), 4u);
  // Nothing above the first item sets a background and the event has none yet, so eff is empty
  // instead of holding some default.
  EXPECT_FALSE(items[0].eff);
  EXPECT_EQ(items[1].eff, (events::EffectiveBg{colour, i2}));
  EXPECT_EQ(items[2].eff, (events::EffectiveBg{colour, i2}));
  EXPECT_EQ(items[3].eff, (events::EffectiveBg{picture, i4}));
  // Inheriting shows up in eff alone. The item's own bg still says inherit, so an item that merely
  // receives a colour can be told from one that sets it.
  EXPECT_EQ(items[2].bg.mode, "inherit");
  EXPECT_EQ(items[0].id, i1);
  EXPECT_EQ(items[2].id, i3);

  // With an event background, the first items show it with no item as its source.
  const Bg event_bg{"color", "#000000", std::nullopt, 0, "#ffffff", std::nullopt};
  events::set_event_background(db, ev, event_bg);
  items = resolve(ev);
  EXPECT_EQ(items[0].eff, (events::EffectiveBg{event_bg, std::nullopt}));
  // The event's background only fills the gap before the first item that has its own. The second
  // item still names itself as the source.
  EXPECT_EQ(items[1].eff->from, i2);
  // ordered_json keeps insertion order, so comparing the dumped text fixes the key order as well
  // as the values. Unset optionals must appear as null, not be left out; a null "from" beside a
  // colour means the event supplied it.
  const ordered_json eff = *items[0].eff;
  EXPECT_EQ(eff.dump(), R"({"mode":"color","color":"#000000","media_id":null,"dim":0,"text":"#ffffff","fit":null,"from":null})");
}

// Unlike a background, a theme has two possible sources: the item's own, then the event's. The
// first item's 5 therefore never reaches the second, which has no theme until the event gets 3. As
// with backgrounds, theme_id keeps the item's own choice and theme_eff the outcome.
TEST_F(EventsTest, ThemesDoNotPassFromItemToItem) {
  const auto ev = event();
  const auto a = add(ev, {{"kind", "clock"}}), b = add(ev, {{"kind", "clock"}});
  events::set_item_theme(db, a, 5);
  auto items = resolve(ev);
  EXPECT_EQ(items[0].theme_eff, 5);
  EXPECT_FALSE(items[1].theme_eff);
  events::set_event_theme(db, ev, 3);
  items = resolve(ev);
  EXPECT_EQ(items[0].theme_eff, 5);
  EXPECT_EQ(items[0].theme_id, 5);
  EXPECT_EQ(items[1].theme_eff, 3);
  EXPECT_FALSE(items[1].theme_id);
  (void)b;
}

// The cases sit on both sides of the hour. 3599 seconds gives 59:59 and 3600 gives 1:00:00, so the
// hour part, and the two-digit minutes after it, appear only from 3600 up. 86400 stays 24:00:00
// and does not roll over into days. A missing duration counts as 0, a missing target leaves the
// text after "to" empty, and a missing mode reads as a stopwatch.
TEST(TimerText, Forms) {
  const struct {
    std::optional<std::string> mode;
    std::optional<std::int64_t> secs;
    std::optional<std::string> target;
    std::string want;
  } cases[] = {
      {"down", 59, {}, "Countdown 0:59"},
      {"down", 300, {}, "Countdown 5:00"},
      {"down", 3599, {}, "Countdown 59:59"},
      {"down", 3600, {}, "Countdown 1:00:00"},
      {"down", 5400, {}, "Countdown 1:30:00"},
      {"down", 86400, {}, "Countdown 24:00:00"},
      {"down", {}, {}, "Countdown 0:00"},
      {"until", {}, "10:30", "Countdown to 10:30"},
      {"until", {}, {}, "Countdown to "},
      {"up", {}, {}, "Stopwatch"},
      {{}, {}, {}, "Stopwatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(events::timer_text(c.mode, c.secs, c.target), c.want);
  }
}

TEST_F(EventsTest, TitlesSubtitlesAndMissingByKind) {
  const auto ev = event();
  const auto grace = song("Amazing Grace", "[G]Amazing grace", "G", std::nullopt, "en");
  const auto doomed = song("Gone soon", "la");
  const auto pic = media("image", "Cross"), clip = media("video", "Clip"), hymn = media("audio", "Hymn");
  struct Row {
    json item;
    std::string title, subtitle;
    bool missing;
  };
  // Each row holds the item as added and what it must resolve to once the deletions below are
  // done. The Bible rows cover a single verse (16 to 16 shows as 3:16), a range joined by an en
  // dash, a start with no end, and a whole chapter.
  const std::vector<Row> rows = {
      {{{"kind", "song"}, {"song_id", grace}, {"title", "ignored for songs"}}, "Amazing Grace", "Song · en", false},
      {{{"kind", "song"}, {"song_id", doomed}}, "(song was deleted)", "Song", true},
      {{{"kind", "song"}, {"song_id", 999}}, "(song was deleted)", "Song", true},
      {{{"kind", "bible"}, {"translations", {"en", "ml"}}, {"book", "JHN"}, {"chapter", 3}, {"verse_start", 16}, {"verse_end", 16}},
       "John 3:16", "Bible · en + ml", false},
      {{{"kind", "bible"}, {"translations", {"en"}}, {"book", "JHN"}, {"chapter", 3}}, "John 3", "Bible · en", false},
      {{{"kind", "bible"}, {"translations", {"en"}}, {"book", "JHN"}, {"chapter", 3}, {"verse_start", 16}, {"verse_end", 18}},
       "John 3:16\u201318", "Bible · en", false},
      {{{"kind", "bible"}, {"translations", {"ml", "en"}}, {"book", "JHN"}, {"chapter", 1}, {"verse_start", 1}},
       "\u0d2f\u0d4b\u0d39\u0d28\u0d4d\u0d28\u0d3e\u0d7b 1:1", "Bible · ml + en", false},
      {{{"kind", "bible"}, {"translations", {"gone"}}, {"book", "JHN"}, {"chapter", 3}}, "JHN 3", "Bible · gone", false},
      {{{"kind", "bible"}, {"translations", {"en"}}, {"book", "TOB"}, {"chapter", 2}}, "TOB 2", "Bible · en", false},
      {{{"kind", "slide"}, {"body", "Welcome\nto church"}}, "Welcome", "Text slide", false},
      {{{"kind", "slide"}, {"body", "Welcome"}, {"title", "Intro"}}, "Intro", "Text slide", false},
      {{{"kind", "clock"}}, "Clock", "Clock · 24h", false},
      {{{"kind", "clock"}, {"clock_format", "12h"}, {"title", "Time"}}, "Time", "Clock · 12h", false},
      {{{"kind", "timer"}, {"timer_mode", "down"}, {"duration_secs", 59}}, "Countdown 0:59", "Timer · Countdown 0:59", false},
      {{{"kind", "timer"}, {"timer_mode", "until"}, {"target_time", "10:30"}, {"title", "Start"}}, "Start",
       "Timer · Countdown to 10:30", false},
      {{{"kind", "image"}, {"media_id", pic}}, "Cross", "Image", false},
      {{{"kind", "video"}, {"media_id", clip}, {"title", "Opening"}}, "Opening", "Video", false},
      {{{"kind", "audio"}, {"media_id", hymn}}, "(audio was deleted)", "Audio", true},
      {{{"kind", "image"}, {"media_id", pic}}, "Cross", "Image", false},
  };
  // All rows go in while the song and the hymn still exist. Deleting them afterwards leaves items
  // whose target has gone, next to the song id 999 that was never there; both must read as
  // deleted.
  for (const auto& r : rows) add(ev, r.item);
  lyrics::delete_song(songs, doomed);
  db.run("DELETE FROM media WHERE id = ?1", hymn);

  // Four of the six Bible rows have en as their first translation, so a lookup made per item would
  // count 4 for it. The ml in the first Bible row comes second and must not add to the count for
  // ml.
  std::map<std::string, int> calls;
  const events::BookNamesFn books = [&](const std::string& version) -> std::optional<events::BookNames> {
    ++calls[version];
    // TOB is left out of this list on purpose: a version that is found but lacks the book must
    // fall back to the code, giving "TOB 2". The nullopt for any other version tests the same
    // fallback when there is no list at all, giving "JHN 3".
    if (version == "en") return events::BookNames{{"JHN", "John"}, {"GEN", "Genesis"}};
    if (version == "ml") return events::BookNames{{"JHN", "\u0d2f\u0d4b\u0d39\u0d28\u0d4d\u0d28\u0d3e\u0d7b"}};
    return std::nullopt;
  };
  const auto items = resolve(ev, books);
  // Items with a deleted target are still returned, in their place. This has to be an ASSERT,
  // since the loop below indexes items by row number.
  ASSERT_EQ(items.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].item.dump());
    EXPECT_EQ(items[i].title, rows[i].title);
    EXPECT_EQ(items[i].subtitle, rows[i].subtitle);
    EXPECT_EQ(items[i].missing, rows[i].missing);
  }
  // Each version's book list is read once per resolution, only for first translations.
  EXPECT_EQ(calls, (std::map<std::string, int>{{"en", 1}, {"gone", 1}, {"ml", 1}}));
  // A song found in the library lends its language.
  EXPECT_EQ(items[0].lang, "en");
  // The library's title wins for display, but the title stored on the item is still handed on
  // unchanged.
  EXPECT_EQ(items[0].custom_title, "ignored for songs");
}

TEST_F(EventsTest, BookNameLookupFailureFallsBackToTheCode) {
  const auto ev = event();
  add(ev, {{"kind", "bible"}, {"translations", {"en"}}, {"book", "JHN"}, {"chapter", 3}});
  // An exception differs from the nullopt answer above: resolve has to catch it, or one unreadable
  // Bible file would cost the operator the whole run sheet.
  const events::BookNamesFn broken = [](const std::string&) -> std::optional<events::BookNames> {
    throw sql::SqliteError(1, "no such table: books");
  };
  EXPECT_EQ(resolve(ev, broken).at(0).title, "JHN 3");
}

TEST_F(EventsTest, ResolvedItemJsonAndDefaults) {
  const auto ev = event();
  const auto clip = media("video", "Clip");
  // This clip sets neither autoplay nor repeat and so shows the defaults; the next one sets both
  // to the opposite values, which proves that stored values are read.
  add(ev, {{"kind", "video"}, {"media_id", clip}});
  add(ev, {{"kind", "video"}, {"media_id", clip}, {"autoplay", false}, {"repeat", true}});
  add(ev, {{"kind", "clock"}, {"show_seconds", true}});
  const auto items = resolve(ev);
  const ordered_json j = items[0];
  std::vector<std::string> keys;
  // The keys are collected in output order, so adding, dropping or moving a field in the JSON
  // fails the comparison below.
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "kind", "title", "subtitle", "missing", "song_id", "translations",
                                            "book", "chapter", "verse_start", "verse_end", "body", "custom_title",
                                            "lang", "timer_mode", "duration_secs", "target_time", "clock_format",
                                            "show_seconds", "media_id", "autoplay", "repeat", "bg", "eff",
                                            "transition", "theme_id", "theme_eff"}));
  // A kind that has no translations still gives an empty array, so a reader can loop over it
  // without a null check.
  EXPECT_EQ(j["translations"], json::array());
  EXPECT_TRUE(j["eff"].is_null());
  EXPECT_EQ(j["autoplay"], true);  // NULL reads as true
  EXPECT_EQ(j["repeat"], false);
  EXPECT_EQ(j["show_seconds"], false);
  EXPECT_FALSE(items[1].autoplay);
  EXPECT_TRUE(items[1].repeat);
  EXPECT_TRUE(items[2].show_seconds);
}

// An unknown event id gives an empty list, not an exception.
TEST_F(EventsTest, MissingEventResolvesToNothing) { EXPECT_TRUE(resolve(999).empty()); }

TEST_F(EventsTest, DeletedMediaResolvesAsMissingAndBackgroundsInherit) {
  const auto ev = event();
  const auto pic = media("image", "Cross");
  // The same picture serves as the event's background and as the item's content, so one deletion
  // tests both uses. The item stays and is marked missing, while the background goes back to
  // inherit.
  events::set_event_background(db, ev, {"media", std::nullopt, pic, 10, std::nullopt, std::nullopt});
  add(ev, {{"kind", "image"}, {"media_id", pic}});
  db.exec("UPDATE media SET file = NULL");  // nothing on disk to delete
  media::delete_media(db, "/nonexistent-media-dir", pic);
  const auto items = resolve(ev);
  EXPECT_EQ(items[0].title, "(image was deleted)");
  EXPECT_TRUE(items[0].missing);
  EXPECT_FALSE(items[0].eff);
  EXPECT_EQ(events::list_events(db, false)[0].bg.mode, "inherit");
}

// SQLite on its own gives the newest row's id to the next new row once that row is
// deleted; the item that showed the deleted song or picture would then show the new one.
TEST_F(EventsTest, AnItemOfADeletedSongOrPictureStaysMissingWhenAnotherIsAdded) {
  namespace fs = std::filesystem;
  const cw_test::TempDir tmp("cw-events-ids");
  const fs::path root = tmp.path(), media_dir = root / "media", picture = root / "picture.png";
  // The explicit lengths make a 16-byte file: the 8-byte PNG signature, then 8 zero bytes, which a
  // plain C string would drop. The stream is a temporary, so the file is closed before an import
  // reads it.
  std::ofstream(picture, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << std::string(8, '\0');
  // The image case calls this twice on the same source file, so an import must leave that file
  // where it is.
  const auto import_picture = [&] {
    return media::commit_import(db, media_dir, media::stage_import(media_dir, picture), std::nullopt).id;
  };
  // The kind is also the word expected in the "was deleted" title, and key is the item field that
  // holds the id.
  const struct {
    const char* kind;
    const char* key;
    std::function<std::int64_t()> create;
    std::function<void(std::int64_t)> remove;
  } cases[] = {
      {"song", "song_id", [&] { return song("Newest", "la"); },
       [&](std::int64_t id) { lyrics::delete_song(songs, id); }},
      {"image", "media_id", import_picture, [&](std::int64_t id) { media::delete_media(db, media_dir, id); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto ev = event();
    const std::int64_t newest = c.create();
    add(ev, {{"kind", c.kind}, {c.key, newest}});
    c.remove(newest);
    // The second creation must come after the removal, because only then could the freed id be
    // handed out again. The id check shows the cause, and the checks on the item show what the
    // operator would see.
    const std::int64_t next = c.create();
    EXPECT_GT(next, newest);
    const auto items = resolve(ev);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].missing);
    EXPECT_EQ(items[0].title, std::string("(") + c.kind + " was deleted)");
  }
}

// The program's own lookup, on small Bible files registered in a real store.
TEST(StoreBookNames, ReadsInstalledVersionsOnly) {
  namespace fs = std::filesystem;
  const cw_test::TempDir tmp("cw-events-bible");
  const fs::path& root = tmp.path();
  fs::create_directories(root / "resource");
  fs::create_directories(root / "bibles");
  const auto write = [&](const char* file, const char* language, const char* jhn) {
    // The database is local to the lambda, so each file is closed before the store opens the
    // folder.
    sql::Db b((root / "resource" / file).string());
    b.exec(
        "CREATE TABLE meta (title TEXT, abbreviation TEXT, language TEXT, revision INTEGER);"
        "CREATE TABLE books (book_id INTEGER, usfm TEXT, short_name TEXT, long_name TEXT, chapters INTEGER);"
        "CREATE TABLE verses (book TEXT, chapter INTEGER, verseid TEXT, versetexts TEXT, canon_order INTEGER);");
    // Both files get the same title and no abbreviation, so only the file name, without its
    // extension, can tell the versions apart: en.sqlite is asked for as "en".
    b.run("INSERT INTO meta VALUES ('T', NULL, ?1, 1)", std::string(language));
    b.run("INSERT INTO books VALUES (1, 'JHN', ?1, 'Long', 21)", std::string(jhn));
  };
  write("en.sqlite", "English", "John");
  write("ml.sqlite", "malayalam", "Yoh.");
  {
    auto store = bible_store::BibleStore::open(root / "resource", root / "bibles", root / "search");
    // The lookup is built from the store and is used only while the store is alive, inside this
    // block.
    const auto names = events::store_book_names(*store);
    EXPECT_EQ(names("en"), (events::BookNames{{"JHN", "John"}}));
    // The file's short name is "Yoh.", yet the answer is the full Malayalam name, so the stored
    // short name is not simply passed through for this language.
    EXPECT_EQ(names("ml"), (events::BookNames{{"JHN", "\u0d2f\u0d4b\u0d39\u0d28\u0d4d\u0d28\u0d3e\u0d7b"}}));
    EXPECT_EQ(names("nope"), std::nullopt);
  }
}

}  // namespace
