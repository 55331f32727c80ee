#pragma once
// What both shells share once a shell runs: the worker pools commands run on, the
// bridge from a page's call to app::dispatch, page-sent events, and the menu bar's
// items. Each shell owns one Host for its lifetime.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/pool.h"
#include "shell/host/bridge.h"
#include "shell/shell.h"

namespace shell {

// What the command line chose (see shell/run/runner.h).
struct ShellOptions {
  bool serve = false;
  int port = 0;                   // 0: the system picks a free port
  std::vector<Display> displays;  // browser shell only; empty: one 1920x1080 display
  // Desktop only: the listening socket a second start rings to have the console shown
  // (app/instance.h), or -1.
  int doorbell = -1;
};

// Menu item ids the shells handle themselves.
inline constexpr const char* kMenuAbout = "about";
inline constexpr const char* kMenuQuit = "quit";

// The menu bar: File (New Event, New Song, separator, Quit) and Help (About Candlewick).
std::vector<Menu> app_menus();
// The event a menu item emits ("new-song" → "menu:new-song"), or nullopt.
std::optional<std::string> menu_event(const std::string& id);

class Host {
 public:
  // Sets app.shell, installs the window watchers and the menu handler (main thread).
  Host(app::AppState& app, Shell& shell);
  // Waits for running commands, then clears app.shell.
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Any thread. Runs the command on its pool (blocking commands on the blocking pool)
  // and calls done with the envelope on that worker thread.
  void invoke(bridge::Call call, std::function<void(std::string envelope)> done);
  // Any thread. A page's {"event", "payload", "target"} post: emits it and answers an
  // envelope (an error for a malformed post).
  std::string page_emit(const std::string& body);

 private:
  app::AppState& m_app;
  Shell& m_shell;
  std::optional<app::WorkerPools> m_pools;  // emptied (joined) before app.shell is cleared
};

}  // namespace shell
