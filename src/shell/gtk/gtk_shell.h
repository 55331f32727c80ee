#pragma once
// The desktop shell: one GtkWindow with a WebKitWebView per window label, the pages
// served from the app:// scheme, media from a loopback media server, the menu bar, and
// commands run on
// the worker pools. No GTK type leaves shell/gtk.
#include "app/app_state.h"
#include "shell/host/host.h"

namespace shell {

// Opens the console window and runs until the last window closes, the operator quits,
// or SIGINT/SIGTERM arrives. Returns 2 when no display can be opened.
int run_desktop(app::AppState& app, const ShellOptions& options);

}  // namespace shell
