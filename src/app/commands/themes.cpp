#include "app/commands/tables.h"
#include "themes/store.h"

namespace app {

CommandTable themes_commands() {
  return {
      {"list_themes", {}, on_events(&themes::list_themes), kLogSqlite},
      {"create_theme", {"name", "theme"}, on_events(&themes::create_theme)},
      {"update_theme", {"id", "name", "theme"}, on_events(&themes::update_theme)},
      {"delete_theme", {"id"}, on_events(&themes::delete_theme)},
      {"reset_themes", {}, on_events(&themes::reset_themes)},
  };
}

}  // namespace app
