#include "app/commands/tables.h"
#include "themes/fonts.h"
#include "themes/store.h"
#include "themes/theme_file.h"

namespace app {

CommandTable themes_commands() {
  return {
      {"list_themes", {}, on_events(&themes::list_themes), kLogSqlite},
      {"create_theme", {"name", "theme"}, on_events(&themes::create_theme)},
      {"update_theme", {"id", "name", "theme"}, on_events(&themes::update_theme)},
      {"delete_theme", {"id"}, on_events(&themes::delete_theme)},
      {"reset_themes", {}, on_events(&themes::reset_themes)},
      // Theme files and the font scan read and write whole files: the blocking pool.
      {"export_theme", {"id", "path"}, on_app(&themes::export_theme), kBlocking},
      {"import_theme", {"path"}, on_app(&themes::import_theme), kBlocking},
      {"list_system_fonts", {}, plain(&themes::list_system_fonts), kBlocking},
  };
}

}  // namespace app
