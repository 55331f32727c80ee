/*
 * Turns the shell's menu descriptions into a GTK menu bar and acts on the items chosen. The bar is
 * built while the console window is being created, so m_menus must be filled before then. Items
 * with an id share one handler, which deals with About and Quit itself and passes other ids to
 * m_on_menu.
 */
#include "app/settings.h"
#include "shell/gtk/desktop_shell.h"

namespace shell {

namespace {

// "Ctrl+Shift+N" → "<Control><Shift>n" for gtk_accelerator_parse.
std::string gtk_accelerator(const std::string& text) {
  std::string out, key;
  std::size_t start = 0;
  // The last part sets start past the end, which stops the loop: for "Ctrl+N" start goes 0, 5, 7.
  // An empty text makes one pass and gives an empty key.
  while (start <= text.size()) {
    const std::size_t plus = std::min(text.find('+', start), text.size());
    const std::string part = text.substr(start, plus - start);
    if (plus == text.size()) {
      key = part;
    } else if (part == "Ctrl" || part == "CmdOrCtrl") {
      out += "<Control>";
    } else if (part == "Shift") {
      out += "<Shift>";
    } else if (part == "Alt") {
      out += "<Alt>";
    }
    start = plus + 1;
  }
  // Longer key names such as "F11" keep their case, because GDK looks key names up
  // case-sensitively.
  return out + (key.size() == 1 ? strings::ascii_lower(key) : key);
}

}  // namespace

GtkWidget* GtkShell::build_menu_bar(GtkWindow* window) {
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(window, accel);
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& menu : m_menus) {
    GtkWidget* top = gtk_menu_item_new_with_label(menu.title.c_str());
    GtkWidget* sub = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(sub), accel);
    for (const auto& item : menu.items) {
      // An empty id marks a separator; its other fields are ignored.
      if (item.id.empty()) {
        gtk_menu_shell_append(GTK_MENU_SHELL(sub), gtk_separator_menu_item_new());
        continue;
      }
      GtkWidget* mi = gtk_menu_item_new_with_label(item.text.c_str());
      // The id rides on the item; GLib frees the copy with the item.
      g_object_set_data_full(G_OBJECT(mi), "candlewick-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(mi, "activate", G_CALLBACK(&GtkShell::on_menu_item), this);
      if (!item.accelerator.empty()) {
        guint key = 0;
        GdkModifierType mods{};
        gtk_accelerator_parse(gtk_accelerator(item.accelerator).c_str(), &key, &mods);
        // key stays 0 when the text could not be parsed; the item then works without a shortcut.
        if (key != 0) gtk_widget_add_accelerator(mi, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(sub), mi);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), sub);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  // The window holds its own reference to the group, so only the one from creation is dropped.
  g_object_unref(accel);
  return bar;
}

void GtkShell::on_menu_item(GtkMenuItem* item, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "candlewick-id"));
  if (id == nullptr) return;
  const std::string which = id;
  if (which == kMenuAbout) {
    GtkWindow* parent = self->m_windows.count("main") ? self->m_windows.at("main")->window : nullptr;
    gtk_show_about_dialog(parent, "program-name", core::kAppName, "version", core::kVersion, "logo-icon-name",
                          app::kAppId, "comments",
                          "Songs, Bible verses and custom slides for church projection and streaming\n\n"
                          "Cross-reference data from OpenBible.info (www.openbible.info), licensed CC BY 4.0.\n"
                          "Malayalam Bible (Sathyavedapusthakam 1910) digitised by TFBF volunteers.",
                          nullptr);
  } else if (which == kMenuQuit) {
    // Set before the loop ends, so on_destroy does not quit a second time and ensure_window_impl
    // refuses new windows.
    self->m_quitting = true;
    gtk_main_quit();
  } else if (self->m_on_menu) {
    self->m_on_menu(which);
  }
}

}  // namespace shell
