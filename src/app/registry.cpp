/*
 * Builds the command table once, finds commands in it by name and runs them, turning each outcome
 * into an Answer. A call to dispatch goes through find_command, whose index points into the table,
 * and then to dispatch_command, which runs the handler. Handlers report failure by throwing, and
 * the type of the exception decides whether its text is also logged.
 */
#include "app/registry.h"

#include <filesystem>
#include <unordered_map>

#include "app/commands/tables.h"
#include "core/log.h"
#include "util/files.h"

namespace app {

void bad_argument(const std::string& cmd, const std::string& arg, const std::string& expected) {
  throw BridgeError("invalid args `" + arg + "` for command `" + cmd + "`: expected " + expected);
}

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable all;
    for (auto part : {core_commands, songs_commands, bible_store_commands, bible_commands, events_commands,
                      media_commands, themes_commands, windows_commands, update_commands, backup_commands, team_commands}) {
      for (auto& c : part()) all.push_back(std::move(c));
    }
    // The commands that bring much into the library, or take it away, are preceded by a
    // backup, so the library before them can always be had back.
    for (auto& c : all) {
      // Commands not named here get nullptr and keep their handler as it was bound.
      const char* reason = c.name == "import_songs"   ? "before-song-import"
                           : c.name == "import_bible" ? "before-bible-import"
                           : c.name == "reset_themes" ? "before-reset"
                                                      : nullptr;
      if (reason == nullptr) continue;
      // The old handler is moved into the wrapper before c.run is replaced. The backup comes
      // before the handler decodes arguments or takes locks, so a call with bad arguments still
      // reaches it, and if it throws the command does not run. The decoder is left alone.
      c.run = [run = std::move(c.run), reason](AppState& app, const Request& r) {
        back_up_before(app, reason);
        return run(app, r);
      };
    }
    return all;
  }();
  return table;
}

const Command* find_command(std::string_view name) {
  // Keys and pointers refer into the static table, so the table must not change once built.
  static const std::unordered_map<std::string_view, const Command*> index = [] {
    std::unordered_map<std::string_view, const Command*> m;
    for (const auto& c : command_table()) {
      // A throw here leaves the index unbuilt, so the next lookup tries again and fails the same
      // way.
      if (!m.emplace(c.name, &c).second) throw std::logic_error("command table: " + c.name + " is listed twice");
    }
    return m;
  }();
  const auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

namespace {

Answer fail(std::string text) { return Answer{false, nullptr, std::move(text)}; }

Answer logged(std::string text) {
  applog::write(applog::kError, text);
  return fail(std::move(text));
}

}  // namespace

Answer dispatch(AppState& app, std::string_view name, const Request& request) noexcept {
  const Command* cmd = nullptr;
  try {
    // The first lookup may build both statics, and a faulty table throws here.
    cmd = find_command(name);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  if (cmd == nullptr) return fail("command " + std::string(name) + " not found");
  return dispatch_command(app, *cmd, request);
}

Answer dispatch_command(AppState& app, const Command& command, const Request& request) noexcept {
  const Command* cmd = &command;
  const std::string_view name = command.name;
  try {
    return Answer{true, cmd->run(app, request), {}};
  } catch (const BridgeError& e) {
    return fail(e.what());
  } catch (const core::CommandError& e) {  // validation text: shown verbatim, never logged
    return fail(e.what());
  } catch (const core::PoisonedLock& e) {  // logged when the lock was found poisoned
    return fail(e.what());
  } catch (const core::SqliteError& e) {
    // Flags of 3 include kLogSqlite (1), so the text is logged; flags of 2 only answer with it.
    return cmd && cmd->logs_sqlite() ? logged(e.what()) : fail(e.what());
  } catch (const core::IoError& e) {
    return logged(e.what());
  } catch (const core::ShellError& e) {
    return logged(e.what());
  } catch (const std::filesystem::filesystem_error& e) {
    // Only the code is passed on, leaving out the paths that what() can carry.
    return logged(files::os_message(e.code()));
  } catch (const std::exception& e) {
    // Anything else is a crash inside the command: its locks are poisoned by now.
    applog::write_panic(std::string(name) + ":0:0", e.what());
    return fail(e.what());
  } catch (...) {
    applog::write_panic(std::string(name) + ":0:0", "unknown exception");
    return fail("command " + std::string(name) + " failed");
  }
}

}  // namespace app
