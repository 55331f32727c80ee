// candlewick [settings flags] [call <command> '<json args>' | --serve [PORT] ...]
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/registry.h"
#include "app/settings.h"
#include "app/startup.h"
#include "shell/run/runner.h"

namespace {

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

  std::unique_ptr<app::AppState> state;
  try {
    state = app::start_up(settings);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }

  if (!args.empty() && args[0] == "call") return run_headless_call(*state, args);

  // --- shells (desktop window, or --serve for the browser shell) ---
  shell::ShellOptions shell_options;
  try {
    shell_options = shell::parse_shell_args(args);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 2;
  }
  return shell::run_shell(*state, shell_options);
}
