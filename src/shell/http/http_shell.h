#pragma once
// The browser shell: the program's pages, the command bridge and the event bus over
// HTTP on 127.0.0.1, for a machine without a display, for end-to-end tests, and as a
// browser source for streaming software.
#include "app/app_state.h"
#include "shell/host/host.h"

namespace shell {

// Serves until SIGINT or SIGTERM; prints the address (with its one-time token) first.
int run_browser(app::AppState& app, const ShellOptions& options);

}  // namespace shell
