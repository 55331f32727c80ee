// What every window of the desktop program shares before the first one opens: the
// program's name and icon, the settings its libraries start with, and the dialog a start-up
// failure is shown in.
#include <gtk/gtk.h>

#include <filesystem>

#include "app/settings.h"
#include "core/environment.h"
#include "core/version.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/web.h"

namespace shell {

bool gpu_present() {
  static const bool found = [] {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
      if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    return std::filesystem::exists("/dev/nvidia0", ec);
  }();
  return found;
}

void prepare_desktop_environment() {
  if (gpu_present()) return;
  // Without a GPU no window is composited (see ensure_window_impl), so nothing is drawn
  // with GL. GTK would still probe GLX as it opens the display, and the web engine would
  // still set up the sharing of GPU buffers between its processes: start-up work for
  // nothing in the program and in each web process (they inherit these settings), about a
  // tenth of the cold start on two cores. The programs the opener starts for the user do
  // not get them.
  core::set_own_variable("GDK_GL", "disable");
  core::set_own_variable("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
}

bool init_desktop() {
  static const bool ready = [] {
  // The program name becomes the X11 WM_CLASS and the Wayland app id: set to the
  // application id, the desktop picks the installed entry (and its icon) for our windows.
  g_set_prgname(app::kAppId);
  g_set_application_name(core::kAppName);
  if (!gtk_init_check(nullptr, nullptr)) return false;
  // Both halves of WM_CLASS the same (GDK capitalises the class while it starts), so
  // StartupWMClass in the desktop entry matches whichever half a desktop compares.
  gdk_set_program_class(app::kAppId);
  // Installed, the icon theme finds the icon in share/icons. A build run in place, or an
  // installation under a prefix the desktop does not search, has the same drawing among
  // its pages.
  const std::filesystem::path icons = web::ui_root() / "icons";
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  const bool installed = gtk_icon_theme_has_icon(theme, app::kAppId);
  // The search path lets the About box find the drawing by name; window icons come from
  // theme folders only, so without an installed icon they are rendered from the file.
  gtk_icon_theme_append_search_path(theme, icons.c_str());
  if (installed) {
    gtk_window_set_default_icon_name(app::kAppId);
  } else {
    const std::string svg = (icons / (std::string(app::kAppId) + ".svg")).string();
    GList* list = nullptr;
    for (const int size : {16, 32, 48, 64, 128, 256})
      if (GdkPixbuf* icon = gdk_pixbuf_new_from_file_at_size(svg.c_str(), size, size, nullptr))
        list = g_list_append(list, icon);
    if (list != nullptr) gtk_window_set_default_icon_list(list);
    g_list_free_full(list, g_object_unref);
  }
  return true;
  }();
  return ready;
}

void show_startup_error(const std::string& message) {
  if (!init_desktop()) return;  // no display: standard error is all there is
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                                             "%s could not start", core::kAppName);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), core::kAppName);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace shell
