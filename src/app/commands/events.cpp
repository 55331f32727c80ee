/*
 * Ties the event and run sheet commands to the functions in events. Most rows need only the events
 * connection and bind those functions directly through on_events. Listing items and exporting the
 * run sheet also need songs and Bible book names, so they go through local functions that build
 * the name lookup first, then nest the two locks.
 */
#include "app/commands/tables.h"
#include "events/events.h"
#include "events/export.h"
#include "events/items.h"
#include "events/resolve.h"

namespace app {
namespace {

// Resolving a run sheet reads three kinds of connection. They are taken in the one fixed
// order: the events connection, then the song library's, then (inside the book-name
// lookup, one at a time) each Bible version's.
events::BookNamesFn book_names(AppState& app) {
  // Without a Bible store the lookup is an empty function, which both callers still pass on to
  // events.
  if (!app.bibles) return {};
  return events::store_book_names(*app.bibles);
}

std::vector<events::ResolvedItem> list_event_items(AppState& app, std::int64_t event_id) {
  const auto names = book_names(app);
  // Events is locked outside and songs inside, and both stay held until the list is built. Code
  // nesting them the other way round could deadlock with this.
  return app.events.with([&](sql::Db& ev) {
    return app.songs.with([&](sql::Db& songs) { return events::list_event_items(ev, songs, event_id, names); });
  });
}

std::string export_run_sheet_text(AppState& app, std::int64_t event_id, bool include_lyrics, bool include_chords,
                                  std::map<std::string, std::int64_t> transposes) {
  const auto names = book_names(app);
  // Same nesting as in list_event_items. The lambdas capture by reference, which works because the
  // locals outlive both calls.
  return app.events.with([&](sql::Db& ev) {
    return app.songs.with([&](sql::Db& songs) {
      return events::export_run_sheet_text(ev, songs, event_id, include_lyrics, include_chords, transposes, names);
    });
  });
}

}  // namespace

CommandTable events_commands() {
  // A command that touches songs or Bibles as well belongs under on_app, since on_events supplies
  // the events connection alone.
  return {
      {"list_events", {"templates"}, on_events(&events::list_events), kLogSqlite},
      {"create_event", {"event"}, on_events(&events::create_event)},
      {"update_event", {"id", "event"}, on_events(&events::update_event)},
      {"copy_event", {"id", "name", "asTemplate"}, on_events(&events::copy_event)},
      {"delete_event", {"id"}, on_events(&events::delete_event), kLogSqlite},
      {"list_event_items", {"eventId"}, on_app(&list_event_items), kLogSqlite},
      {"add_event_item", {"eventId", "item"}, on_events(&events::add_event_item)},
      {"update_event_item", {"id", "item"}, on_events(&events::update_event_item)},
      {"remove_event_item", {"id"}, on_events(&events::remove_event_item), kLogSqlite},
      {"move_event_item", {"id", "delta"}, on_events(&events::move_event_item), kLogSqlite},
      {"set_event_background", {"id", "background"}, on_events(&events::set_event_background)},
      {"set_item_background", {"id", "background"}, on_events(&events::set_item_background)},
      {"set_event_theme", {"id", "themeId"}, on_events(&events::set_event_theme)},
      {"set_item_theme", {"id", "themeId"}, on_events(&events::set_item_theme)},
      {"set_item_transition", {"id", "transition"}, on_events(&events::set_item_transition)},
      {"export_run_sheet_text", {"eventId", "includeLyrics", "includeChords", "transposes"},
       on_app(&export_run_sheet_text)},
      {"save_text_file", {"path", "content"}, plain(&events::save_text_file)},
  };
}

}  // namespace app
