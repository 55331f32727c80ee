/*
 * Checks events as stored records: how they are listed and ordered, how names, dates and
 * backgrounds are cleaned or refused, and how they are copied and deleted. A test makes rows
 * through the fixture's helpers or raw SQL, calls the events functions, then reads the result back
 * through list_events, resolve or a query on the tables. Refusals are compared by exact message
 * through error_of, so a change of wording fails here just as a change of rule does.
 */
#include "events/events.h"

#include <gtest/gtest.h>

#include "fixture.h"

using namespace events_test;
using events::Bg;

namespace {

TEST_F(EventsTest, ListFiltersTemplatesAndOrdersByDateThenNewestId) {
  // Ids 1 and 4 share a date, to show that the higher id wins a tie. Ids 2 and 6 have no date and
  // must come last in their own list.
  db.exec(
      "INSERT INTO events (id, name, date, template) VALUES "
      "(1, 'Old', '2024-01-07', 0), (2, 'Undated', NULL, 0), (3, 'New', '2024-03-03', 0), "
      "(4, 'Same day', '2024-01-07', 0), (5, 'Tpl', '2024-01-01', 1), (6, 'Tpl undated', NULL, 1)");
  // Two items, so that the count in the JSON below is a real 2 and not a default 0.
  db.exec("INSERT INTO event_items (event_id, position, kind) VALUES (3, 0, 'clock'), (3, 1, 'clock')");
  std::vector<std::int64_t> ids;
  for (const auto& e : events::list_events(db, false)) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 4, 1, 2}));
  ids.clear();
  for (const auto& e : events::list_events(db, true)) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{5, 6}));

  const ordered_json first = events::list_events(db, false).front();
  // Comparing the dumped text pins the order of the keys and the explicit nulls as well as the
  // values, because ordered_json keeps keys in the order they were added.
  EXPECT_EQ(first.dump(),
            R"({"id":3,"name":"New","date":"2024-03-03","items":2,)"
            R"("bg":{"mode":"inherit","color":null,"media_id":null,"dim":0,"text":null,"fit":null},)"
            R"("theme_id":null,"template":false})");
  EXPECT_EQ(ordered_json(events::list_events(db, true).front())["template"], true);
}

TEST_F(EventsTest, UpcomingEventsComeFirstSoonestFirstThenPastOnesNewestFirst) {
  db.exec(
      "INSERT INTO events (id, name, date, template) VALUES "
      "(1, 'Last week', '2027-01-03', 0), (2, 'Next Sunday', '2027-01-17', 0), (3, 'Undated', NULL, 0), "
      "(4, 'Today', '2027-01-10', 0), (5, 'In a month', '2027-02-07', 0), (6, 'Last year', '2026-12-27', 0), "
      "(7, 'Tpl later', '2027-03-01', 1), (8, 'Tpl earlier', '2026-01-01', 1)");
  // The day is passed in instead of read from the clock, so the split between upcoming and past is
  // the same whenever the test runs.
  const auto ids = [&](bool templates) {
    std::vector<std::int64_t> out;
    for (const auto& e : events::list_events_on(db, templates, "2027-01-10")) out.push_back(e.id);
    return out;
  };
  // Id 4 is dated on the given day and counts as upcoming, so it leads; 2 and 5 follow by rising
  // date. Then the past runs backwards, 1 (January 2027) before 6 (December 2026), and the undated
  // 3 closes the list.
  EXPECT_EQ(ids(false), (std::vector<std::int64_t>{4, 2, 5, 1, 6, 3}));
  // Templates have no "upcoming": newest date first, as before.
  EXPECT_EQ(ids(true), (std::vector<std::int64_t>{7, 8}));
}

