#include "app/commands/tables.h"
#include "media/media.h"

namespace app {
namespace {

// The media commands that need the media folder. Each takes the events lock itself —
// import_media_paths only around each file's database steps, so a long copy never
// blocks the other commands.
std::vector<media::MediaRecord> list_media(AppState& app) {
  return app.events.with([&](sql::Db& db) { return media::list_media(db, app.paths.media); });
}

std::vector<media::ImportResult> import_media_paths(AppState& app, std::vector<std::string> paths) {
  return media::import_media_paths(app.events, app.paths.media, paths);
}

void save_media_thumb(AppState& app, const Request& r) {
  const auto it = r.headers.find("x-id");
  const std::optional<std::string> x_id = it == r.headers.end() ? std::nullopt : std::optional(it->second);
  app.events.with([&](sql::Db& db) { media::save_media_thumb(db, app.paths.media, r.body, x_id); });
}

void delete_media(AppState& app, std::int64_t id) {
  app.events.with([&](sql::Db& db) { media::delete_media(db, app.paths.media, id); });
}

}  // namespace

CommandTable media_commands() {
  return {
      {"list_media", {}, on_app(&list_media), kLogSqlite},
      {"import_media_paths", {"paths"}, on_app(&import_media_paths), kBlocking},
      {"save_media_thumb", {}, raw(&save_media_thumb)},
      {"rename_media", {"id", "name"}, on_events(&media::rename_media)},
      {"media_usage", {"id"}, on_events(&media::media_usage), kLogSqlite},
      {"delete_media", {"id"}, on_app(&delete_media), kLogSqlite},
      {"touch_media", {"id"}, on_events(&media::touch_media), kLogSqlite},
  };
}

}  // namespace app
