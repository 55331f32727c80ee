#pragma once
// The desktop shell: one GtkWindow with a WebKitWebView per window label, the pages
// served from the app:// scheme, media from a loopback media server, the menu bar, and
// commands run on
// the worker pools. No GTK type leaves shell/gtk.
#include <string>

#include "app/app_state.h"
#include "shell/host/host.h"

namespace shell {

// Opens the console window and runs until the last window closes, the operator quits,
// or SIGINT/SIGTERM arrives. Returns 2 when no display can be opened.
int run_desktop(app::AppState& app, const ShellOptions& options);

// Whether the machine has a GPU the web engine can composite with: a DRM render node (any
// Mesa or recent NVIDIA driver) or the NVIDIA driver's own device.
bool gpu_present();

// Sets what the toolkit and the web engine read from the environment as they start; call
// it before any thread starts (start-up runs workers) and before init_desktop. Without a
// GPU it turns GL off in GTK and the web engine's GPU buffer sharing: the screens are then
// drawn without compositing, and a window composited without a GPU would need both back.
void prepare_desktop_environment();

// Opens the display and sets what all our windows share (program name and class, icon);
// once, the first call decides. False when no display can be opened.
bool init_desktop();

// Shows why the desktop program cannot start in a dialog and waits for it to be closed;
// does nothing without a display. The caller also writes the message to standard error.
void show_startup_error(const std::string& message);

}  // namespace shell
