// Every write path, and start-up itself (on an empty data folder and on files of older
// versions), killed after each of its file-changing steps in turn (kill_after.c,
// preloaded into the program run headless), then started again: the databases pass
// PRAGMA integrity_check, the media folder and the media rows agree, no unfinished file is
// left, every Bible that was installed still is, and whatever the program answered before
// it died is kept.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "https_server.h"
#include "test_support.h"
#include "events/migrate.h"
#include "lyrics/migrate.h"
#include "util/json.h"
#include "util/sqlite.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Kill points per write path at most (spread over all of its steps when it has more), so
// the whole test stays well under a minute.
constexpr std::size_t kMaxKillPoints = 12;

struct Outcome {
  bool killed = false;
  int exit_code = -1;
  std::string out, err;
};

// Runs the program with args and extra environment entries; the whole of stdout/stderr.
Outcome run_program(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("KILL_AFTER_", 0) == 0 || entry.rfind("LD_PRELOAD=", 0) == 0) continue;
    env.push_back(entry);
  }
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> argv, envp;
  for (auto& a : const_cast<std::vector<std::string>&>(args)) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  Outcome o;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&o.out, &o.err};
  int open_count = 2;
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  o.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) o.exit_code = WEXITSTATUS(status);
  return o;
}

std::vector<std::string> lines_of(const fs::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string integrity(const fs::path& db_file) {
  sql::Db db(db_file.string(), sql::OpenOptions{.read_only = true, .create = false});
  return db.scalar_text("PRAGMA integrity_check");
}

bool is_library_name(const std::string& name) {
  const std::size_t digits = name.find_first_not_of("0123456789");
  return digits != 0 && digits != std::string::npos && (name[digits] == '.' || name.substr(digits) == "-thumb.jpg");
}

// One program started on a data folder of its own, with the local catalogue and files.
struct Lab {
  TempDir tmp;
  fs::path resource = tmp / "resource";
  fs::path sources = tmp / "sources";
  testsrv::Certificate cert = testsrv::make_certificate(tmp / "cert");
  testsrv::HttpsServer server{cert};

  Lab() {
    testing_support::make_resource_dir(resource);
    fs::create_directories(sources);
  }

  std::vector<std::string> argv(const fs::path& data, const std::string& command, const std::string& args) const {
    return {CANDLEWICK_EXE,
            "--data-dir",
            data.string(),
            "--resource-dir",
            resource.string(),
            "--bible-catalog-url",
            server.origin() + "/catalog/",
            "--bible-files-url",
            server.origin() + "/files/",
            "--ca-file",
            cert.cert.string(),
            "call",
            command,
            args};
  }

  // Every run gets the library; only runs that name KILL_AFTER_PATH are counted or killed.
  static std::vector<std::string> preload(std::vector<std::string> more = {}) {
    more.insert(more.end(), {"LD_PRELOAD=" KILL_AFTER_LIB, "KILL_AFTER_NO_SYNC=1",
                             "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    return more;
  }

  // A call that must work; its answer.
  json call(const fs::path& data, const std::string& command, const std::string& args) {
    const Outcome o = run_program(argv(data, command, args), preload());
    if (o.exit_code != 0) throw std::runtime_error(command + " failed: " + o.err);
    return json::parse(o.out);
  }

  // Serves a small Bible with this id and revision.
  void offer_bible(const std::string& id, int revision) {
    const fs::path file = sources / (id + "-" + std::to_string(revision) + ".sqlite");
    fs::remove(file);
    {
      sql::Db db(file.string());
      db.exec("CREATE TABLE meta (title TEXT, abbreviation TEXT, language TEXT, revision INTEGER);"
              "CREATE TABLE books (book_id INTEGER, usfm TEXT, short_name TEXT, long_name TEXT, chapters INTEGER);"
              "CREATE TABLE verses (book TEXT, chapter INTEGER, verseid TEXT, versetexts TEXT, canon_order INTEGER);"
              "INSERT INTO books VALUES (43, 'JHN', 'John', 'The Gospel of John', 21);");
      db.run("INSERT INTO meta VALUES ('Test Bible', 'TB', 'English', ?1)", static_cast<std::int64_t>(revision));
      db.run("INSERT INTO verses VALUES ('JHN', 3, 'JHN.3.16', ?1, 1)", "For God so loved, revision " + std::to_string(revision));
    }
    json catalog = json::array();
    catalog.push_back({{"title", "Test Bible"}, {"language", "English"}, {"downloadable", true},
                       {"download_url", server.origin() + "/files/" + id + ".sqlite"}});
    server.set("/catalog/v1/bibles", testsrv::json_reply(catalog.dump()));
    testsrv::Reply reply;
    reply.body = testing_support::read_file(file);
    server.set("/files/" + id + ".sqlite", std::move(reply));
  }

  // A small PNG outside the data folder.
  fs::path picture(const std::string& name) {
    static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    const fs::path p = sources / name;
    testing_support::write_file(p, std::string(reinterpret_cast<const char*>(kPng), sizeof kPng) + "rest of it");
    return p;
  }
};

// What start-up after any kill must have left: sound databases, a media folder whose
// numbered files are exactly the files the rows name, and no unfinished file anywhere.
void expect_consistent(const fs::path& data) {
  EXPECT_EQ(integrity(data / "songs.db"), "ok");
  EXPECT_EQ(integrity(data / "events.db"), "ok");
  std::set<std::string> named;
  {
    sql::Db events((data / "events.db").string(), sql::OpenOptions{.read_only = true, .create = false});
    for (auto st = events.prepare("SELECT id, file, thumb FROM media"); st.step();) {
      const auto file = st.opt_text(1);
      ASSERT_TRUE(file) << "media row " << st.int64(0) << " has no file";
      EXPECT_TRUE(fs::is_regular_file(data / "media" / *file)) << "media row " << st.int64(0) << ": " << *file;
      named.insert(*file);
      if (const auto thumb = st.opt_text(2)) named.insert(*thumb);
    }
  }
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(data / "media", ec)) {
    const std::string name = e.path().filename().string();
    EXPECT_FALSE(name[0] == '.' || name.find(".tmp") != std::string::npos) << "left over: " << name;
    if (is_library_name(name)) {
      EXPECT_TRUE(named.count(name)) << "no row names " << name;
    }
  }
  for (const auto& e : fs::directory_iterator(data / "bibles", ec)) {
    const auto ext = e.path().extension();
    EXPECT_TRUE(ext != ".part" && ext != ".old") << "left over: " << e.path().filename();
    if (ext == ".sqlite") {
      EXPECT_EQ(integrity(e.path()), "ok") << e.path().filename();
    }
  }
}

std::optional<std::int64_t> bible_revision(const fs::path& data, const std::string& id) {
  const fs::path file = data / "bibles" / (id + ".sqlite");
  if (!fs::exists(file)) return std::nullopt;
  sql::Db db(file.string(), sql::OpenOptions{.read_only = true, .create = false});
  return db.scalar_int("SELECT revision FROM meta");
}

struct WritePath {
  std::string name;
  std::string command;
  // Brings a fresh data folder (already started once) to where the write begins; the
  // command's arguments.
  std::function<json(Lab&, const fs::path& data)> prepare;
  // After the restart. `answer` is what the killed run printed, when it printed anything.
  std::function<void(const fs::path& data, const json& args, const std::optional<json>& answer)> check;
};

void PrintTo(const WritePath& p, std::ostream* os) { *os << p.name; }

std::vector<WritePath> write_paths() {
  static const json kSong = {{"title", "Kept"}, {"lang", "en"}, {"body", "Kept line one\n\nKept line two"}};
  const auto songs_db = [](const fs::path& data) { return sql::Db((data / "songs.db").string()); };
  const auto events_db = [](const fs::path& data) { return sql::Db((data / "events.db").string()); };
  return {
      {"song_create", "create_song", [](Lab&, const fs::path&) { return json{{"song", kSong}}; },
       [=](const fs::path& data, const json&, const std::optional<json>& answer) {
         if (answer) {
           EXPECT_EQ(songs_db(data).scalar_text("SELECT title FROM songs WHERE id = ?1", answer->get<std::int64_t>()), "Kept");
         }
       }},
      {"song_update", "update_song",
       [](Lab& lab, const fs::path& data) {
         const json id = lab.call(data, "create_song", json{{"song", kSong}}.dump());
         return json{{"id", id}, {"song", {{"title", "Changed"}, {"lang", "en"}, {"body", "New words"}}}};
       },
       [=](const fs::path& data, const json& args, const std::optional<json>& answer) {
         const std::string title =
             songs_db(data).scalar_text("SELECT title FROM songs WHERE id = ?1", args["id"].get<std::int64_t>());
         // All of the save or none of it; once answered, all of it.
         EXPECT_TRUE(title == "Changed" || (!answer && title == "Kept")) << title;
       }},
      {"media_import", "import_media_paths",
       [](Lab& lab, const fs::path&) { return json{{"paths", {lab.picture("cross.png").string()}}}; },
       [=](const fs::path& data, const json&, const std::optional<json>& answer) {
         if (!answer) return;
         ASSERT_TRUE((*answer)[0]["error"].is_null()) << answer->dump();
         const auto id = (*answer)[0]["item"]["id"].get<std::int64_t>();
         EXPECT_EQ(events_db(data).scalar_int("SELECT count(*) FROM media WHERE id = ?1", id), 1);
       }},
      {"theme_import", "import_theme",
       [](Lab&, const fs::path&) {
         return json{{"path", (fs::path(CANDLEWICK_SOURCE_DIR) / "fuzz/corpus/theme_file/pictures.cwtheme").string()}};
       },
       [=](const fs::path& data, const json&, const std::optional<json>& answer) {
         if (!answer) return;
         auto events = events_db(data);
         EXPECT_EQ(events.scalar_int("SELECT count(*) FROM themes WHERE id = ?1", answer->get<std::int64_t>()), 1);
         // The pictures the theme shows came into the library with it.
         EXPECT_GT(events.scalar_int("SELECT count(*) FROM media"), 0);
       }},
      {"media_delete", "delete_media",
       [](Lab& lab, const fs::path& data) {
         const json r = lab.call(data, "import_media_paths", json{{"paths", {lab.picture("gone.png").string()}}}.dump());
         return json{{"id", r.at(0).at("item").at("id")}};
       },
       [=](const fs::path& data, const json& args, const std::optional<json>& answer) {
         if (answer) {
           EXPECT_EQ(events_db(data).scalar_int("SELECT count(*) FROM media WHERE id = ?1", args["id"].get<std::int64_t>()), 0);
         }
       }},
      {"bible_replace", "download_bible",
       [](Lab& lab, const fs::path& data) {
         lab.offer_bible("tb", 1);
         lab.call(data, "download_bible", R"({"id":"tb"})");
         lab.offer_bible("tb", 2);
         return json{{"id", "tb"}};
       },
       [](const fs::path& data, const json&, const std::optional<json>& answer) {
         // The installed Bible is never lost: the old revision or the new one.
         const auto revision = bible_revision(data, "tb");
         ASSERT_TRUE(revision) << "the installed Bible is gone";
         if (answer) {
           EXPECT_EQ(*revision, 2);
         }
       }},
      {"bible_remove", "remove_bible",
       [](Lab& lab, const fs::path& data) {
         lab.offer_bible("tb", 1);
         lab.call(data, "download_bible", R"({"id":"tb"})");
         return json{{"id", "tb"}};
       },
       [](const fs::path& data, const json&, const std::optional<json>& answer) {
         if (answer) {
           EXPECT_FALSE(bible_revision(data, "tb"));
         }
       }},
  };
}

// The steps to kill after. Every step on the program's own files (copies, renames,
// removals, thumbnails, Bible downloads). Inside SQLite's files only the instants that
// differ: after a transaction's journal is synced and the database half written (start-up
// must roll it back), and after the journal is deleted (committed). The log is left out.
std::vector<std::size_t> kill_points(const std::vector<std::string>& calls, const fs::path& data,
                                     std::size_t max_points = kMaxKillPoints) {
  const auto ends_with = [](const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  std::vector<std::size_t> points;
  bool journal_synced = false;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::size_t space = calls[i].find(' ');
    const std::string call = calls[i].substr(0, space), file = calls[i].substr(space + 1);
    if (file.find("/logs/") != std::string::npos || file == data.string()) continue;
    const bool journal = ends_with(file, "-journal") || ends_with(file, "-wal");
    const bool database = ends_with(file, ".db");
    if (journal) {
      if (call == "fsync") journal_synced = true;
      if (call == "unlink") points.push_back(i + 1);
    } else if (database) {
      if (call == "write" && journal_synced) points.push_back(i + 1);
      journal_synced = false;
    } else {
      points.push_back(i + 1);
    }
  }
  if (points.size() > max_points) {
    std::vector<std::size_t> spread;
    for (std::size_t k = 0; k < max_points; ++k) spread.push_back(points[k * points.size() / max_points]);
    points = spread;
  }
  return points;
}

void copy_folder(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

class KillEveryStep : public ::testing::TestWithParam<WritePath> {
 protected:
  // One lab (certificate, server, resources, a data folder started once) for all paths.
  static void SetUpTestSuite() {
    s_lab = std::make_unique<Lab>();
    s_lab->call(s_lab->tmp / "started", "get_app_version", "{}");
    // With a backup of today, no start on the way takes the daily one: the kill points are
    // those of the write path (backups have their own suite below).
    s_lab->call(s_lab->tmp / "started", "create_backup", R"({"reason":"manual"})");
  }
  static void TearDownTestSuite() { s_lab.reset(); }
  static std::unique_ptr<Lab> s_lab;
};
std::unique_ptr<Lab> KillEveryStep::s_lab;

TEST_P(KillEveryStep, RestartFindsEverythingConsistent) {
  const WritePath& path = GetParam();
  Lab& lab = *s_lab;
  const TempDir work;
  const fs::path start = work / "start", data = work / "data", log = work / "calls.log";
  copy_folder(lab.tmp / "started", start);
  const json args_json = path.prepare(lab, start);
  const std::string args = args_json.dump();

  // A whole run lists the steps.
  copy_folder(start, data);
  const auto counted = [&](const std::string& extra) { return Lab::preload({"KILL_AFTER_PATH=" + data.string(), extra}); };
  const Outcome whole = run_program(lab.argv(data, path.command, args), counted("KILL_AFTER_LOG=" + log.string()));
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  const auto calls = lines_of(log);
  const auto points = kill_points(calls, data);
  ASSERT_FALSE(points.empty()) << "no step of " << path.command << " was seen";

  for (const std::size_t at : points) {
    SCOPED_TRACE("killed after step " + std::to_string(at) + ": " + calls[at - 1]);
    copy_folder(start, data);
    const Outcome killed = run_program(lab.argv(data, path.command, args), counted("KILL_AFTER_AT=" + std::to_string(at)));
    ASSERT_TRUE(killed.killed) << "the run ended on its own: " << killed.err;
    std::optional<json> answer;
    if (!killed.out.empty()) answer = json::parse(killed.out);

    const Outcome again = run_program(lab.argv(data, "list_media", "{}"), Lab::preload());
    ASSERT_EQ(again.exit_code, 0) << again.err;
    expect_consistent(data);
    path.check(data, args_json, answer);
    if (::testing::Test::HasFailure()) break;  // one broken step says enough
  }
}

INSTANTIATE_TEST_SUITE_P(WritePaths, KillEveryStep, ::testing::ValuesIn(write_paths()),
                         [](const auto& info) { return info.param.name; });


// Start-up's own writes: the first start on an empty data folder (the seed library copied
// in, events.db made from nothing, the built-in themes) and the upgrade of files of every
// older version, killed after each step and started again. The restarted folder must hold
// what a start that was never killed leaves.
struct StartFrom {
  std::string name;
  std::optional<std::string> songs_fixture, events_fixture;  // none: the file is not there yet
};

void PrintTo(const StartFrom& s, std::ostream* os) { *os << s.name; }

// Each step of a ladder commits with its new version, so between them the kills leave the
// file at every version on the way up; the versions in between have no fixture of their
// own, they are reached (and upgraded from) here. (A songs.db of the current version is
// left out: the background refresh of its Latin search text writes at no fixed step, so
// the kill points of one run are not those of the next.)
const std::vector<StartFrom> kStarts = {
    {"first_start", std::nullopt, std::nullopt},
    {"songs_v2_events_v1", "songs_v2.sql", "events_v1.sql"},
    {"events_v7", std::nullopt, "events_v7.sql"},
};

// What a start leaves in a database, a line per fact: its version, every schema entry and
// every row. Left out: what the background refresh of the songs' Latin search text writes
// (the column, its progress and the full-text index it feeds), since a run may end before
// or after that refresh got to it, killed or not.
std::vector<std::string> contents(const fs::path& file) {
  sql::Db db(file.string(), sql::OpenOptions{.read_only = true, .create = false});
  std::vector<std::string> out{"user_version " + std::to_string(db.user_version())};
  std::vector<std::string> tables;
  for (auto q = db.prepare("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"); q.step();) {
    const std::string type = q.text(0), name = q.text(1), text = q.opt_text(3).value_or("");
    out.push_back(type + " " + name + " on " + q.text(2) + ": " + text);
    const bool refreshed = name == "derived" || name.rfind("songs_fts", 0) == 0;
    if (type == "table" && !refreshed && text.rfind("CREATE VIRTUAL", 0) != 0) tables.push_back(name);
  }
  for (const std::string& table : tables) {
    std::string row;
    for (const std::string& column : cw_test::table_columns(db, table)) {
      if (column == "search_latin") continue;
      row += (row.empty() ? "quote(\"" : " || ',' || quote(\"") + column + "\")";
    }
    for (auto q = db.prepare("SELECT " + row + " FROM \"" + table + "\" ORDER BY 1"); q.step();)
      out.push_back(table + ": " + q.text(0));
  }
  return out;
}

// The user_version a start would find in a killed folder's file: a copy of the file and
// its journal, opened (which rolls back a half-written transaction). Nothing when the
// file is not there yet.
std::optional<int> version_after_kill(const fs::path& file, const fs::path& scratch) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return std::nullopt;
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  const fs::path copy = scratch / file.filename();
  fs::copy_file(file, copy);
  const fs::path journal = file.string() + "-journal";
  if (fs::exists(journal, ec)) fs::copy_file(journal, copy.string() + "-journal");
  sql::Db db(copy.string(), sql::OpenOptions{.read_only = false, .create = false});
  return db.user_version();
}

class KillStartUp : public ::testing::TestWithParam<StartFrom> {
 protected:
  static void SetUpTestSuite() { s_lab = std::make_unique<Lab>(); }
  static void TearDownTestSuite() { s_lab.reset(); }
  static std::unique_ptr<Lab> s_lab;
};
std::unique_ptr<Lab> KillStartUp::s_lab;

TEST_P(KillStartUp, RestartReachesWhatAnUnkilledStartLeaves) {
  const StartFrom& from = GetParam();
  Lab& lab = *s_lab;
  const TempDir work;
  const fs::path start = work / "start", data = work / "data", log = work / "calls.log";
  fs::create_directories(start);
  if (from.songs_fixture) testing_support::make_db(start / "songs.db", *from.songs_fixture);
  if (from.events_fixture) testing_support::make_db(start / "events.db", *from.events_fixture);
  const int events_from = from.events_fixture ? sql::Db((start / "events.db").string()).user_version() : 0;

  copy_folder(start, data);
  const auto counted = [&](const std::string& extra) { return Lab::preload({"KILL_AFTER_PATH=" + data.string(), extra}); };
  const Outcome whole = run_program(lab.argv(data, "list_media", "{}"), counted("KILL_AFTER_LOG=" + log.string()));
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  const auto unkilled_songs = contents(data / "songs.db"), unkilled_events = contents(data / "events.db");
  const auto calls = lines_of(log);
  // Every step, not a spread of them: start-up has few (a first start about thirty).
  const auto points = kill_points(calls, data, calls.size());

  std::set<int> songs_versions, events_versions;
  for (const std::size_t at : points) {
    SCOPED_TRACE("killed after step " + std::to_string(at) + ": " + calls[at - 1]);
    copy_folder(start, data);
    const Outcome killed = run_program(lab.argv(data, "list_media", "{}"), counted("KILL_AFTER_AT=" + std::to_string(at)));
    ASSERT_TRUE(killed.killed) << "the run ended on its own: " << killed.err;
    if (const auto v = version_after_kill(data / "songs.db", work / "scratch")) songs_versions.insert(*v);
    if (const auto v = version_after_kill(data / "events.db", work / "scratch")) events_versions.insert(*v);

    const Outcome again = run_program(lab.argv(data, "list_media", "{}"), Lab::preload());
    ASSERT_EQ(again.exit_code, 0) << again.err;
    expect_consistent(data);
    EXPECT_EQ(contents(data / "songs.db"), unkilled_songs);
    EXPECT_EQ(contents(data / "events.db"), unkilled_events);
    if (::testing::Test::HasFailure()) break;  // one broken step says enough
  }
  // Killed between every two steps: each version on the way up was left once, and the
  // next start went on from it (a new events file's first step makes version 2 at once).
  EXPECT_TRUE(songs_versions.count(lyrics::kSongsVersion)) << "no kill after the songs ladder's last step";
  for (int v = std::max(events_from + 1, 2); v <= events::kEventsVersion; ++v) {
    EXPECT_TRUE(events_versions.count(v)) << "no kill left events.db at version " << v;
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, KillStartUp, ::testing::ValuesIn(kStarts),
                         [](const auto& info) { return info.param.name; });

// Backups, restores and the library in one file, killed after each of their steps and
// started again: the library is the old one or the new one, never a mix, and the next
// start leaves no file over (no unfinished backup, no pool file that no backup names, no
// staged restore half put in place, no part of an export).
struct LibraryWrite {
  std::string name;
  std::string command;
  // Brings the start folder to where the write begins; the command's arguments. `data` is
  // the folder the runs get (an export goes beside it, where its steps are counted too).
  std::function<json(Lab&, const fs::path& start, const fs::path& data)> prepare;
  bool changes_library = true;
};

void PrintTo(const LibraryWrite& w, std::ostream* os) { *os << w.name; }

fs::path export_target(const fs::path& data) { return data.string() + "-out/library.cwlibrary"; }

std::vector<LibraryWrite> library_writes() {
  const auto fill = [](Lab& lab, const fs::path& start, const std::string& title) {
    lab.call(start, "create_song", json{{"song", {{"title", title}, {"lang", "en"}, {"body", title + " words"}}}}.dump());
    lab.call(start, "import_media_paths", json{{"paths", {lab.picture(title + ".png").string()}}}.dump());
  };
  // A backup of one library, then another library in its place.
  const auto backed_up_then_changed = [=](Lab& lab, const fs::path& start) {
    lab.offer_bible("tb", 1);
    lab.call(start, "download_bible", R"({"id":"tb"})");
    fill(lab, start, "Backed");
    const json made = lab.call(start, "create_backup", R"({"reason":"manual"})");
    fill(lab, start, "Later");
    for (const auto& m : lab.call(start, "list_media", "{}"))
      if (m["name"] == "Backed") lab.call(start, "delete_media", json{{"id", m["id"]}}.dump());
    lab.call(start, "remove_bible", R"({"id":"tb"})");
    return made["id"];
  };
  return {
      {"backup", "create_backup",
       [=](Lab& lab, const fs::path& start, const fs::path&) {
         fill(lab, start, "Kept");
         return json{{"reason", "manual"}};
       },
       false},
      {"restore", "restore_backup",
       [=](Lab& lab, const fs::path& start, const fs::path&) { return json{{"id", backed_up_then_changed(lab, start)}}; }},
      // The start that puts a staged restore in place. Any start finishes it, so the library
      // before it is never seen again: every kill must end in the restored library.
      {"restore_at_start", "list_media",
       [=](Lab& lab, const fs::path& start, const fs::path&) {
         lab.call(start, "restore_backup", json{{"id", backed_up_then_changed(lab, start)}}.dump());
         return json::object();
       },
       false},
      {"export", "export_library",
       [=](Lab& lab, const fs::path& start, const fs::path& data) {
         fill(lab, start, "Kept");
         fs::create_directories(export_target(data).parent_path());
         return json{{"path", export_target(data).string()}, {"pageSettings", {{"theme", "dark"}}}};
       },
       false},
      {"import", "import_library",
       [=](Lab& lab, const fs::path& start, const fs::path&) {
         // Another computer's library, in a file outside the counted folder.
         const fs::path other = start.parent_path() / "other", file = start.parent_path() / "other.cwlibrary";
         lab.call(other, "get_app_version", "{}");
         fill(lab, other, "Elsewhere");
         lab.call(other, "export_library", json{{"path", file.string()}, {"pageSettings", json::object()}}.dump());
         fill(lab, start, "Here");
         return json{{"path", file.string()}};
       }},
  };
}

// The library as the page sees it: both databases' contents and the media and Bible files.
std::vector<std::string> library_state(const fs::path& data) {
  auto out = contents(data / "songs.db");
  const auto events = contents(data / "events.db");
  out.insert(out.end(), events.begin(), events.end());
  for (const char* folder : {"media", "bibles"}) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data / folder, ec))
      names.push_back(std::string(folder) + "/" + e.path().filename().string() + " " + std::to_string(fs::file_size(e.path())));
    std::sort(names.begin(), names.end());
    out.insert(out.end(), names.begin(), names.end());
  }
  return out;
}

