#include "app/startup.h"

#include <sys/utsname.h>

#include <algorithm>
#include <chrono>
#include <stop_token>
#include <thread>

#include "backup/backup.h"
#include "core/log.h"
#include "core/version.h"
#include "lyrics/migrate.h"
#include "lyrics/songs.h"
#include "media/media.h"
#include "bible_store/store.h"
#include "events/migrate.h"
#include "themes/store.h"
#include "util/files.h"
#include "util/row_ids.h"

namespace app {
namespace fs = std::filesystem;
namespace {

std::string message_of(const std::error_code& ec) { return files::os_message(ec); }

// Copies a file or a folder (recursively). Throws filesystem_error.
void copy_entry(const fs::path& from, const fs::path& to) {
  if (fs::is_directory(from)) {
    fs::copy(from, to, fs::copy_options::recursive);
  } else {
    fs::copy_file(from, to);
  }
}

std::string machine_name() {
  struct utsname u{};
  if (::uname(&u) == 0) return u.machine;
  return "unknown";
}

// A file written before ids were recorded may have run-sheet items (or themes) that still
// name the newest song, picture or theme after it was deleted; those ids must not come back.
// Files of a newer program are its own business: their columns may differ.
void reserve_referenced_ids(sql::Db& songs, sql::Db& events) {
  if (songs.user_version() != lyrics::kSongsVersion || events.user_version() != events::kEventsVersion) return;
  sql::reserve_ids(songs, "songs", events.scalar_int("SELECT coalesce(max(song_id), 0) FROM event_items"));
  std::int64_t media = events.scalar_int("SELECT max(coalesce((SELECT max(media_id) FROM event_items), 0), "
                                         "coalesce((SELECT max(bg_media) FROM event_items), 0), "
                                         "coalesce((SELECT max(bg_media) FROM events), 0))");
  for (auto& row : themes::read_themes(events)) {
    const auto note = [&](const std::optional<std::int64_t>& id) { media = std::max(media, id.value_or(0)); };
    note(row.theme.background.media_id);
    themes::for_each_image_ref(row.theme, note);
  }
  sql::reserve_ids(events, "media", media);
  sql::reserve_ids(events, "themes",
                   events.scalar_int("SELECT max(coalesce((SELECT max(theme_id) FROM event_items), 0), "
                                     "coalesce((SELECT max(theme_id) FROM events), 0))"));
}

// Derives the songs' keyed Latin search text again where it is out of date, one short
// locked batch at a time so song commands get the library between batches. Meanwhile a
// Latin query finds the songs already done (and every song by its words as written).
void refresh_song_search(core::Locked<sql::Db>& songs, const std::stop_token& stop) noexcept {
  try {
    const auto start = std::chrono::steady_clock::now();
    std::int64_t batches = 0;
    while (!stop.stop_requested()) {
      std::optional<lyrics::SearchLatinBatch> batch;
      {
        auto g = songs.lock();
        if (g->user_version() != lyrics::kSongsVersion) return;  // a newer program's file: its own business
        batch = lyrics::read_search_latin_batch(*g, lyrics::kSearchRefreshBatch);
      }
      if (!batch) break;
      lyrics::derive_search_latin(*batch);
      {
        auto g = songs.lock();
        lyrics::store_search_latin(*g, *batch);
      }
      ++batches;
      if (batch->last) break;
    }
    if (batches == 0) return;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    applog::write(applog::kInfo, "Latin search text of the song library derived again (" + std::to_string(batches) +
                                     " batches, " + std::to_string(ms) + " ms)");
  } catch (const std::exception& e) {
    applog::write(applog::kError, std::string("Could not update the songs' Latin search text: ") + e.what());
  }
}

// A backup start-up takes by itself (before an upgrade, the daily one). A chosen backup folder
// that is not there is written in the log and the backup goes to the data folder's own, so
// an upgrade is never made without one; a backup that cannot be made at all is logged and
// start-up goes on (each ladder step is a transaction of its own).
fs::path startup_backup_folder(const fs::path& data) {
  try {
    return backup::usable_folder(data);
  } catch (const std::exception& e) {
    applog::write(applog::kError, e.what());
    std::error_code ec;
    fs::create_directories(data / "backups", ec);
    return data / "backups";
  }
}

void take_startup_backup(const backup::Library& library, const backup::Sources& from, const std::string& reason) {
  const fs::path folder = startup_backup_folder(library.data);
  try {
    const auto made = backup::create_backup(library, folder, from, reason);
    applog::write(applog::kInfo, "Backup " + made.id + " (" + reason + ") made in " + folder.string());
  } catch (const std::exception& e) {
    applog::write(applog::kError, e.what());
  }
}

}  // namespace

void move_former_data(const fs::path& former, const fs::path& data) noexcept {
  std::error_code ec;
  if (!fs::exists(former / "events.db", ec) || fs::exists(data / "events.db", ec)) return;
  fs::create_directories(data, ec);
  if (ec) return;
  for (const char* name : {"events.db", "media"}) {
    const fs::path from = former / name, to = data / name;
    if (!fs::exists(from, ec) || fs::exists(to, ec)) continue;
    fs::rename(from, to, ec);
    if (!ec) continue;
    // Different file systems: copy, and delete the source only once the copy is whole.
    try {
      copy_entry(from, to);
      fs::remove_all(from, ec);
    } catch (...) {
    }
  }
}

void seed_song_library(const fs::path& resource, const fs::path& data) {
  const fs::path target = data / "songs.db";
  std::error_code ec;
  if (fs::exists(target, ec)) return;
  const fs::path part = data / "songs.db.part";
  try {
    fs::create_directories(data);
    // A leftover part from an interrupted start is simply overwritten.
    fs::copy_file(resource / "songs.db", part, fs::copy_options::overwrite_existing);
    fs::rename(part, target);
  } catch (const fs::filesystem_error& e) {
    fs::remove(part, ec);
    throw StartupError("Could not create your song library: " + message_of(e.code()));
  }
}

void clean_unfinished_imports(const fs::path& media) noexcept { media::remove_unfinished_writes(media); }

void reconcile_media_folder(sql::Db& events, const fs::path& media) {
  // A newer program's table is its own business, as in reserve_referenced_ids.
  if (events.user_version() != events::kEventsVersion) return;
  try {
    media::reconcile_media(events, media);
  } catch (const std::exception& e) {
    // The library still opens: the same check runs again at the next start.
    applog::write(applog::kError, std::string("Could not tidy the media folder: ") + e.what());
  }
}

void clean_unfinished_downloads(const fs::path& bibles) { bible_store::clean_unfinished_installs(bibles); }

fs::path data_folder(const Settings& settings) {
  if (settings.data_dir) return *settings.data_dir;
  if (auto d = default_data_dir()) return *d;
  throw StartupError("Could not find the data folder: HOME is not set");
}

std::unique_ptr<AppState> start_up(const Settings& settings) {
  // Step 2: folders.
  Paths paths;
  paths.data = data_folder(settings);
  paths.resource = settings.resource_dir ? *settings.resource_dir : default_resource_dir();
  paths.logs = paths.data / "logs";
  paths.media = paths.data / "media";
  paths.bibles = paths.data / "bibles";
  paths.search = paths.data / "search";

  // Step 3: the log and the crash hook.
  std::error_code ec;
  fs::create_directories(paths.logs, ec);
  applog::set_folder(paths.logs);
  applog::install_crash_hook();
  applog::write(applog::kInfo, std::string(core::kAppName) + " " + core::kVersion + " started on linux " + machine_name());

  auto fatal = [](const std::string& text) -> StartupError {
    applog::write(applog::kError, text);
    return StartupError(text);
  };

  try {
    // Step 4: data from the former data folder, once.
    if (auto former = former_data_dir(paths.data)) move_former_data(*former, paths.data);

    // Step 4b: a restore chosen before this start goes in place before anything is opened;
    // backups a kill left unfinished go.
    fs::create_directories(paths.data);
    const backup::Library library = backup::library_in(paths.data);
    backup::finish_pending_restore(library);
    backup::clean_unfinished(backup::backup_folder(paths.data));
    // The first start has nothing of the church's yet: no backup of the seed library.
    const bool had_library = fs::exists(paths.data / "songs.db", ec) || fs::exists(paths.data / "events.db", ec);

    // Step 5: the song library. Before either ladder changes an existing file, one backup
    // of both as they are.
    seed_song_library(paths.resource, paths.data);
    sql::Db songs((paths.data / "songs.db").string(), {.read_only = false, .create = false});
    sql::Db* events_open = nullptr;
    bool backed_up = false;
    const auto before_upgrade = [&] {
      if (backed_up || !had_library) return;
      backed_up = true;
      take_startup_backup(library, {&songs, events_open}, "before-upgrade");
    };
    lyrics::migrate_songs(songs, before_upgrade);
    lyrics::size_cache_to_library(songs);

    // Step 6: events, media records and themes.
    sql::Db events((paths.data / "events.db").string());
    events_open = &events;
    events::migrate_events(events, before_upgrade);
    reserve_referenced_ids(songs, events);

    // Step 7: unfinished imports, and files and rows a crash left out of step.
    clean_unfinished_imports(paths.media);
    reconcile_media_folder(events, paths.media);

    // Step 7b: the daily backup, when the newest is older than a day.
    if (had_library && !backed_up && backup::daily_due(startup_backup_folder(paths.data), backup::unix_now()))
      take_startup_backup(library, {&songs, &events}, "daily");

    // Step 8: Bibles.
    fs::create_directories(paths.bibles);
    clean_unfinished_downloads(paths.bibles);
    auto bibles = bible_store::BibleStore::open(paths.resource, paths.bibles, paths.search);

    // Step 9: cross references, read only.
    sql::Db crossrefs((paths.resource / "crossrefs.sqlite").string(),
                      {.read_only = true, .create = false, .untrusted = true});

    // Step 10.
    auto state = std::make_unique<AppState>(settings, paths, std::move(songs), std::move(events),
                                            std::move(crossrefs), std::move(bibles));
    // Off the start-up path: the console opens at once, and a song library whose keyed
    // Latin text was made by an older derivation is brought up to date behind it.
    state->song_search_refresh =
        std::jthread([songs = &state->songs](std::stop_token stop) { refresh_song_search(*songs, stop); });
    return state;
  } catch (const StartupError& e) {
    throw fatal(e.what());
  } catch (const fs::filesystem_error& e) {
    throw fatal(message_of(e.code()));
  } catch (const std::exception& e) {
    throw fatal(e.what());
  }
}

AppState::AppState(Settings s, Paths p, sql::Db songs_db, sql::Db events_db, sql::Db crossrefs_db,
                   std::unique_ptr<bible_store::BibleStore> bible_store)
    : settings(std::move(s)),
      paths(std::move(p)),
      songs(std::move(songs_db)),
      events(std::move(events_db)),
      crossrefs(std::move(crossrefs_db)),
      bibles(std::move(bible_store)) {}

AppState::~AppState() = default;

}  // namespace app
