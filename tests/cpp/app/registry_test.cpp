/*
 * Checks how a named command gets from JSON arguments to an answer: the arguments are decoded by
 * name and type, an adapter locks the connections the function needs, and the result or error text
 * comes back as an Answer. Most of the bridge tests share a fixture that starts the application in
 * a temporary folder, then drive either small functions defined here or entries of the real
 * command table. Failures are followed into two places, the log file and the poisoned state of the
 * locks, so the order of calls within a test matters. Two further tests compare the table with
 * fixed lists, and the last runs the built program as a separate process.
 */
#include "app/registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "app/startup.h"
#include "lyrics/songs.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;

// Commands written for these tests only, to drive the adapters and dispatch.
std::int64_t add(std::int64_t a, std::optional<std::int64_t> b) { return a + b.value_or(0); }
// Every parameter leaves a trace in the result, so one comparison proves that all four were
// decoded into the right places. For "x", true, 4 and a list of two, the parts are "x", "!", "4"
// and "2", which gives "x!42". The cast drops any fraction of x.
std::string describe(const std::string& s, bool flag, double x, const std::vector<std::string>& list) {
  return s + (flag ? "!" : "?") + std::to_string(static_cast<int>(x)) + std::to_string(list.size());
}
// Counts how often crash_with_songs was entered, which an answer alone cannot show. Nothing sets
// it back to zero, so another test using that function in the same process would change the number
// checked below.
int g_calls = 0;
// A std::logic_error stands for a crash here: it leaves the lock that was held poisoned. The SQL
// error and the core::CommandError thrown by the next two functions are ordinary failures and must
// not do that.
void crash_with_songs(sql::Db&) {
  ++g_calls;
  throw std::logic_error("index out of range");
}
void fail_sql(sql::Db& db) { db.exec("SELECT * FROM no_such_table"); }
void fail_validation(sql::Db&) { throw core::CommandError("Title is required"); }
std::int64_t count_songs(sql::Db& db) { return db.scalar_int("SELECT count(*) FROM songs"); }
void crash_plain() { throw std::logic_error("boom"); }
void crash_app(app::AppState&) { throw std::logic_error("boom"); }
void crash_db(sql::Db&) { throw std::logic_error("boom"); }
void crash_two(sql::Db&, sql::Db&) { throw std::logic_error("boom"); }
// Both connections really are the ones named: events first, then songs.
std::int64_t tables_of_both(sql::Db& events, sql::Db& songs) {
  // Each count is 0 or 1, because a schema holds a name once. The first is moved to the tens
  // place, so 11 means that both tables were found, while 10 or 1 would tell which connection was
  // the wrong one.
  return events.scalar_int("SELECT count(*) FROM sqlite_schema WHERE name = 'events'") * 10 +
         songs.scalar_int("SELECT count(*) FROM sqlite_schema WHERE name = 'songs'");
}
void use_shell(shell::Shell&) {}

// Gives each test an application of its own, with data and resource folders below a temporary
// directory, so songs, locks and log lines left by one test are not seen by the next.
struct RegistryTest : ::testing::Test {
  // Declared before state and therefore destroyed after it, so the folder object outlives the
  // application whose data lies inside it.
  TempDir tmp;
  std::unique_ptr<app::AppState> state;
  void SetUp() override {
    testing_support::make_resource_dir(tmp / "resource");
    app::Settings s;
    s.data_dir = tmp / "data";
    s.resource_dir = tmp / "resource";
    state = app::start_up(s);
    // Start-up brings the library's Latin search text up to date on a thread of its own;
    // these tests count log lines and poison the song lock, so they begin once it is done.
    state->song_search_refresh.join();
  }
  // GoogleTest runs this before the fixture's members are destroyed, so the log is reset while the
  // state and its folder still exist.
  void TearDown() override { applog::reset_for_tests(); }
  // Reads the file again on every call and returns a copy. A string taken earlier does not show
  // lines logged later, so a test must call this after the command it wants to examine.
  std::string log_text() { return read_file(tmp.path() / "data" / "logs" / "candlewick.log"); }

  // Hands the Command object straight to dispatch_command, with no look-up by name. That is what
  // lets the tests run commands that are not in the table; those that need the look-up use
  // app::dispatch instead.
  app::Answer call(const app::Command& cmd, const json& args) {
    app::Request r;
    r.args = args;
    return app::dispatch_command(*state, cmd, r);
  }
};

