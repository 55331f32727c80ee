#pragma once
// A library the tests can fill, back up, change, restore and start again: the program's own
// start-up on a temporary data folder, commands through the command table, and a picture
// of everything the library holds to compare.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../app/test_support.h"
#include "app/registry.h"
#include "app/startup.h"
#include "backup/backup.h"
#include "util/json.h"
#include "util/sqlite.h"

namespace backup_test {

namespace fs = std::filesystem;
using testing_support::TempDir;

struct Lab {
  TempDir tmp;
  fs::path resource = tmp / "resource";
  fs::path data;
  std::unique_ptr<app::AppState> state;

  explicit Lab(const std::string& name = "data") : data(tmp / name) {
    testing_support::make_resource_dir(resource);
  }
  ~Lab() { stop(); }

  void start() {
    app::Settings s;
    s.data_dir = data;
    s.resource_dir = resource;
    state = app::start_up(s);
  }
  void stop() {
    if (!state) return;
    state->song_search_refresh.request_stop();
    if (state->song_search_refresh.joinable()) state->song_search_refresh.join();
    state.reset();
  }
  void restart() {
    stop();
    start();
  }

  app::Answer answer(const std::string& command, const json& args = json::object()) {
    app::Request r;
    r.args = args;
    return app::dispatch(*state, command, r);
  }
  json call(const std::string& command, const json& args = json::object()) {
    const app::Answer a = answer(command, args);
    if (!a.ok) throw std::runtime_error(command + " failed: " + a.error);
    return json::parse(a.value.dump());
  }
  std::string error_of(const std::string& command, const json& args = json::object()) {
    const app::Answer a = answer(command, args);
    EXPECT_FALSE(a.ok) << command << " answered " << a.value.dump();
    return a.error;
  }

  // A small picture file outside the library, and its import.
  std::int64_t import_picture(const std::string& name, const std::string& rest) {
    static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    const fs::path p = tmp / "sources" / name;
    testing_support::write_file(p, std::string(reinterpret_cast<const char*>(kPng), sizeof kPng) + rest);
    const json r = call("import_media_paths", {{"paths", {p.string()}}});
    return r.at(0).at("item").at("id").get<std::int64_t>();
  }

  // An installed Bible file, made beside and renamed in as an import or a download does.
  void put_bible(const std::string& id, const std::string& verse) {
    fs::create_directories(data / "bibles");
    const fs::path made = tmp / ("bible-" + id + ".sqlite");
    fs::remove(made);
    {
      sql::Db db(made.string());
    db.exec("CREATE TABLE meta (title TEXT, abbreviation TEXT, language TEXT, revision INTEGER);"
            "CREATE TABLE books (book_id INTEGER, usfm TEXT, short_name TEXT, long_name TEXT, chapters INTEGER);"
            "CREATE TABLE verses (book TEXT, chapter INTEGER, verseid TEXT, versetexts TEXT, canon_order INTEGER);"
            "INSERT INTO meta VALUES ('Test Bible', 'TB', 'English', 1);"
            "INSERT INTO books VALUES (43, 'JHN', 'John', 'The Gospel of John', 21);");
      db.run("INSERT INTO verses VALUES ('JHN', 3, 'JHN.3.16', ?1, 1)", verse);
    }
    fs::rename(made, data / "bibles" / (id + ".sqlite"));
  }

  // Songs, an event with its run sheet, a theme changed, pictures and two Bibles.
  void fill() {
    const auto song = call("create_song", {{"song", {{"title", "Kept"}, {"lang", "en"}, {"body", "Kept line\n\nSecond"}}}});
    const auto event = call("create_event", {{"event", {{"name", "Sunday"}, {"date", "2027-01-03"}}}});
    call("add_event_item", {{"eventId", event}, {"item", {{"kind", "song"}, {"song_id", song}}}});
    const auto themes = call("list_themes");
    call("delete_theme", {{"id", themes.at(0).at("id")}});
    import_picture("cross.png", "a cross");
    import_picture("dove.png", std::string(300000, 'd'));
    put_bible("tb", "For God so loved");
    put_bible("kj", "In the beginning");
  }

  // Changes every part of the library.
  void change_everything() {
    call("create_song", {{"song", {{"title", "New"}, {"lang", "en"}, {"body", "New words"}}}});
    const auto songs = call("search_songs", {{"query", "Kept"}, {"lang", nullptr}});
    for (const auto& s : songs) call("delete_song", {{"id", s.at("id")}});
    for (const auto& e : call("list_events", {{"templates", false}})) call("delete_event", {{"id", e.at("id")}});
    call("create_event", {{"event", {{"name", "Another day"}}}});
    call("reset_themes");
    for (const auto& m : call("list_media")) call("delete_media", {{"id", m.at("id")}});
    import_picture("lamb.png", "a lamb");
    fs::remove(data / "bibles" / "kj.sqlite");
    put_bible("tb", "changed");
    put_bible("new", "another");
  }
};

inline std::string sha256_of(const fs::path& p) { return backup::sha256_file(p); }

// Everything a library holds, a line per fact: each database's version, schema and rows
// (without what the background refresh of the songs' Latin search text writes, which a
// start may have got to or not), and the media and Bible files with their checksums.
inline std::vector<std::string> picture(const fs::path& data) {
  std::vector<std::string> out;
  for (const char* name : {"songs.db", "events.db"}) {
    sql::Db db((data / name).string(), sql::OpenOptions{.read_only = true, .create = false});
    out.push_back(std::string(name) + " user_version " + std::to_string(db.user_version()));
    std::vector<std::string> tables;
    for (auto q = db.prepare("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"); q.step();) {
      const std::string type = q.text(0), table = q.text(1), text = q.opt_text(2).value_or("");
      out.push_back(std::string(name) + " " + type + " " + table + ": " + text);
      const bool refreshed = table == "derived" || table.rfind("songs_fts", 0) == 0;
      if (type == "table" && !refreshed && text.rfind("CREATE VIRTUAL", 0) != 0) tables.push_back(table);
    }
    for (const std::string& table : tables) {
      std::string row;
      for (const std::string& column : cw_test::table_columns(db, table)) {
        if (column == "search_latin") continue;
        row += (row.empty() ? "quote(\"" : " || ',' || quote(\"") + column + "\")";
      }
      for (auto q = db.prepare("SELECT " + row + " FROM \"" + table + "\" ORDER BY 1"); q.step();)
        out.push_back(std::string(name) + " " + table + ": " + q.text(0));
    }
  }
  for (const char* folder : {"media", "bibles"}) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data / folder, ec))
      files.push_back(std::string(folder) + "/" + e.path().filename().string() + " " + sha256_of(e.path()));
    std::sort(files.begin(), files.end());
    out.insert(out.end(), files.begin(), files.end());
  }
  return out;
}

// What a restore or an import may leave in the data folder besides the library: nothing.
inline std::vector<std::string> leftovers(const fs::path& data) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(data, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("restore.", 0) == 0 || name == "export.tmp" || name.find(".part") != std::string::npos) out.push_back(name);
  }
  return out;
}

}  // namespace backup_test
