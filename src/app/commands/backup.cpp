#include "app/commands/tables.h"
#include "backup/backup.h"
#include "core/log.h"
#include "shell/shell.h"

namespace app {
namespace {

namespace fs = std::filesystem;

backup::Library library(const AppState& app) { return {app.paths.data, app.paths.media, app.paths.bibles}; }

backup::Progress progress_of(AppState& app, const std::string& work) {
  return [&app, work](std::string_view stage, std::int64_t done, std::int64_t total) {
    if (!app.shell) return;
    try {
      app.shell->emit("backup:progress",
                      ordered_json{{"work", work}, {"stage", std::string(stage)}, {"done", done}, {"total", total}});
    } catch (...) {
      // A lost progress event must not stop the work.
    }
  };
}

// Both connections for the whole copy, in the one order (events before songs), so the two
// databases in a backup are of the same instant. The connections' locks are always taken
// before the backup folder's own.
backup::BackupInfo take(AppState& app, const std::string& reason) {
  const fs::path folder = backup::usable_folder(app.paths.data);
  auto ge = app.events.lock();
  auto gs = app.songs.lock();
  return backup::create_backup(library(app), folder, {&*gs, &*ge}, reason, progress_of(app, "backup"));
}

// A restore or an import: checked and staged with both connections held (the library
// cannot change between "Before restore" and the commit), the backup taken just before it.
template <class Stage>
auto with_backup_before(AppState& app, const char* reason, Stage stage) {
  const fs::path folder = backup::usable_folder(app.paths.data);
  auto ge = app.events.lock();
  auto gs = app.songs.lock();
  return stage(folder, [&, reason] { backup::create_backup(library(app), folder, {&*gs, &*ge}, reason, progress_of(app, "backup")); });
}

ordered_json backup_settings(AppState& app) {
  const auto chosen = backup::chosen_folder(app.paths.data);
  const fs::path folder = backup::backup_folder(app.paths.data);
  std::error_code ec;
  return ordered_json{{"folder", folder.string()},
                      {"chosen", chosen.has_value()},
                      {"present", fs::is_directory(folder, ec) || !chosen},
                      {"pendingRestore", backup::pending_restore(library(app)).value_or(nullptr)}};
}

void set_backup_folder(AppState& app, const std::optional<std::string>& folder) { backup::choose_folder(app.paths.data, folder); }

std::vector<backup::BackupInfo> list_backups(AppState& app) {
  return backup::list_backups(backup::usable_folder(app.paths.data));
}

backup::BackupInfo create_backup(AppState& app, const std::string& reason) { return take(app, reason); }

void delete_backup(AppState& app, const std::string& id) { backup::delete_backup(backup::usable_folder(app.paths.data), id); }

// The restore is put in place at the next start (before anything is opened); until then the
// library goes on as it is.
ordered_json restore_backup(AppState& app, const std::string& id) {
  with_backup_before(app, "before-restore", [&](const fs::path& folder, const backup::BeforeCommit& before) {
    backup::stage_restore(library(app), folder, id, before, progress_of(app, "restore"));
    return 0;
  });
  return ordered_json{{"restartNeeded", true}};
}

void cancel_restore(AppState& app) { backup::cancel_restore(library(app)); }

ordered_json export_library(AppState& app, const std::string& path, const json& page_settings) {
  const auto snapshot = [&app](const fs::path& songs_to, const fs::path& events_to) {
    auto ge = app.events.lock();
    auto gs = app.songs.lock();
    backup::copy_database(*gs, songs_to);
    backup::copy_database(*ge, events_to);
  };
  return backup::export_library(library(app), snapshot, path, page_settings, progress_of(app, "export"));
}

ordered_json inspect_library(AppState& app, const std::string& path) {
  ordered_json out = backup::inspect_library(path, progress_of(app, "check"));
  auto ge = app.events.lock();
  auto gs = app.songs.lock();
  const backup::Counts now = backup::count_library(*gs, *ge, app.paths.bibles);
  out["current"] = {{"songs", now.songs}, {"events", now.events}, {"media", now.media}, {"bibles", now.bibles}};
  return out;
}

ordered_json import_library(AppState& app, const std::string& path) {
  ordered_json out = with_backup_before(app, "before-import", [&](const fs::path&, const backup::BeforeCommit& before) {
    return backup::stage_import(library(app), path, before, progress_of(app, "import"));
  });
  out["restartNeeded"] = true;
  return out;
}

}  // namespace

void back_up_before(AppState& app, const std::string& reason) {
  try {
    take(app, reason);
  } catch (const std::exception& e) {
    throw core::CommandError(std::string("Nothing was changed, because a backup could not be made first: ") + e.what());
  }
}

CommandTable backup_commands() {
  return {
      {"get_backup_settings", {}, on_app(&backup_settings)},
      {"set_backup_folder", {"folder"}, on_app(&set_backup_folder)},
      {"list_backups", {}, on_app(&list_backups)},
      {"create_backup", {"reason"}, on_app(&create_backup), kBlocking},
      {"delete_backup", {"id"}, on_app(&delete_backup), kBlocking},
      {"restore_backup", {"id"}, on_app(&restore_backup), kBlocking},
      {"cancel_restore", {}, on_app(&cancel_restore)},
      {"export_library", {"path", "pageSettings"}, on_app(&export_library), kBlocking},
      {"inspect_library", {"path"}, on_app(&inspect_library), kBlocking},
      {"import_library", {"path"}, on_app(&import_library), kBlocking},
  };
}

}  // namespace app