TEST_F(RegistryTest, ArgumentsAreDecodedByTypeAndName) {
  // The names are matched to the function's parameters by position: "a" feeds the first and "b"
  // the second. Only b is a std::optional, which is why leaving it out or sending null gives 2 + 0
  // = 2, while a missing a is refused.
  const app::Command add_cmd{"add", {"a", "b"}, app::plain(&add)};
  const app::Command describe_cmd{"describe", {"s", "flag", "x", "list"}, app::plain(&describe)};
  const struct {
    const char* name;
    // A reference, so the two commands above must stay alive as long as the table does.
    const app::Command& cmd;
    json args;
    bool ok;
    std::string answer;  // value dump or error text
  } cases[] = {
      {"all given", add_cmd, {{"a", 2}, {"b", 3}}, true, "5"},
      {"optional null", add_cmd, {{"a", 2}, {"b", nullptr}}, true, "2"},
      {"optional missing", add_cmd, {{"a", 2}}, true, "2"},
      {"unknown keys ignored", add_cmd, {{"a", 1}, {"zzz", true}}, true, "1"},
      {"required missing", add_cmd, json::object(),
       false, "invalid args `a` for command `add`: command add missing required key a"},
      {"wrong type", add_cmd, {{"a", "2"}}, false, "invalid args `a` for command `add`: expected an integer"},
      {"float for int", add_cmd, {{"a", 2.5}}, false, "invalid args `a` for command `add`: expected an integer"},
      {"too big for int64", add_cmd, {{"a", 18446744073709551615ull}}, false,
       "invalid args `a` for command `add`: expected a 64-bit integer"},
      {"not an object", add_cmd, json::array({1, 2}), false,
       "invalid args for command `add`: expected a JSON object"},
      {"mixed kinds", describe_cmd, {{"s", "x"}, {"flag", true}, {"x", 4}, {"list", {"a", "b"}}}, true, "\"x!42\""},
      {"bad list element", describe_cmd, {{"s", "x"}, {"flag", true}, {"x", 4}, {"list", {"a", 1}}}, false,
       "invalid args `list` for command `describe`: expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const app::Answer a = call(c.cmd, c.args);
    EXPECT_EQ(a.ok, c.ok);
    // A successful value is compared as JSON text, which is why a number appears as 5 but a string
    // carries its own quotes, as in "\"x!42\"". A failed answer is compared by its plain error
    // text.
    EXPECT_EQ(a.ok ? a.value.dump() : a.error, c.answer);
  }
}

// Arguments of the wrong shape that real commands once took anyway (reading a missing
// flag as false, a card that is no object as an empty card, 1.5 semitones as 1).
TEST_F(RegistryTest, RealCommandsRefuseArgumentsOfTheWrongShape) {
  const struct {
    const char* command;
    json args;
    // An empty text means that the command must succeed. It serves both checks in the loop: the
    // answer's ok flag has to equal want.empty(), and its error has to equal want itself.
    std::string want;  // the error text, or "" for an answer
  } cases[] = {
      {"list_events", json::object(),
       "invalid args `templates` for command `list_events`: command list_events missing required key templates"},
      {"list_events", {{"templates", 0}}, "invalid args `templates` for command `list_events`: expected a boolean"},
      {"list_events", {{"templates", false}}, ""},
      {"compose_body", {{"stanzas", {1}}}, "invalid args `stanzas` for command `compose_body`: expected an object"},
      {"compose_body", {{"stanzas", {"Verse"}}},
       "invalid args `stanzas` for command `compose_body`: expected an object"},
      {"compose_body", {{"stanzas", {nullptr}}},
       "invalid args `stanzas` for command `compose_body`: expected an object"},
      {"compose_body", {{"stanzas", {{{"lyrics", "A"}}}}}, ""},
      {"create_song", {{"song", {{"title", "T"}, {"lang", "en"}, {"stanzas", {7}}}}},
       "invalid args `song` for command `create_song`: expected a valid record ([json.exception.type_error.302] "
       "type must be object, but is number)"},
      {"export_run_sheet_text",
       {{"eventId", 1}, {"includeLyrics", true}, {"includeChords", false}, {"transposes", {{"1", 1.5}}}},
       "invalid args `transposes` for command `export_run_sheet_text`: expected an integer"},
      {"export_run_sheet_text",
       {{"eventId", 1}, {"includeLyrics", true}, {"includeChords", false}, {"transposes", {{"1", "2"}}}},
       "invalid args `transposes` for command `export_run_sheet_text`: expected an integer"},
      {"export_run_sheet_text",
       {{"eventId", 1}, {"includeLyrics", true}, {"includeChords", false}, {"transposes", json::array()}},
       "invalid args `transposes` for command `export_run_sheet_text`: expected an object"},
      // Whole numbers pass the bridge; the missing event is the command's own answer.
      {"export_run_sheet_text",
       {{"eventId", 1}, {"includeLyrics", true}, {"includeChords", false}, {"transposes", {{"1", -2}}}},
       "Query returned no rows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    app::Request r;
    r.args = c.args;
    const app::Answer a = app::dispatch(*state, c.command, r);
    EXPECT_EQ(a.ok, c.want.empty());
    EXPECT_EQ(a.error, c.want);
    // The decoder alone (what the fuzz target drives) refuses exactly what the bridge
    // refuses, with the same text, and takes the rest without running anything.
    const app::Command* cmd = app::find_command(c.command);
    // Stops the test here if the name is unknown, since the pointer is dereferenced just below.
    ASSERT_NE(cmd, nullptr);
    std::string decoded;
    try {
      // Decoding alone reports a refusal by throwing BridgeError, whereas dispatch turns it into
      // an answer. If nothing is thrown, decoded stays empty, and that counts as acceptance.
      cmd->decode(r);
    } catch (const app::BridgeError& e) {
      decoded = e.what();
    }
    // The rfind call with position 0 tests whether the text begins with "invalid args". Only those
    // rows must fail in the decoder. "Query returned no rows" comes from running the command, so
    // for that row the decoder has to stay silent and the expected text is empty.
    EXPECT_EQ(decoded, c.want.rfind("invalid args", 0) == 0 ? c.want : "");
  }
}

TEST_F(RegistryTest, UnknownCommandsAreRejectedByName) {
  // The request carries no arguments, yet the answer is about the name: the look-up fails before
  // there is a command to decode them for.
  const app::Answer a = app::dispatch(*state, "frobnicate", app::Request{});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "command frobnicate not found");
}

TEST_F(RegistryTest, ACrashPoisonsTheLockAndLaterCallersAreToldAndLogged) {
  const app::Command crash{"crash", {}, app::on_songs(&crash_with_songs)};
  const app::Command count{"count", {}, app::on_songs(&count_songs)};
  // Shows that the lock works before the crash, so the later refusals can only come from the
  // crash. Two is the number of songs a fresh start-up leaves in the library.
  EXPECT_EQ(call(count, json::object()).value, 2);
  const app::Answer first = call(crash, json::object());
  EXPECT_FALSE(first.ok);
  EXPECT_EQ(first.error, "index out of range");
  // The log line carries the command's name, so "crash" in this text is the name given to the
  // Command above and has to change with it.
  EXPECT_NE(log_text().find("PANIC panicked at crash:0:0:\nindex out of range"), std::string::npos);
  // Runs twice to show that reporting the poisoned lock does not clear it. The second caller gets
  // the same refusal as the first, and each adds its own line to the log.
  for (int i = 0; i < 2; ++i) {
    const app::Answer later = call(count, json::object());
    EXPECT_FALSE(later.ok);
    EXPECT_EQ(later.error, "poisoned lock: another task failed inside");
  }
  EXPECT_EQ(g_calls, 1);
  // Logged each time, and the other connections are unaffected.
  const std::string log = log_text();
  std::size_t n = 0;
  // Counts the matches by searching again from one character past the last one. Without the ++at
  // the search would find the same line for ever.
  for (std::size_t at = 0; (at = log.find("ERROR poisoned lock: another task failed inside", at)) != std::string::npos; ++at) ++n;
  EXPECT_EQ(n, 2u);
  EXPECT_FALSE(state->events.is_poisoned());
}

// Each adapter takes exactly its own locks: a crash poisons those and no others.
TEST_F(RegistryTest, EachAdapterHoldsExactlyItsLocks) {
  const struct {
    const char* name;
    // The functions in these rows all throw the same "boom", so the error text cannot tell the
    // adapters apart. The two flags carry the difference: on_events_songs must poison both locks,
    // while plain and on_app must poison neither.
    app::Command cmd;
    bool songs, events;
  } cases[] = {
      {"plain", {"c", {}, app::plain(&crash_plain)}, false, false},
      {"on_app", {"c", {}, app::on_app(&crash_app)}, false, false},
      {"on_songs", {"c", {}, app::on_songs(&crash_db)}, true, false},
      {"on_events", {"c", {}, app::on_events(&crash_db)}, false, true},
      {"on_events_songs", {"c", {}, app::on_events_songs(&crash_two)}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir fresh;  // every row starts with no lock poisoned
    testing_support::make_resource_dir(fresh / "resource");
    app::Settings settings;
    settings.data_dir = fresh / "data";
    settings.resource_dir = fresh / "resource";
    // Replaces the state made by SetUp. The call helper reads the member each time, so the next
    // line already runs against the new application.
    state = app::start_up(settings);
    EXPECT_EQ(call(c.cmd, json::object()).error, "boom");
    EXPECT_EQ(state->songs.is_poisoned(), c.songs);
    EXPECT_EQ(state->events.is_poisoned(), c.events);
    EXPECT_FALSE(state->crossrefs.is_poisoned());
  }
}

TEST_F(RegistryTest, AdaptersPassTheRightConnectionsAndCheckArgumentsFirst) {
  const app::Command both{"both", {}, app::on_events_songs(&tables_of_both)};
  EXPECT_EQ(call(both, json::object()).value, 11);
  // Bad arguments are the bridge's answer before any lock is taken or the shell looked for.
  const app::Command on_shell{"win", {"label"}, app::on_shell(+[](shell::Shell& s, std::string) { use_shell(s); })};
  // No window system runs in this test, so both calls would fail in any case. Getting the message
  // about the label first proves the order: arguments are decoded before the shell is looked for.
  // With a label given, the next call reaches the shell and fails there.
  EXPECT_EQ(call(on_shell, json::object()).error,
            "invalid args `label` for command `win`: command win missing required key label");
  EXPECT_EQ(call(on_shell, {{"label", "x"}}).error, "No window system is running.");
  // The command was built without kLogSqlite and the failure is still logged, so that flag does
  // not govern this kind of error.
  EXPECT_NE(log_text().find("ERROR No window system is running."), std::string::npos);
}

TEST_F(RegistryTest, OrdinaryFailuresDoNotPoisonAndAreLoggedByKind) {
  // Differs from the next command only in kLogSqlite; both run the same failing statement.
  const app::Command logged{"logged", {}, app::on_songs(&fail_sql), app::kLogSqlite};
  const app::Command quiet{"quiet", {}, app::on_songs(&fail_sql)};
  const app::Command invalid{"invalid", {}, app::on_songs(&fail_validation)};
  // The quiet command has to run before the logged one. Both produce the same text, so once the
  // logged one has written its line, the check that the log does not contain it could no longer
  // pass.
  EXPECT_EQ(call(quiet, json::object()).error, "no such table: no_such_table");
  EXPECT_EQ(log_text().find("ERROR no such table"), std::string::npos);
  EXPECT_EQ(call(logged, json::object()).error, "no such table: no_such_table");
  EXPECT_NE(log_text().find("ERROR no such table: no_such_table"), std::string::npos);
  EXPECT_EQ(call(invalid, json::object()).error, "Title is required");
  EXPECT_EQ(log_text().find("Title is required"), std::string::npos);
  EXPECT_FALSE(state->songs.is_poisoned());
}

TEST_F(RegistryTest, TheTableListsEveryCommandOnceWithCamelCaseArguments) {
  for (const auto& c : app::command_table()) {
    SCOPED_TRACE(c.name);
    // Compares addresses, not names. If two entries shared a name, the look-up could return only
    // one of them and the comparison would fail for the other, which is how duplicates are caught.
    EXPECT_EQ(app::find_command(c.name), &c);
    for (const auto& arg : c.arg_names) {
      EXPECT_EQ(arg.find('_'), std::string::npos) << arg;
      // The cast is needed because std::islower is undefined for negative char values. An empty
      // name fails too, since its arg[0] is the terminating zero.
      EXPECT_TRUE(std::islower(static_cast<unsigned char>(arg[0]))) << arg;
    }
  }
}

TEST_F(RegistryTest, ImportSongsAnswersImportedDuplicatesAndFailuresAndRunsOffThePagesThread) {
  const app::Command* cmd = app::find_command("import_songs");
  ASSERT_NE(cmd, nullptr);
  EXPECT_TRUE(cmd->is_blocking());
  const std::string good = (tmp / "good.txt").string();
  std::ofstream(good) << "Imported Hymn\nEvery word\n";
  const std::string missing = (tmp / "missing.cho").string();

  // One readable and one missing path go in together, to show that a failure is listed beside the
  // successes: the answer as a whole is ok, with one id under "imported" and one entry under
  // "failed".
  const app::Answer first = call(*cmd, {{"paths", {good, missing}}});  // no language: the file shows it
  ASSERT_TRUE(first.ok) << first.error;
  ASSERT_EQ(first.value["imported"].size(), 1u);
  EXPECT_EQ(first.value["duplicates"], ordered_json::array());
  EXPECT_EQ(first.value["failed"], (ordered_json::array({{{"path", missing}, {"error", "The file was not found."}}})));
  const std::int64_t id = first.value["imported"][0].get<std::int64_t>();
  EXPECT_EQ(state->songs.with([&](sql::Db& db) { return lyrics::get_song(db, id, std::nullopt, std::nullopt).title; }),
            "Imported Hymn");

  // The same file again is no error. It is reported by its path under "duplicates", whereas a new
  // song is reported by its id.
  const app::Answer again = call(*cmd, {{"paths", {good}}, {"lang", "en"}});
  ASSERT_TRUE(again.ok) << again.error;
  // The outer parentheses keep the preprocessor from splitting the braced list at its commas.
  // Comparing the whole object also fixes the set of keys, so a field added to this answer has to
  // be added here.
  EXPECT_EQ(again.value, (ordered_json{{"imported", ordered_json::array()},
                                       {"duplicates", {good}},
                                       {"failed", ordered_json::array()},
                                       {"warnings", ordered_json::array()}}));
  EXPECT_FALSE(call(*cmd, {{"paths", good}}).ok);  // one path, not a list
}

TEST_F(RegistryTest, ImportBibleInstallsAVersionTheListShowsAndRunsOffThePagesThread) {
  const app::Command* inspect = app::find_command("inspect_bible_file");
  const app::Command* import = app::find_command("import_bible");
  ASSERT_NE(inspect, nullptr);
  ASSERT_NE(import, nullptr);
  EXPECT_TRUE(inspect->is_blocking());
  EXPECT_TRUE(import->is_blocking());
  // The macro must expand to a string literal, because it is joined to the path by placing the two
  // literals side by side.
  const std::string osis = CANDLEWICK_SOURCE_DIR "/tests/fixtures/bible_import/osis-milestones.xml";

  const app::Answer about = call(*inspect, {{"path", osis}});
  ASSERT_TRUE(about.ok) << about.error;
  EXPECT_EQ(about.value, (ordered_json{{"name", "Test Bible, Milestones"}, {"abbr", "TBM"}, {"lang", "en"}}));

  // The id in the answer is the abbreviation in lower case: "TBM" becomes "tbm". The import with
  // "tbm" further down therefore clashes with this one although the spelling differs.
  const app::Answer id = call(*import, {{"path", osis}, {"name", "Test Bible"}, {"abbr", "TBM"}, {"lang", "en"}});
  ASSERT_TRUE(id.ok) << id.error;
  EXPECT_EQ(id.value, "tbm");
  const app::Answer list = call(*app::find_command("bible_versions"), json::object());
  ASSERT_TRUE(list.ok) << list.error;
  // Searches the list instead of comparing it whole, so other installed Bibles do not matter, but
  // the matching entry must agree in every field.
  EXPECT_TRUE(std::any_of(list.value.begin(), list.value.end(), [](const ordered_json& v) {
    return v == ordered_json{{"id", "tbm"}, {"name", "Test Bible"}, {"abbr", "TBM"}, {"lang", "en"}, {"removable", true}, {"revision", 1}};
  })) << list.value.dump();

  const app::Answer clash = call(*import, {{"path", osis}, {"name", "Again"}, {"abbr", "tbm"}, {"lang", "en"}});
  EXPECT_EQ(clash.error, "The abbreviation tbm is already used by an installed Bible; choose another one.");
  EXPECT_FALSE(call(*import, {{"path", osis}, {"name", "No abbreviation"}, {"lang", "en"}}).ok);
}

TEST(CommandTable, IsTheWholeSurfaceWithItsArgumentNames) {
  // The pages call these names; a renamed argument would fail only at run time.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"search_songs", {"query", "lang"}},
      {"song_languages", {}},
      {"create_song", {"song"}},
      {"update_song", {"id", "song"}},
      {"delete_song", {"id"}},
      {"import_songs", {"paths", "lang"}},
      {"get_song", {"id", "maxLines", "transpose"}},
      {"compose_body", {"stanzas"}},
      {"preview_slides", {"body"}},
      {"export_songs", {"ids", "path"}},
      {"record_song_use", {"songId", "eventId"}},
      {"song_usage", {"from", "to"}},
      {"export_song_usage", {"from", "to", "path"}},
      {"delete_song_usage", {"before"}},
      {"bible_versions", {}},
      {"remote_bibles", {}},
      {"download_bible", {"id"}},
      {"remove_bible", {"id"}},
      {"inspect_bible_file", {"path"}},
      {"import_bible", {"path", "name", "abbr", "lang"}},
      {"bible_books", {"translation"}},
      {"parse_reference", {"translation", "input"}},
      {"bible_chapter", {"translations", "book", "chapter"}},
      {"bible_passage", {"translations", "book", "chapter", "verseStart", "verseEnd"}},
      {"search_bible", {"translation", "query"}},
      {"cross_refs", {"translation", "reference"}},
      {"list_events", {"templates"}},
      {"create_event", {"event"}},
      {"update_event", {"id", "event"}},
      {"copy_event", {"id", "name", "asTemplate"}},
      {"delete_event", {"id"}},
      {"list_event_items", {"eventId"}},
      {"add_event_item", {"eventId", "item"}},
      {"update_event_item", {"id", "item"}},
      {"remove_event_item", {"id"}},
      {"move_event_item", {"id", "delta"}},
      {"set_event_background", {"id", "background"}},
      {"set_item_background", {"id", "background"}},
      {"set_event_theme", {"id", "themeId"}},
      {"set_item_theme", {"id", "themeId"}},
      {"set_item_transition", {"id", "transition"}},
      {"export_run_sheet_text", {"eventId", "includeLyrics", "includeChords", "transposes"}},
      {"save_text_file", {"path", "content"}},
      {"list_media", {}},
      {"import_media_paths", {"paths"}},
      {"save_media_thumb", {}},  // raw body and an x-id header instead of JSON arguments
      {"rename_media", {"id", "name"}},
      {"media_usage", {"id"}},
      {"delete_media", {"id"}},
      {"touch_media", {"id"}},
      {"list_themes", {}},
      {"create_theme", {"name", "theme"}},
      {"update_theme", {"id", "name", "theme"}},
      {"delete_theme", {"id"}},
      {"reset_themes", {}},
      {"export_theme", {"id", "path"}},
      {"import_theme", {"path"}},
      {"list_system_fonts", {}},
      {"list_monitors", {}},
      {"open_screen", {"label", "x", "y"}},
      {"close_screen", {"label"}},
      {"close_all_screens", {}},
      {"identify_screens", {}},
      {"open_stream_window", {}},
      {"set_appearance", {"appearance"}},
      {"browser_source_url", {"label"}},
      {"new_browser_source_key", {"label"}},
      {"browser_sources", {}},
      {"add_browser_source", {"width", "height"}},
      {"remove_browser_source", {"label"}},
      {"set_browser_source_port", {"port"}},
      {"log_frontend_error", {"message", "source"}},
      {"read_log", {}},
      {"open_log_folder", {}},
      {"get_app_version", {}},
      {"check_for_updates", {}},
      {"open_download", {"url"}},
      {"get_update_host", {}},
      {"get_backup_settings", {}},
      {"set_backup_folder", {"folder"}},
      {"list_backups", {}},
      {"create_backup", {"reason"}},
      {"delete_backup", {"id"}},
      {"restore_backup", {"id"}},
      {"cancel_restore", {}},
      {"export_library", {"path", "pageSettings"}},
      {"inspect_library", {"path"}},
      {"import_library", {"path"}},
      {"team_sharing", {}},
      {"set_team_sharing", {"enabled"}},
      {"remove_team_device", {"id"}},
      {"set_remote_pin", {"pin"}},
      {"publish_team_state", {"state"}},
  };
  std::map<std::string, std::vector<std::string>> actual;
  // Assigning by name makes the comparison independent of the table's order, though the order of
  // the arguments still counts. A repeated name would overwrite the earlier entry unnoticed here;
  // the look-up test above covers that case.
  for (const auto& c : app::command_table()) actual[c.name] = c.arg_names;
  EXPECT_EQ(actual, expected);
}

TEST(CommandTable, ExactlyTheReadingCommandsLogTheirDatabaseErrors) {
  // Reads an operator retries on the spot are logged so the log tells what went wrong;
  // saves answer their error to the form that made them.
  const std::set<std::string> expected = {
      "search_songs", "song_languages", "get_song", "delete_song", "list_events", "delete_event",
      "list_event_items", "remove_event_item", "move_event_item", "list_media", "media_usage", "delete_media",
      "touch_media", "list_themes", "bible_books", "bible_chapter", "bible_passage", "parse_reference", "cross_refs",
      "song_usage", "delete_song_usage"};
  std::set<std::string> logging;
  for (const auto& c : app::command_table())
    if (c.logs_sqlite()) logging.insert(c.name);
  // Equality of the sets works both ways: a command that gains the flag fails this as surely as
  // one that loses it, so the list above must change together with the table.
  EXPECT_EQ(logging, expected);
}

TEST_F(RegistryTest, LogCommandsThroughTheBridge) {
  app::Request r;
  r.args = {{"message", "boom"}, {"source", "main.js:3"}};
  EXPECT_TRUE(app::dispatch(*state, "log_frontend_error", r).ok);
  const app::Answer log = app::dispatch(*state, "read_log", app::Request{});
  ASSERT_TRUE(log.ok);
  // The line puts the source first and the message in brackets after it, the reverse of the order
  // in which the arguments are given.
  EXPECT_NE(log.value.get<std::string>().find("UI-ERROR main.js:3 (boom)"), std::string::npos);
  EXPECT_EQ(app::dispatch(*state, "get_app_version", app::Request{}).value, "0.1.0");
}

TEST(HeadlessRunner, PrintsTheResultOrTheError) {
  TempDir tmp;
  testing_support::make_resource_dir(tmp / "resource");
  // Ends in "call " so that each run only appends a command name and, if it has any, its JSON
  // arguments. All runs share one data folder.
  const std::string base = std::string(CANDLEWICK_EXE) + " --data-dir " + (tmp / "data").string() +
                           " --resource-dir " + (tmp / "resource").string() + " call ";
  auto run = [](const std::string& cmd, std::string& out) {
    // popen runs the line through a shell, hence the single quotes around the JSON in the calls
    // below. Standard error is merged into the output because the exact comparisons have to cover
    // both streams.
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    char buf[4096];
    out.clear();
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // pclose returns a wait status, not the exit code itself, so the code has to be extracted
    // before it is compared with 0 or 1.
    return WEXITSTATUS(::pclose(p));
  };
  std::string out;
  EXPECT_EQ(run(base + "read_log '{}'", out), 0);
  EXPECT_NE(out.find("Candlewick 0.1.0 started on linux x86_64"), std::string::npos) << out;
  EXPECT_EQ(run(base + "get_app_version", out), 0);
  // The result is printed as JSON, so the string keeps its quotes, followed by one newline. An
  // error, as in the last check, is printed as plain text. The version also appears in the
  // start-up line above and in the log test, and these have to change together.
  EXPECT_EQ(out, "\"0.1.0\"\n");
  EXPECT_EQ(run(base + "no_such_command '{}'", out), 1);
  EXPECT_EQ(out, "command no_such_command not found\n");
}

}  // namespace
