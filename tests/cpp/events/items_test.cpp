/*
 * Exercises adding, updating, removing and moving the items of an event, plus the JSON conversion
 * that feeds them. Content is checked through the error text a caller would see and through the
 * stored rows, read back with plain SQL so that the resolver can't hide a wrong value. The
 * ordering tests compare both the id sequence and the raw position numbers, which have to run 0,
 * 1, 2 without gaps within each event.
 */
#include "events/items.h"

#include <gtest/gtest.h>

#include "fixture.h"

using namespace events_test;

namespace {

// The error strings are compared in full, so rewording a message means changing this table too. A
// song id is accepted without a lookup, while a media id has to exist and be of the item's own
// kind: the clip is refused for an image item with the same message as id 999.
TEST_F(EventsTest, ItemValidationByKind) {
  const auto ev = event();
  const auto pic = media("image", "Cross");
  const auto clip = media("video", "Clip");
  const auto song_audio = media("audio", "Hymn");
  const json bible = {{"kind", "bible"}, {"translations", {"KJV"}}, {"book", "JHN"}, {"chapter", 3}};
  // Takes its first argument by value, so the shared bible item stays valid and each case differs
  // from it only in the fields passed as more. The update call overwrites keys that are present
  // and adds those that aren't.
  const auto with = [](json j, const json& more) {
    j.update(more);
    return j;
  };
  // Limits are tested on both sides: durations 1 and 86400 pass while 0 and 86401 fail, and 23:59
  // passes while 24:00 fails. The "slide body first" case has two faults, no body and a bad
  // language, and so fixes which message wins.
  const struct {
    const char* label;
    json item;
    const char* error;  // "" when accepted
  } cases[] = {
      {"song", {{"kind", "song"}, {"song_id", 4242}}, ""},  // need not exist
      {"song without id", {{"kind", "song"}}, "Choose a song."},
      {"song null id", {{"kind", "song"}, {"song_id", nullptr}}, "Choose a song."},
      {"bible", bible, ""},
      {"bible three", with(bible, {{"translations", {"A", "B", "C"}}}), ""},
      {"bible none", with(bible, {{"translations", json::array()}}), "Choose one to three Bible versions."},
      {"bible absent", {{"kind", "bible"}, {"book", "JHN"}, {"chapter", 3}}, "Choose one to three Bible versions."},
      {"bible four", with(bible, {{"translations", {"A", "B", "C", "D"}}}), "Choose one to three Bible versions."},
      {"bible comma", with(bible, {{"translations", {"A,B"}}}), "Invalid Bible version."},
      {"bible blank", with(bible, {{"translations", {"KJV", " "}}}), "Invalid Bible version."},
      {"bible no book", with(bible, {{"book", ""}}), "Choose a book."},
      {"bible chapter 0", with(bible, {{"chapter", 0}}), "Choose a chapter."},
      {"bible no chapter", with(bible, {{"chapter", nullptr}}), "Choose a chapter."},
      {"bible verse 0", with(bible, {{"verse_start", 0}}), "Verse numbers start at 1."},
      {"bible backwards", with(bible, {{"verse_start", 5}, {"verse_end", 4}}), "The last verse comes before the first."},
      {"bible one verse twice", with(bible, {{"verse_start", 5}, {"verse_end", 5}}), ""},
      {"bible end only", with(bible, {{"verse_end", 4}}), "Give the first verse too."},
      {"slide", {{"kind", "slide"}, {"body", "Welcome"}}, ""},
      {"slide blank", {{"kind", "slide"}, {"body", " \r\n \n"}}, "Type the text for the slide."},
      {"slide absent", {{"kind", "slide"}}, "Type the text for the slide."},
      {"slide lang", {{"kind", "slide"}, {"body", "x"}, {"lang", " ML "}}, ""},
      {"slide lang dash", {{"kind", "slide"}, {"body", "x"}, {"lang", "zh-hant"}}, ""},
      {"slide lang short", {{"kind", "slide"}, {"body", "x"}, {"lang", "e"}}, "Choose a language."},
      {"slide lang long", {{"kind", "slide"}, {"body", "x"}, {"lang", "abcdefghi"}}, "Choose a language."},
      {"slide lang digit", {{"kind", "slide"}, {"body", "x"}, {"lang", "e1"}}, "Choose a language."},
      {"slide body first", {{"kind", "slide"}, {"lang", "1"}}, "Type the text for the slide."},
      {"clock", {{"kind", "clock"}}, ""},
      {"clock 12h", {{"kind", "clock"}, {"clock_format", "12h"}}, ""},
      {"clock bad", {{"kind", "clock"}, {"clock_format", "12"}}, "Choose 12-hour or 24-hour time."},
      {"timer up", {{"kind", "timer"}, {"timer_mode", "up"}}, ""},
      {"timer none", {{"kind", "timer"}}, "Choose a timer type."},
      {"timer other", {{"kind", "timer"}, {"timer_mode", "sideways"}}, "Choose a timer type."},
      {"until 23:59", {{"kind", "timer"}, {"timer_mode", "until"}, {"target_time", "23:59"}}, ""},
      {"until 00:00", {{"kind", "timer"}, {"timer_mode", "until"}, {"target_time", "00:00"}}, ""},
      {"until +9:30", {{"kind", "timer"}, {"timer_mode", "until"}, {"target_time", "+9:30"}}, ""},
      {"until 24:00", {{"kind", "timer"}, {"timer_mode", "until"}, {"target_time", "24:00"}}, "Enter the time as HH:MM, for example 10:30."},
      {"until 9:30", {{"kind", "timer"}, {"timer_mode", "until"}, {"target_time", "9:30"}}, "Enter the time as HH:MM, for example 10:30."},
      {"until 10:60", {{"kind", "timer"}, {"timer_mode", "until"}, {"target_time", "10:60"}}, "Enter the time as HH:MM, for example 10:30."},
      {"until 10.30", {{"kind", "timer"}, {"timer_mode", "until"}, {"target_time", "10.30"}}, "Enter the time as HH:MM, for example 10:30."},
      {"until -1:30", {{"kind", "timer"}, {"timer_mode", "until"}, {"target_time", "-1:30"}}, "Enter the time as HH:MM, for example 10:30."},
      {"until absent", {{"kind", "timer"}, {"timer_mode", "until"}}, "Enter the time as HH:MM, for example 10:30."},
      {"down 1", {{"kind", "timer"}, {"timer_mode", "down"}, {"duration_secs", 1}}, ""},
      {"down 86400", {{"kind", "timer"}, {"timer_mode", "down"}, {"duration_secs", 86400}}, ""},
      {"down 0", {{"kind", "timer"}, {"timer_mode", "down"}, {"duration_secs", 0}}, "Set a time between 1 second and 24 hours."},
      {"down 86401", {{"kind", "timer"}, {"timer_mode", "down"}, {"duration_secs", 86401}}, "Set a time between 1 second and 24 hours."},
      {"down absent", {{"kind", "timer"}, {"timer_mode", "down"}}, "Set a time between 1 second and 24 hours."},
      {"image", {{"kind", "image"}, {"media_id", pic}}, ""},
      {"image none", {{"kind", "image"}}, "Choose an image from the library."},
      {"video none", {{"kind", "video"}}, "Choose a video from the library."},
      {"audio none", {{"kind", "audio"}}, "Choose an audio file from the library."},
      {"video", {{"kind", "video"}, {"media_id", clip}}, ""},
      {"audio", {{"kind", "audio"}, {"media_id", song_audio}}, ""},
      {"image shows a video", {{"kind", "image"}, {"media_id", clip}}, "That file is not in the library any more."},
      {"audio gone", {{"kind", "audio"}, {"media_id", 999}}, "That file is not in the library any more."},
      {"unknown", {{"kind", "poem"}}, "Unknown item type."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Counted again for each case, because accepted items pile up in the same event.
    const auto before = db.scalar_int("SELECT count(*) FROM event_items");
    EXPECT_EQ(error_of([&] { add(ev, c.item); }), c.error);
    // The first character of an empty message is the terminator, which is false, so an accepted
    // case must add one row; a refused one must add none.
    EXPECT_EQ(db.scalar_int("SELECT count(*) FROM event_items"), before + (*c.error ? 0 : 1));
  }
}

TEST_F(EventsTest, ItemsStoreCleanedValues) {
  const auto ev = event();
  // Each field needs a different cleaning: the title of spaces becomes NULL, the language is
  // trimmed and lowercased, and the body loses its outer spaces. In the body, e followed by the
  // combining accent CC 81 becomes the single character C3 A9, and both CRLF pairs become plain
  // newlines, which keeps the blank line.
  const auto slide = add(ev, {{"kind", "slide"},
                              {"title", "   "},
                              {"body", "  Cafe\xCC\x81\r\n\r\nline two  "},
                              {"lang", " TA "},
                              {"song_id", 5}});
  // Asking for IS NULL tells a missing title from an empty string, which a text read might not.
  auto st = db.prepare("SELECT title IS NULL, body, lang, song_id FROM event_items WHERE id = ?1");
  st.bind(1, slide);
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.int64(0), 1);
  EXPECT_EQ(st.text(1), "Caf\xC3\xA9\n\nline two");
  EXPECT_EQ(st.text(2), "ta");
  EXPECT_EQ(st.int64(3), 5);  // a column the kind does not use is stored as sent

  const auto clock = add(ev, {{"kind", "clock"}, {"title", " My clock "}});
  // The format and the seconds flag weren't sent, so these are the defaults filled in on insert.
  auto c = db.prepare("SELECT title, clock_format, show_seconds FROM event_items WHERE id = ?1");
  c.bind(1, clock);
  ASSERT_TRUE(c.step());
  EXPECT_EQ(c.text(0), "My clock");
  EXPECT_EQ(c.text(1), "24h");
  EXPECT_EQ(c.int64(2), 0);

  const auto bible = add(ev, {{"kind", "bible"}, {"translations", {"KJV", "WEB", "mal"}}, {"book", "JHN"}, {"chapter", 3}});
  // Versions are stored as one comma-joined string in the order given. That is why validation
  // refuses "A,B" as a version: its comma couldn't be told from a separator.
  EXPECT_EQ(db.scalar_text("SELECT translations FROM event_items WHERE id = ?1", bible), "KJV,WEB,mal");
  const auto slide_default = add(ev, {{"kind", "slide"}, {"body", "x"}});
  EXPECT_EQ(db.scalar_text("SELECT lang FROM event_items WHERE id = ?1", slide_default), "en");
}

TEST_F(EventsTest, AddingAppendsAndTouchesMedia) {
  // The second event gets its clock between the two adds to the first. If positions were counted
  // over the whole table, the image would land on 2 instead of 1.
  const auto ev = event(), other = event("Other");
  const auto pic = media("image", "Cross");
  const auto first = add(ev, {{"kind", "clock"}});
  EXPECT_EQ(raw_positions(ev), (std::vector<std::int64_t>{0}));
  add(other, {{"kind", "clock"}});
  const auto img = add(ev, {{"kind", "image"}, {"media_id", pic}});
  EXPECT_EQ(positions_of(ev), (std::vector<std::int64_t>{first, img}));
  EXPECT_EQ(raw_positions(ev), (std::vector<std::int64_t>{0, 1}));
  // Adding an item stamps the media row it uses; the fixture's insert left that column out.
  EXPECT_EQ(db.scalar_int("SELECT last_used IS NOT NULL FROM media WHERE id = ?1", pic), 1);
  // A new item has no look of its own: its background mode is inherit, and transition and theme
  // are NULL.
  auto st = db.prepare("SELECT bg_mode, transition IS NULL, theme_id IS NULL FROM event_items WHERE id = ?1");
  st.bind(1, img);
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "inherit");
  EXPECT_EQ(st.int64(1), 1);
  EXPECT_EQ(st.int64(2), 1);
  // The database refuses an item for an event that does not exist.
  EXPECT_THROW(add(999, {{"kind", "clock"}}), sql::SqliteError);
}