TEST_F(EventsTest, AnEventCanBeGivenItsDayWhenCreatedOrEdited) {
  const auto id = events::create_event(db, {"Next Sunday", "2027-01-10"});
  EXPECT_EQ(events::list_events(db, false)[0].date, "2027-01-10");
  events::update_event(db, id, {"Renamed", std::nullopt});  // no date: the day stays
  EXPECT_EQ(events::list_events(db, false)[0].date, "2027-01-10");
  // 2028 is a leap year, so 29 February is a real day here; the same day in 2027 is among the
  // refused dates below.
  events::update_event(db, id, {"Renamed", "2028-02-29"});
  EXPECT_EQ(events::list_events(db, false)[0].date, "2028-02-29");

  // A JSON null arrives as an empty optional, which for an update means the stored day is kept,
  // not cleared.
  events::EventInput from_page = json::parse(R"({"name":"x","date":null})").get<events::EventInput>();
  EXPECT_FALSE(from_page.date);
  from_page = json::parse(R"({"name":"x","date":"2027-01-10"})").get<events::EventInput>();
  EXPECT_EQ(from_page.date, "2027-01-10");

  // These cover days and months that do not exist, missing digits, a trailing character, a wrong
  // separator and an otherwise real date in 1899. An empty string is refused too and does not
  // count as "no date". The last two are ten characters long like a good date, so a check of
  // length alone would let them through.
  for (const char* bad : {"2027-02-29", "2027-13-01", "2027-00-10", "2027-01-32", "27-01-10", "2027-1-10",
                          "2027-01-10x", "2027/01/10", "1899-12-31", "", "2027-01-1 ", "+027-01-10"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(error_of([&] { events::update_event(db, id, {"Renamed", bad}); }),
              "Give the date as year-month-day, for example 2027-01-03.");
    EXPECT_EQ(error_of([&] { events::create_event(db, {"Other", bad}); }),
              "Give the date as year-month-day, for example 2027-01-03.");
  }
  // The refused creates added no "Other" event, and the refused updates left the last good date in
  // place.
  EXPECT_EQ(events::list_events(db, false).size(), 1u);
  EXPECT_EQ(events::list_events(db, false)[0].date, "2028-02-29");
}

TEST_F(EventsTest, CreateAndRenameCleanTheName) {
  // The input spells the last letter of the word as a plain e followed by a combining accent
  // (bytes CC 81). The stored name must hold the single composed character (C3 A9), with the outer
  // spaces gone.
  const auto id = event("  Cafe\xCC\x81 service ");
  const auto list = events::list_events(db, false);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Caf\xC3\xA9 service");
  // No date was given, so the event gets today's date in local time.
  EXPECT_EQ(list[0].date, events::local_today());
  EXPECT_EQ(list[0].bg.mode, "inherit");
  EXPECT_FALSE(list[0].template_);

  events::update_event(db, id, {" Evening "});
  EXPECT_EQ(events::list_events(db, false)[0].name, "Evening");

  const struct {
    const char* label;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"create blank", [&] { event(" \t\n "); }, "Give the event a name."},
      {"rename blank", [&] { events::update_event(db, id, {""}); }, "Give the event a name."},
      {"rename missing", [&] { events::update_event(db, 999, {"x"}); }, "Event not found"},
      // The name is checked before the row is looked for.
      {"rename missing blank", [&] { events::update_event(db, 999, {" "}); }, "Give the event a name."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(error_of(c.call), c.message);
  }
  // The refused blank create must not have left a second row.
  EXPECT_EQ(events::list_events(db, false).size(), 1u);
}

TEST_F(EventsTest, DeleteTakesTheRunSheetWithIt) {
  const auto keep = event("Keep"), gone = event("Gone");
  add(keep, {{"kind", "clock"}});
  add(gone, {{"kind", "clock"}});
  add(gone, {{"kind", "timer"}, {"timer_mode", "up"}});
  events::delete_event(db, gone);
  // The one item left is the clock of "Keep"; both items of "Gone" went with their event.
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM event_items"), 1);
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM events"), 1);
  // Deleting an id that does not exist is quietly accepted, unlike renaming one, which answers
  // "Event not found".
  EXPECT_NO_THROW(events::delete_event(db, 999));
}

TEST_F(EventsTest, CopyToTemplateAndBackKeepsEverything) {
  const auto pic = media("image", "Cross");
  const auto src = event("Sunday");
  // The text colour goes in as upper case and is expected back as #ffffff in the copy, since it is
  // lower-cased when stored.
  events::set_event_background(db, src, Bg{"color", "#112233", std::nullopt, 0, "#FFFFFF", std::nullopt});
  events::set_event_theme(db, src, 2);
  const auto a = add(src, {{"kind", "slide"}, {"body", "Welcome"}, {"title", "Hi"}});
  const auto b = add(src, {{"kind", "image"}, {"media_id", pic}});
  const auto c = add(src, {{"kind", "timer"}, {"timer_mode", "down"}, {"duration_secs", 300}});
  events::set_item_background(db, b, Bg{"media", std::nullopt, pic, 40, std::nullopt, "contain"});
  events::set_item_transition(db, a, "zoom");
  events::set_item_theme(db, c, 3);
  // Moves the source away from today. Without this, a copy that took over the source's date would
  // look the same as one that is given today's date.
  db.exec("UPDATE events SET date = '2000-01-01'");

  // The second copy is made from the template and not from the source, so anything lost on the way
  // into a template would also be missing from "From template".
  const auto tpl = events::copy_event(db, src, " Template ", true);
  const auto back = events::copy_event(db, tpl, "From template", false);

  const auto templates = events::list_events(db, true);
  ASSERT_EQ(templates.size(), 1u);
  EXPECT_EQ(templates[0].name, "Template");
  EXPECT_EQ(templates[0].items, 3);

  for (const auto copy : {tpl, back}) {
    SCOPED_TRACE(copy);
    EXPECT_EQ(db.scalar_text("SELECT date FROM events WHERE id = ?1", copy), events::local_today());
    const auto original = resolve(src), copied = resolve(copy);
    ASSERT_EQ(copied.size(), original.size());
    for (std::size_t i = 0; i < copied.size(); ++i) {
      // Turning both items into JSON compares every field they write out in one go, so a field
      // added to that output later is covered without touching this test.
      ordered_json o = original[i], k = copied[i];
      EXPECT_NE(o["id"], k["id"]);
      for (auto* j : {&o, &k}) {
        j->erase("id");
        (*j)["eff"].erase("from");  // item ids differ by construction
      }
      EXPECT_EQ(k.dump(), o.dump());
    }
    // Compares the stored numbers themselves: a copy must be numbered 0, 1, 2 without gaps.
    EXPECT_EQ(raw_positions(copy), (std::vector<std::int64_t>{0, 1, 2}));
  }
  const auto ev = events::list_events(db, false);
  // The source and "From template" are both ordinary events in this list, so the copy is looked up
  // by its id.
  const auto copied = std::find_if(ev.begin(), ev.end(), [&](const auto& e) { return e.id == back; });
  ASSERT_NE(copied, ev.end());
  EXPECT_EQ(copied->bg, (Bg{"color", "#112233", std::nullopt, 0, "#ffffff", std::nullopt}));
  EXPECT_EQ(copied->theme_id, 2);
  EXPECT_FALSE(copied->template_);
  // The source is untouched.
  EXPECT_EQ(positions_of(src), (std::vector<std::int64_t>{a, b, c}));
}

TEST_F(EventsTest, CopyFailuresLeaveNothing) {
  const auto src = event("Sunday");
  add(src, {{"kind", "clock"}});
  EXPECT_EQ(error_of([&] { events::copy_event(db, 999, "Copy", false); }), "Event not found");
  EXPECT_EQ(error_of([&] { events::copy_event(db, src, "  ", true); }), "Give the event a name.");
  // Neither the missing source nor the blank name may leave a new event or a partly copied run
  // sheet.
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM events"), 1);
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM event_items"), 1);
}

TEST_F(EventsTest, BackgroundValidationAndStoredColumns) {
  const auto id = event();
  const auto pic = media("image", "Cross");
  const auto clip = media("video", "Clip");
  // Each mode keeps just its own fields: a colour drops the picture, dimming and fit, and
  // "inherit" drops everything, which equals a default Bg. Dimming of 80 is accepted, while 81 and
  // -1 are refused. "bad text first" has both a bad mode and a bad text colour, and the text
  // message shows which check comes first. A missing fit becomes "cover".
  const struct {
    const char* label;
    Bg in;
    const char* error;  // "" when accepted
    Bg stored;
  } cases[] = {
      {"inherit drops the rest", {"inherit", "#123456", pic, 50, "#ffffff", "cover"}, "", {}},
      {"colour lower-cased", {"color", " #ABCDEF ", pic, 30, "#FFFFFF", "contain"}, "", {"color", "#abcdef", std::nullopt, 0, "#ffffff", std::nullopt}},
      {"blank text is none", {"color", "#000000", std::nullopt, 0, "  ", std::nullopt}, "", {"color", "#000000", std::nullopt, 0, std::nullopt, std::nullopt}},
      {"bad colour", {"color", "#12345", std::nullopt, 0, std::nullopt, std::nullopt}, "Choose a colour.", {}},
      {"no colour", {"color", std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt}, "Choose a colour.", {}},
      {"colour not hex", {"color", "#12345g", std::nullopt, 0, std::nullopt, std::nullopt}, "Choose a colour.", {}},
      {"bad text first", {"nonsense", std::nullopt, std::nullopt, 0, "white", std::nullopt}, "Choose a valid text colour.", {}},
      {"unknown mode", {"gradient", std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt}, "Unknown background type.", {}},
      {"media default fit", {"media", "#123456", pic, 80, std::nullopt, std::nullopt}, "", {"media", std::nullopt, pic, 80, std::nullopt, "cover"}},
      {"media any kind", {"media", std::nullopt, clip, 0, "#AbCdEf", "stretch"}, "", {"media", std::nullopt, clip, 0, "#abcdef", "stretch"}},
      {"dim 81", {"media", std::nullopt, pic, 81, std::nullopt, std::nullopt}, "Darkening must be between 0 and 80%.", {}},
      {"dim negative", {"media", std::nullopt, pic, -1, std::nullopt, std::nullopt}, "Darkening must be between 0 and 80%.", {}},
      {"no media", {"media", std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt}, "Choose an image.", {}},
      {"gone media", {"media", std::nullopt, 999, 0, std::nullopt, std::nullopt}, "That image is no longer in the library.", {}},
      {"bad fit", {"media", std::nullopt, pic, 0, std::nullopt, "tile"}, "Unknown fit option.", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Puts a known background back before each case, so that a refused one can be seen to change
    // nothing and no case depends on the one before.
    events::set_event_background(db, id, Bg{"color", "#010101", std::nullopt, 0, std::nullopt, std::nullopt});
    EXPECT_EQ(error_of([&] { events::set_event_background(db, id, c.in); }), c.error);
    // A non-empty message means the case is refused, and then the background set just above must
    // still be there.
    const Bg want = *c.error ? Bg{"color", "#010101", std::nullopt, 0, std::nullopt, std::nullopt} : c.stored;
    EXPECT_EQ(events::list_events(db, false)[0].bg, want);
  }
  // A default Bg is valid in itself, so the missing row is the only thing left to complain about.
  EXPECT_EQ(error_of([&] { events::set_event_background(db, 999, Bg{}); }), "Not found");
  EXPECT_EQ(error_of([&] { events::set_item_background(db, 999, Bg{}); }), "Not found");
}

TEST_F(EventsTest, MediaBackgroundMarksTheFileUsed) {
  const auto id = event();
  const auto pic = media("image", "Cross");
  const auto item = add(id, {{"kind", "clock"}});
  // Clears the mark first, so that a value found afterwards can only come from setting the
  // background.
  db.exec("UPDATE media SET last_used = NULL");
  events::set_item_background(db, item, Bg{"media", std::nullopt, pic, 0, std::nullopt, std::nullopt});
  EXPECT_EQ(db.scalar_int("SELECT last_used IS NOT NULL FROM media WHERE id = ?1", pic), 1);
}

TEST_F(EventsTest, ThemesAndTransitions) {
  const auto id = event();
  const auto item = add(id, {{"kind", "clock"}});
  events::set_event_theme(db, id, 1);
  events::set_item_theme(db, item, 8);
  EXPECT_EQ(db.scalar_int("SELECT theme_id FROM events WHERE id = ?1", id), 1);
  EXPECT_EQ(db.scalar_int("SELECT theme_id FROM event_items WHERE id = ?1", item), 8);
  // An empty theme is stored as NULL, not as a theme id of 0.
  events::set_event_theme(db, id, std::nullopt);
  EXPECT_EQ(db.scalar_int("SELECT theme_id IS NULL FROM events WHERE id = ?1", id), 1);

  for (const char* t : {"none", "fade", "slide", "slideleft", "slideright", "zoom"}) {
    SCOPED_TRACE(t);
    events::set_item_transition(db, item, std::string(t));
    EXPECT_EQ(db.scalar_text("SELECT transition FROM event_items WHERE id = ?1", item), t);
  }
  events::set_item_transition(db, item, std::nullopt);
  EXPECT_EQ(db.scalar_int("SELECT transition IS NULL FROM event_items WHERE id = ?1", item), 1);

  // Clearing the theme of a missing event or item still reports "Not found", so the row is checked
  // even when there is no theme to look up. "Fade" is refused although "fade" is accepted:
  // transition names are matched by exact case.
  const struct {
    const char* label;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"event theme gone", [&] { events::set_event_theme(db, id, 999); }, "That theme no longer exists."},
      {"item theme gone", [&] { events::set_item_theme(db, item, 999); }, "That theme no longer exists."},
      {"event missing", [&] { events::set_event_theme(db, 999, 1); }, "Not found"},
      {"event missing, clearing", [&] { events::set_event_theme(db, 999, std::nullopt); }, "Not found"},
      {"item missing", [&] { events::set_item_theme(db, 999, std::nullopt); }, "Not found"},
      {"unknown transition", [&] { events::set_item_transition(db, item, std::string("Fade")); }, "Unknown transition."},
      {"transition item missing", [&] { events::set_item_transition(db, 999, std::string("fade")); }, "Not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(error_of(c.call), c.message);
  }
}

}  // namespace
