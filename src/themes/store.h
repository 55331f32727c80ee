#pragma once
// Theme storage in the events database (`themes` table: id, name, json) and the five
// commands that list and change themes. Every command runs under the events lock.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "themes/theme.h"
#include "util/json.h"
#include "util/sqlite.h"

namespace themes {

// One row of list_themes: keys id, name, theme.
struct ThemeRow {
  std::int64_t id = 0;
  std::string name;
  Theme theme;
};
void to_json(ordered_json& j, const ThemeRow& r);

// Creates the table when missing and fills an empty one with the built-in themes.
void seed_themes(sql::Db& events);
// Adds the built-in theme of that name (one that came with a later version) after the
// themes a file already has; a file with no themes yet gets it with the others from
// seed_themes.
void add_builtin_theme(sql::Db& events, std::string_view name);
// Gives the built-in themes a file keeps exactly as they came (the same record as this
// version's built-in less its copyright line) that line, in place: ids, names and order stay;
// a theme the operator changed, renamed or made is left as it is.
void add_copyright_lines(sql::Db& events);

// Every row by id. A stored theme that no longer decodes or validates is listed as the
// Default theme under its own id and name; nothing is written.
std::vector<ThemeRow> read_themes(sql::Db& events);

// Commands.
std::vector<ThemeRow> list_themes(sql::Db& events);
std::int64_t create_theme(sql::Db& events, const std::string& name, const Theme& theme);
void update_theme(sql::Db& events, std::int64_t id, const std::string& name, const Theme& theme);
void delete_theme(sql::Db& events, std::int64_t id);
void reset_themes(sql::Db& events);

}  // namespace themes
