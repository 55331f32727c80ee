#include "app/commands/tables.h"
#include "bible_import/import.h"
#include "core/log.h"
#include "bible_store/remote.h"
#include "bible_store/store.h"
#include "shell/shell.h"

namespace app {
namespace {

bible_store::Endpoints endpoints(const AppState& app) {
  return bible_store::make_endpoints(app.settings.bible_catalog_url, app.settings.bible_files_url,
                                     app.settings.ca_file);
}

std::vector<bible_store::BibleVersion> bible_versions(AppState& app) { return app.bibles->versions(); }

std::vector<bible_store::RemoteBible> remote_bibles(AppState& app) { return bible_store::remote_bibles(endpoints(app)); }

void download_bible(AppState& app, const std::string& id) {
  const auto progress = [&app, &id](std::int64_t done, std::int64_t total) {
    if (!app.shell) return;
    try {
      app.shell->emit("bible:progress", ordered_json{{"id", id}, {"done", done}, {"total", total}});
    } catch (...) {
      // A lost progress event must not stop the download.
    }
  };
  try {
    bible_store::download_bible(*app.bibles, endpoints(app), id, progress);
  } catch (const core::CommandError& e) {
    applog::write(applog::kError, e.what());  // file-system errors are logged by dispatch
    throw;
  }
}

void remove_bible(AppState& app, const std::string& id) { bible_store::remove_bible(*app.bibles, id); }

// Runs on the blocking pool: reading a whole Bible takes a moment, and the console goes on
// meanwhile, showing which file is being read.
std::string import_bible(AppState& app, const std::string& path, const std::string& name, const std::string& abbr,
                         const std::string& lang) {
  const auto progress = [&app](std::size_t index, std::size_t total, const std::string& file) {
    if (!app.shell) return;
    try {
      app.shell->emit("bible:import-progress", ordered_json{{"index", index}, {"total", total}, {"name", file}});
    } catch (...) {
      // A lost progress event must not stop the import.
    }
  };
  return bible_import::import_bible(*app.bibles, path, name, abbr, lang, progress);
}

bible_import::AboutFile inspect_bible_file(const std::string& path) { return bible_import::inspect_bible_file(path); }

}  // namespace

CommandTable bible_store_commands() {
  return {
      {"bible_versions", {}, on_app(&bible_versions)},
      {"remote_bibles", {}, on_app(&remote_bibles), kBlocking},
      {"download_bible", {"id"}, on_app(&download_bible), kBlocking},
      {"remove_bible", {"id"}, on_app(&remove_bible)},
      {"inspect_bible_file", {"path"}, plain(&inspect_bible_file), kBlocking},
      {"import_bible", {"path", "name", "abbr", "lang"}, on_app(&import_bible), kBlocking},
  };
}

}  // namespace app