TEST_F(EventsTest, UpdateRewritesContentAndKeepsPlaceAndLooks) {
  const auto ev = event();
  const auto pic = media("image", "Cross");
  // Puts the slide at position 1, so the later position check would notice an update that reset it
  // to 0.
  add(ev, {{"kind", "clock"}});
  const auto id = add(ev, {{"kind", "slide"}, {"body", "Old"}, {"title", "T"}, {"lang", "ml"}});
  // The values fill the background in the order mode, color, media_id, dim, text, fit.
  events::set_item_background(db, id, {"color", "#123456", std::nullopt, 0, std::nullopt, std::nullopt});
  events::set_item_transition(db, id, std::string("zoom"));
  events::set_item_theme(db, id, 2);
  // Gives a known NULL to compare with, since the last check on this row expects updating, unlike
  // adding, to leave last_used alone.
  db.exec("UPDATE media SET last_used = NULL");

  // The new input has no title, body or language, and the old ones must turn NULL. An update
  // replaces the content as a whole and doesn't merge, so a caller has to send each content field
  // it wants to keep. Position, background, transition and theme sit outside this input and
  // survive, even though the kind changes.
  events::update_event_item(db, id, json{{"kind", "image"}, {"media_id", pic}}.get<events::ItemInput>());
  auto st = db.prepare(
      "SELECT kind, title IS NULL, body IS NULL, lang IS NULL, media_id, position, bg_color, transition, theme_id "
      "FROM event_items WHERE id = ?1");
  st.bind(1, id);
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "image");
  EXPECT_EQ(st.int64(1), 1);
  EXPECT_EQ(st.int64(2), 1);
  EXPECT_EQ(st.int64(3), 1);
  EXPECT_EQ(st.int64(4), pic);
  EXPECT_EQ(st.int64(5), 1);
  EXPECT_EQ(st.text(6), "#123456");
  EXPECT_EQ(st.text(7), "zoom");
  EXPECT_EQ(st.int64(8), 2);
  EXPECT_EQ(db.scalar_int("SELECT last_used IS NULL FROM media WHERE id = ?1", pic), 1);

  // A valid input with an unknown id isolates the missing-row error; the next pair does the
  // reverse, with a real id and a slide that has no body.
  const auto clock = json{{"kind", "clock"}}.get<events::ItemInput>();
  EXPECT_EQ(error_of([&] { events::update_event_item(db, 999, clock); }), "Item not found");
  const auto bad = json{{"kind", "slide"}}.get<events::ItemInput>();
  EXPECT_EQ(error_of([&] { events::update_event_item(db, id, bad); }), "Type the text for the slide.");
}

