#include "app/commands/tables.h"
#include "themes/fonts.h"
#include "themes/store.h"
#include "themes/theme_file.h"

namespace app {
namespace {

// Theme files need only the events connection and the media folder, not the whole state.
void export_theme(AppState& app, std::int64_t id, const std::string& path) {
  themes::export_theme_file(app.events, app.paths.media, id, path);
}

std::int64_t import_theme(AppState& app, const std::string& path) {
  return themes::import_theme_file(app.events, app.paths.media, path);
}

}  // namespace

CommandTable themes_commands() {
  return {
      {"list_themes", {}, on_events(&themes::list_themes), kLogSqlite},
      {"create_theme", {"name", "theme"}, on_events(&themes::create_theme)},
      {"update_theme", {"id", "name", "theme"}, on_events(&themes::update_theme)},
      {"delete_theme", {"id"}, on_events(&themes::delete_theme)},
      {"reset_themes", {}, on_events(&themes::reset_themes)},
      // Theme files and the font scan read and write whole files: the blocking pool.
      {"export_theme", {"id", "path"}, on_app(&export_theme), kBlocking},
      {"import_theme", {"path"}, on_app(&import_theme), kBlocking},
      {"list_system_fonts", {}, plain(&themes::list_system_fonts), kBlocking},
  };
}

}  // namespace app
