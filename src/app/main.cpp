// candlewick [settings flags] [call <command> '<json args>' | --serve [PORT] ...]
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/instance.h"
#include "app/registry.h"
#include "core/version.h"
#include "app/settings.h"
#include "app/startup.h"
#include "shell/run/runner.h"

namespace {

// What --help prints; the man page (packaging/candlewick.1.in) says the same.
constexpr const char* kUsage = R"(Usage: candlewick [OPTION]...                   open the console window
       candlewick [OPTION]... --serve [PORT]    run the browser shell instead
       candlewick [OPTION]... call COMMAND ['JSON ARGUMENTS']
                                                run one command without a window

Candlewick shows songs, Bible verses, custom slides, pictures and videos on projectors,
a stage display and a window for streaming software.

Options:
  --data-dir DIR            the data folder (songs, events, media, Bibles, the log);
                            by default $XDG_DATA_HOME/app.candlewick.desktop, usually
                            ~/.local/share/app.candlewick.desktop
  --resource-dir DIR        the read-only resource folder (seed songs, shipped Bibles,
                            cross references); by default <prefix>/share/candlewick/data
  --bible-catalog-url URL   base URL (ending in /) of the Bible catalogue service
  --bible-files-url URL     base URL (ending in /) of the Bible file server
  --update-host HOST        the host whose /updates/latest.json tells of new versions
  --ca-file FILE            an extra trusted certificate (for tests with a local HTTPS
                            server)
  --serve [PORT]            run the browser shell on http://127.0.0.1:PORT and print its
                            address (a free port when PORT is left out)
  --displays WxH+X+Y,...    the displays the browser shell reports (with --serve only)
  --help                    show this help and exit
  --version                 show the version and exit

call runs one backend command after the usual start-up and prints its JSON result on
standard output (exit status 0) or its error on standard error (exit status 1), e.g.
  candlewick call search_songs '{"query":"amazing grace","lang":null}'

Environment:
  CANDLEWICK_DATA_DIR, CANDLEWICK_RESOURCE_DIR, CANDLEWICK_BIBLE_CATALOG_URL,
  CANDLEWICK_BIBLE_FILES_URL, CANDLEWICK_UPDATE_HOST, CANDLEWICK_CA_FILE
                            used for the option of the same name when it is not given
  XDG_DATA_HOME             where the default data folder is (HOME/.local/share if unset)

Exit status: 0 done, 1 could not start or the command failed, 2 wrong arguments.
)";

// --help and --version answer before anything else starts; after "call" the words are the
// command's own.
enum class Info { none, help, version };
Info info_wanted(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "call") break;
    if (a == "--help" || a == "-h") return Info::help;
    if (a == "--version") return Info::version;
  }
  return Info::none;
}

// Runs one command without any window: result JSON on stdout (exit 0) or the error
// string on stderr (exit 1).
int run_headless_call(app::AppState& state, const std::vector<std::string>& args) {
  if (args.size() < 2 || args.size() > 3) {
    std::cerr << "usage: candlewick [--data-dir DIR] call <command> ['<json args>']\n";
    return 2;
  }
  app::Request request;
  const std::string text = args.size() == 3 ? args[2] : "{}";
  if (!json_depth_within(text)) {
    std::cerr << "the arguments nest deeper than " << kMaxJsonDepth << " levels\n";
    return 2;
  }
  try {
    request.args = json::parse(text);
  } catch (const json::exception& e) {
    std::cerr << "the arguments are not valid JSON: " << e.what() << "\n";
    return 2;
  }
  const app::Answer answer = app::dispatch(state, args[1], request);
  if (!answer.ok) {
    std::cerr << answer.error << "\n";
    return 1;
  }
  std::cout << answer.value.dump() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  app::Settings settings;
  try {
    settings = app::parse_settings(args);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 2;
  }
  switch (info_wanted(args)) {
    case Info::help:
      std::cout << kUsage;
      return 0;
    case Info::version:
      std::cout << "candlewick " << core::kVersion << "\n";
      return 0;
    case Info::none:
      break;
  }
  const bool headless_call = !args.empty() && args[0] == "call";

  // --- shells (desktop window, or --serve for the browser shell) ---
  shell::ShellOptions shell_options;
  if (!headless_call) {
    try {
      shell_options = shell::parse_shell_args(args);
    } catch (const std::exception& e) {
      std::cerr << e.what() << " (candlewick --help lists the options)\n";
      return 2;
    }
    shell::prepare_shell(shell_options);
  }

  // A command's caller reads standard error; the desktop program also shows a dialog.
  const auto fail_to_start = [&](const std::string& message) {
    if (headless_call) std::cerr << message << "\n";
    else shell::report_startup_failure(message, shell_options);
  };

  // One program per data folder, settled before start-up touches anything in it: the
  // start-up tidying would otherwise remove a running program's unfinished imports.
  std::optional<app::InstanceLock> lock;
  std::filesystem::path data;
  try {
    data = app::data_folder(settings);
    lock = app::InstanceLock::acquire(data);
  } catch (const std::exception& e) {
    fail_to_start(e.what());
    return 1;
  }
  if (!lock) {
    // A second desktop start means "show me the program": the running console comes to the
    // front. A browser shell or a command has no console to show, so it is refused.
    if (!headless_call && !shell_options.serve && app::ring_doorbell(data)) {
      std::cerr << "Candlewick is already open on the data folder " << data.string()
                << "; its window was brought to the front.\n";
      return 0;
    }
    fail_to_start(app::folder_in_use_message(data));
    return 1;
  }
  // Listening before start-up, so a second start that finds the lock taken always finds the
  // doorbell too (rings wait in the socket until the console's main loop answers them).
  if (!headless_call && !shell_options.serve) shell_options.doorbell = app::open_doorbell(data);

  std::unique_ptr<app::AppState> state;
  try {
    state = app::start_up(settings);
  } catch (const std::exception& e) {
    fail_to_start(e.what());
    return 1;
  }

  if (headless_call) return run_headless_call(*state, args);
  return shell::run_shell(*state, shell_options);
}