// No staged or half-placed restore, no unfinished backup, every backup whole and every pool
// file named by one.
void expect_no_leftovers(const fs::path& data) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(data, ec)) {
    const std::string name = e.path().filename().string();
    EXPECT_FALSE(name.rfind("restore.", 0) == 0 || name == "export.tmp") << "left over: " << name;
  }
  const fs::path backups = data / "backups";
  std::set<std::string> named;
  for (const auto& e : fs::directory_iterator(backups, ec)) {
    const std::string name = e.path().filename().string();
    if (name == "pool") continue;
    EXPECT_EQ(name.find(".part"), std::string::npos) << "left over: " << name;
    const json m = json::parse(testing_support::read_file(e.path() / "manifest.json"));
    EXPECT_EQ(integrity(e.path() / "songs.db"), "ok") << name;
    for (const char* kind : {"media", "bibles"}) {
      for (const auto& f : m[kind]) {
        named.insert(f["hash"].get<std::string>());
        EXPECT_EQ(fs::file_size(backups / "pool" / f["hash"].get<std::string>(), ec), f["bytes"].get<std::uintmax_t>())
            << name << " " << f["name"];
      }
    }
  }
  for (const auto& e : fs::directory_iterator(backups / "pool", ec))
    EXPECT_TRUE(named.count(e.path().filename().string())) << "no backup names " << e.path().filename();
}

