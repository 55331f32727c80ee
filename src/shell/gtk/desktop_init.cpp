// What every window of the desktop program shares before the first one opens: the
// program's name and icon, and the dialog a start-up failure is shown in.
#include <gtk/gtk.h>

#include <filesystem>

#include "app/settings.h"
#include "core/version.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/web.h"

namespace shell {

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
