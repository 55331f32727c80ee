#include "app/commands/tables.h"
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

}  // namespace

CommandTable bible_store_commands() {
  return {
      {"bible_versions", {}, on_app(&bible_versions)},
      {"remote_bibles", {}, on_app(&remote_bibles), kBlocking},
      {"download_bible", {"id"}, on_app(&download_bible), kBlocking},
      {"remove_bible", {"id"}, on_app(&remove_bible)},
  };
}

}  // namespace app