TEST_F(EventsTest, RemoveKeepsPositionsDense) {
  const auto ev = event();
  const auto a = add(ev, {{"kind", "clock"}}), b = add(ev, {{"kind", "clock"}}), c = add(ev, {{"kind", "clock"}});
  // Removing the middle of positions 0, 1, 2 must pull c down from 2 to 1.
  events::remove_event_item(db, b);
  EXPECT_EQ(positions_of(ev), (std::vector<std::int64_t>{a, c}));
  EXPECT_EQ(raw_positions(ev), (std::vector<std::int64_t>{0, 1}));
  // A second removal reports the generic no-rows message, not the "Item not found" that an update
  // gives.
  EXPECT_EQ(error_of([&] { events::remove_event_item(db, b); }), sql::kNoRows);
  // Appending after a removal must still place the new item behind c.
  const auto d = add(ev, {{"kind", "clock"}});
  EXPECT_EQ(positions_of(ev), (std::vector<std::int64_t>{a, c, d}));
}

TEST_F(EventsTest, MoveOnePlaceAndStopAtTheEnds) {
  const auto ev = event(), other = event("Other");
  const auto a = add(ev, {{"kind", "clock"}}), b = add(ev, {{"kind", "clock"}}), c = add(ev, {{"kind", "clock"}});
  const auto x = add(other, {{"kind", "clock"}});
  // The steps build on each other, so their order matters: each starts from the order the previous
  // one left. Only the sign of delta counts. From a b c, moving a by 5 swaps it with b alone and
  // gives b a c; moving c by -100 then gives b c a; moving b by 1 gives c b a.
  const struct {
    const char* label;
    std::int64_t id, delta;
    std::vector<std::int64_t> want;
  } steps[] = {
      {"first up", a, -1, {a, b, c}},
      {"last down", c, 1, {a, b, c}},
      {"zero", b, 0, {a, b, c}},
      {"five down is one", a, 5, {b, a, c}},
      {"big up is one", c, -100, {b, c, a}},
      {"down to the end", b, 1, {c, b, a}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.label);
    events::move_event_item(db, s.id, s.delta);
    EXPECT_EQ(positions_of(ev), s.want);
    // Also holds for the moves that change nothing, such as the first item going up or a delta of
    // 0.
    EXPECT_EQ(raw_positions(ev), (std::vector<std::int64_t>{0, 1, 2}));
  }
  // Moves stay inside the item's own event.
  EXPECT_EQ(positions_of(other), (std::vector<std::int64_t>{x}));
  EXPECT_EQ(error_of([&] { events::move_event_item(db, 999, 1); }), sql::kNoRows);
}

// The conversion checks types, not meaning: a song without song_id converts here and is refused
// only when it is added. The string "12" isn't turned into a number, a null title counts as
// absent, and the unknown key "extra" is ignored.
TEST(ItemInputJson, WrongTypesAreRefusedNullsAreAbsent) {
  EXPECT_THROW(json({{"title", "x"}}).get<events::ItemInput>(), json::exception);  // kind is required
  EXPECT_THROW(json({{"kind", "song"}, {"song_id", "12"}}).get<events::ItemInput>(), json::exception);
  const auto in = json({{"kind", "song"}, {"title", nullptr}, {"extra", 1}}).get<events::ItemInput>();
  EXPECT_FALSE(in.title);
}

}  // namespace