class KillLibraryWrite : public ::testing::TestWithParam<LibraryWrite> {
 protected:
  static void SetUpTestSuite() { s_lab = std::make_unique<Lab>(); }
  static void TearDownTestSuite() { s_lab.reset(); }
  static std::unique_ptr<Lab> s_lab;
};
std::unique_ptr<Lab> KillLibraryWrite::s_lab;

TEST_P(KillLibraryWrite, LeavesTheOldLibraryOrTheNewOneAndNothingOver) {
  const LibraryWrite& write = GetParam();
  Lab& lab = *s_lab;
  const TempDir work;
  const fs::path start = work / "start", data = work / "data", log = work / "calls.log";
  lab.call(start, "get_app_version", "{}");
  const std::string args = write.prepare(lab, start, data).dump();
  const auto restart = [&] {
    const Outcome again = run_program(lab.argv(data, "list_media", "{}"), Lab::preload());
    ASSERT_EQ(again.exit_code, 0) << again.err;
  };

  copy_folder(start, data);
  restart();
  const auto old_library = library_state(data);
  copy_folder(start, data);
  const auto counted = [&](const std::string& extra) { return Lab::preload({"KILL_AFTER_PATH=" + data.string(), extra}); };
  const Outcome whole = run_program(lab.argv(data, write.command, args), counted("KILL_AFTER_LOG=" + log.string()));
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  restart();
  const auto new_library = library_state(data);
  EXPECT_EQ(new_library == old_library, !write.changes_library) << "the write changed nothing (or something)";
  const auto calls = lines_of(log);
  // Every step, not a spread of them.
  const auto points = kill_points(calls, data, calls.size());
  ASSERT_FALSE(points.empty()) << "no step of " << write.command << " was seen";

  for (const std::size_t at : points) {
    SCOPED_TRACE("killed after step " + std::to_string(at) + ": " + calls[at - 1]);
    copy_folder(start, data);
    fs::remove_all(export_target(data).parent_path());
    fs::create_directories(export_target(data).parent_path());
    const Outcome killed = run_program(lab.argv(data, write.command, args), counted("KILL_AFTER_AT=" + std::to_string(at)));
    ASSERT_TRUE(killed.killed) << "the run ended on its own: " << killed.err;
    restart();
    expect_consistent(data);
    expect_no_leftovers(data);
    const auto now = library_state(data);
    EXPECT_TRUE(now == old_library || now == new_library) << "a mix of the old library and the new";
    if (write.name == "restore_at_start") {
      EXPECT_EQ(now, new_library) << "a restore staged before the start was lost";
    }
    // An export is whole under its name, or not there at all.
    for (const auto& e : fs::directory_iterator(export_target(data).parent_path())) {
      EXPECT_EQ(e.path(), export_target(data)) << "left over: " << e.path();
      const Outcome check =
          run_program(lab.argv(data, "inspect_library", json{{"path", e.path().string()}}.dump()), Lab::preload());
      EXPECT_EQ(check.exit_code, 0) << check.err;
    }
    if (::testing::Test::HasFailure()) break;  // one broken step says enough
  }
}

INSTANTIATE_TEST_SUITE_P(LibraryWrites, KillLibraryWrite, ::testing::ValuesIn(library_writes()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
