#include "themes/store.h"

#include "core/errors.h"
#include "themes/builtin.h"
#include "util/row_ids.h"

namespace themes {
namespace {

// What the table stores: the checked, normalised record with every key.
std::string serialise(const Theme& t) { return ordered_json(t).dump(); }

Theme stored_or_default(const std::string& text) {
  try {
    Theme t = decode_theme(json::parse(text));
    validate(t);
    return t;
  } catch (const json::exception&) {
  } catch (const core::CommandError&) {
  }
  return Theme{};
}

}  // namespace

void to_json(ordered_json& j, const ThemeRow& r) {
  j = ordered_json::object();
  j["id"] = r.id;
  j["name"] = r.name;
  j["theme"] = r.theme;
}

void seed_themes(sql::Db& events) {
  events.exec("CREATE TABLE IF NOT EXISTS themes (id INTEGER PRIMARY KEY, name TEXT NOT NULL, json TEXT NOT NULL);");
  if (events.scalar_int("SELECT count(*) FROM themes") > 0) return;
  // Fresh ids even after a reset: a page or a run sheet that still names a removed theme
  // must find it missing, not find a built-in in its place.
  auto ins = events.prepare("INSERT INTO themes (id, name, json) VALUES (?1, ?2, ?3)");
  for (const auto& [name, theme] : builtin_themes()) {
    ins.bind(1, sql::next_id(events, "themes")).bind(2, name).bind(3, theme.dump());
    ins.run();
    ins.reset();
  }
}

void add_builtin_theme(sql::Db& events, std::string_view name) {
  // An empty or missing table is seeded whole later (seed_themes), this one with the rest.
  const bool has_table =
      events.scalar_int("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'themes'") > 0;
  if (!has_table || events.scalar_int("SELECT count(*) FROM themes") == 0) return;
  for (const auto& [builtin, theme] : builtin_themes()) {
    if (builtin != name) continue;
    events.run("INSERT INTO themes (id, name, json) VALUES (?1, ?2, ?3)", sql::next_id(events, "themes"), builtin,
               theme.dump());
    return;
  }
}

void add_copyright_lines(sql::Db& events) {
  if (events.scalar_int("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'themes'") == 0) return;
  for (const auto& [name, theme] : builtin_theme_records()) {
    if (theme.layers.empty() || theme.layers.back().kind != "copyright") continue;
    Theme before = theme;
    before.layers.pop_back();
    const std::string as_it_came = serialise(before);
    std::vector<std::int64_t> untouched;
    auto q = events.prepare("SELECT id, json FROM themes WHERE name = ?1");
    q.bind(1, name);
    while (q.step()) {
      // Compared as decoded, so fields added since the row was written (at their
      // defaults) do not count as a change.
      try {
        if (serialise(decode_theme(json::parse(q.text(1)))) == as_it_came) untouched.push_back(q.int64(0));
      } catch (const json::exception&) {
      } catch (const core::CommandError&) {
      }
    }
    for (const std::int64_t id : untouched) events.run("UPDATE themes SET json = ?1 WHERE id = ?2", serialise(theme), id);
  }
}

std::vector<ThemeRow> read_themes(sql::Db& events) {
  auto q = events.prepare("SELECT id, name, json FROM themes ORDER BY id");
  std::vector<ThemeRow> out;
  while (q.step()) out.push_back(ThemeRow{q.int64(0), q.text(1), stored_or_default(q.text(2))});
  return out;
}

std::vector<ThemeRow> list_themes(sql::Db& events) { return read_themes(events); }

std::int64_t create_theme(sql::Db& events, const std::string& name, const Theme& theme) {
  const std::string clean = normalise_theme_name(name);
  Theme t = theme;
  validate(t);
  const std::int64_t id = sql::next_id(events, "themes");  // never a deleted theme's id
  events.run("INSERT INTO themes (id, name, json) VALUES (?1, ?2, ?3)", id, clean, serialise(t));
  return id;
}

void update_theme(sql::Db& events, std::int64_t id, const std::string& name, const Theme& theme) {
  const std::string clean = normalise_theme_name(name);
  Theme t = theme;
  validate(t);
  if (events.run("UPDATE themes SET name = ?1, json = ?2 WHERE id = ?3", clean, serialise(t), id) == 0)
    throw core::CommandError("Theme not found");
}

void delete_theme(sql::Db& events, std::int64_t id) {
  // The table is never left empty: with no theme at all the screens would have nothing
  // to draw with.
  sql::Transaction tx(events);
  if (events.scalar_int("SELECT count(*) FROM themes") <= 1) throw core::CommandError("Keep at least one theme.");
  events.run("UPDATE events SET theme_id = NULL WHERE theme_id = ?1", id);
  events.run("UPDATE event_items SET theme_id = NULL WHERE theme_id = ?1", id);
  events.run("DELETE FROM themes WHERE id = ?1", id);
  tx.commit();
}

void reset_themes(sql::Db& events) {
  sql::Transaction tx(events);
  events.exec("UPDATE events SET theme_id = NULL WHERE theme_id IS NOT NULL;");
  events.exec("UPDATE event_items SET theme_id = NULL WHERE theme_id IS NOT NULL;");
  // A file from before ids were recorded has rows whose ids were never noted as issued;
  // once the table is empty only the record stands between them and the new built-ins.
  sql::reserve_ids(events, "themes", events.scalar_int("SELECT coalesce(max(id), 0) FROM themes"));
  events.exec("DELETE FROM themes;");
  seed_themes(events);
  tx.commit();
}

}  // namespace themes
