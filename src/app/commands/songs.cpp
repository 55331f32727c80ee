#include "app/commands/tables.h"
#include "lyrics/body.h"
#include "lyrics/songs.h"
#include "lyrics/usage.h"
#include "shell/shell.h"
#include "song_import/export.h"
#include "song_import/import.h"

#include <filesystem>

namespace app {
namespace {

// Runs on the blocking pool and takes the song library's lock only per file, so the
// console and other commands go on while a large collection comes in.
song_import::ImportSummary import_songs(AppState& app, std::vector<std::string> paths, std::optional<std::string> lang) {
  const auto progress = [&app](std::size_t index, std::size_t total, const std::string& path) {
    if (!app.shell) return;
    try {
      app.shell->emit("songs:import-progress",
                      ordered_json{{"index", index}, {"total", total},
                                   {"name", std::filesystem::path(path).filename().string()}});
    } catch (...) {
      // A lost progress event must not stop the import.
    }
  };
  return song_import::import_songs(app.songs, paths, lang, progress);
}

// Runs on the blocking pool: the songs are read under the library's lock, the files
// written without it.
std::int64_t export_songs(AppState& app, std::optional<std::vector<std::int64_t>> ids, std::string path) {
  return song_import::export_songs(app.songs, ids, path);
}

}  // namespace

CommandTable songs_commands() {
  return {
      {"song_languages", {}, on_songs(&lyrics::song_languages), kLogSqlite},
      {"search_songs", {"query", "lang"}, on_songs(&lyrics::search_songs), kLogSqlite},
      {"get_song", {"id", "maxLines", "transpose"}, on_songs(&lyrics::get_song), kLogSqlite},
      {"create_song", {"song"}, on_songs(&lyrics::create_song)},
      {"update_song", {"id", "song"}, on_songs(&lyrics::update_song)},
      {"delete_song", {"id"}, on_songs(&lyrics::delete_song), kLogSqlite},
      {"import_songs", {"paths", "lang"}, on_app(&import_songs), kBlocking},
      {"preview_slides", {"body"}, plain(&lyrics::preview_slides)},
      {"compose_body", {"stanzas"}, plain(&lyrics::compose_body)},
      {"export_songs", {"ids", "path"}, on_app(&export_songs), kBlocking},
      {"record_song_use", {"songId", "eventId"}, on_songs(&lyrics::record_song_use)},
      {"song_usage", {"from", "to"}, on_songs(&lyrics::song_usage), kLogSqlite},
      {"export_song_usage", {"from", "to", "path"}, on_songs(&lyrics::export_song_usage)},
      {"delete_song_usage", {"before"}, on_songs(&lyrics::delete_song_usage), kLogSqlite},
  };
}

}  // namespace app
