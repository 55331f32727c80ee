#pragma once
// The desktop shell's one class, split by job over the files of shell/gtk:
//   gtk_shell.cpp  the main loop, work posted to it, and start-up
//   windows.cpp    windows by label, placement, window and view signals, events
//   schemes.cpp    the app:// scheme (pages, command bridge); media come from a MediaServer
//   dialogs.cpp    the file dialogs pages ask for
//   menu.cpp       the menu bar and the About box
// Private to shell/gtk: no GTK type leaves this folder.
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <glib-unix.h>
#include <libsoup/soup.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/errors.h"
#include "core/log.h"
#include "core/version.h"
#include "shell/geometry.h"
#include "shell/gtk/media_server.h"
#include "shell/gtk/webkit_compat.h"
#include "shell/host/host.h"
#include "shell/web_policy.h"
#include "util/files.h"
#include "util/strings.h"

namespace shell {

namespace fs = std::filesystem;
using gtk::Ref;
using Fn = std::function<void()>;

class GtkShell final : public Shell {
 public:
  GtkShell(fs::path ui, fs::path media)
      : m_ui(std::move(ui)), m_media(std::move(media)), m_main_thread(std::this_thread::get_id()) {}
  ~GtkShell() override;

  // doorbell: the listening socket a second start rings (app/instance.h), or -1.
  int run(app::AppState& app, int doorbell = -1);

  // ---- main thread ----
  void run_on_main(std::function<void()> fn) override {
    if (on_main_thread()) {
      if (!m_closed) run_guarded(fn);
      return;
    }
    std::lock_guard lock(m_post_mutex);
    if (m_closed) return;  // dropped: a waiting caller gets broken_promise
    // Always queued (never g_main_context_invoke, which may run fn right here on this
    // worker when the main loop is not running). GLib owns the boxed closure; the
    // destroy notify frees it on the main thread, run or not.
    g_idle_add_full(G_PRIORITY_DEFAULT, &GtkShell::run_boxed, new Boxed{this, std::move(fn)}, &GtkShell::free_boxed);
  }
  bool on_main_thread() const override { return std::this_thread::get_id() == m_main_thread; }
  void run_after(std::chrono::milliseconds delay, std::function<void()> fn) override {
    std::lock_guard lock(m_post_mutex);
    if (m_closed) return;
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), &GtkShell::run_boxed,
                       new Boxed{this, std::move(fn)}, &GtkShell::free_boxed);
  }

  // A window's time on screen counts from when its page has loaded: on a busy machine the
  // window is mapped well before anything is drawn in it.
  void run_after_shown(const std::string& label, std::chrono::milliseconds delay, std::function<void()> fn) override {
    run_on_main([this, label, delay, fn = std::move(fn)]() mutable {
      const auto it = m_windows.find(label);
      if (it == m_windows.end()) return;
      if (it->second->loaded) run_after(delay, std::move(fn));
      else it->second->after_shown.emplace_back(delay, std::move(fn));
    });
  }

  // ---- events ----
  void emit(const std::string& event, const ordered_json& payload) override { deliver(nullptr, event, payload); }
  void emit_to(const std::string& label, const std::string& event, const ordered_json& payload) override {
    deliver(&label, event, payload);
  }

  void set_appearance(const std::string& appearance) override;

  void set_menu(std::vector<Menu> menus, std::function<void(const std::string&)> on_menu) override {
    m_menus = std::move(menus);
    m_on_menu = std::move(on_menu);
  }

 protected:
  bool ensure_window_impl(const WindowOptions& win_opts) override;
  bool has_window_impl(const std::string& label) override { return m_windows.count(label) > 0; }
  std::vector<std::string> window_labels_impl() override {
    std::vector<std::string> out;
    for (const auto& [label, w] : m_windows) out.push_back(label);
    return out;
  }
  void set_fullscreen_impl(const std::string& label, bool on) override;
  void move_window_impl(const std::string& label, std::int64_t x, std::int64_t y) override;
  void resize_window_impl(const std::string& label, std::int64_t width, std::int64_t height) override;
  void show_window_impl(const std::string& label) override {
    Win& w = find(label);
    gtk_widget_show_all(GTK_WIDGET(w.window));
    gtk_widget_grab_focus(GTK_WIDGET(w.view));
  }
  void focus_window_impl(const std::string& label) override {
    Win& w = find(label);
    gtk_window_present(w.window);
    gtk_widget_grab_focus(GTK_WIDGET(w.view));
  }
  void close_window_impl(const std::string& label) override {
    const auto it = m_windows.find(label);
    if (it == m_windows.end()) return;
    gtk_widget_destroy(GTK_WIDGET(it->second->window));  // "destroy" does the rest
  }
  std::optional<Rect> window_rect_impl(const std::string& label) override;
  std::vector<Display> displays_impl() override;

 private:
  struct Boxed {
    GtkShell* shell;
    Fn fn;
  };
  struct Win {
    GtkShell* shell = nullptr;
    WindowOptions win_opts;
    GtkWindow* window = nullptr;  // owned by GTK (a toplevel lives until destroyed)
    WebKitWebView* view = nullptr;
    // Where we last put it, in logical pixels (GTK reports nothing useful before the
    // window is mapped).
    gint x = 0, y = 0, width = 0, height = 0;
    // Full screen drawn by ourselves when no window manager does it.
    bool emulated = false;
    gint saved_x = 0, saved_y = 0, saved_width = 0, saved_height = 0;
    guint32 last_drop = 0;
    // The page has finished loading; until then run_after_shown timers wait here.
    bool loaded = false;
    std::vector<std::pair<std::chrono::milliseconds, Fn>> after_shown;
  };

  static void run_guarded(const Fn& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      applog::write(applog::kError, e.what());
    }
  }
  static gboolean run_boxed(gpointer p) {
    auto* b = static_cast<Boxed*>(p);
    if (!b->shell->m_closed) run_guarded(b->fn);
    return G_SOURCE_REMOVE;
  }
  static void free_boxed(gpointer p) { delete static_cast<Boxed*>(p); }

  Win& find(const std::string& label) {
    const auto it = m_windows.find(label);
    if (it == m_windows.end()) throw core::ShellError("No window is labelled \"" + label + "\".");
    return *it->second;
  }
  Win* find_view(WebKitWebView* view) {
    for (auto& [label, w] : m_windows)
      if (w->view == view) return w.get();
    return nullptr;
  }

  std::vector<Screen> screens();
  bool wm_does_fullscreen();
  // The console: brought to the front for a second start; its place kept across starts.
  void present_console();
  void place_console(GtkWindow* window);
  void save_console_place();
  void note_console_place(GtkWindow* window);
  // Tooltips of the page under a dialog would stay on screen above it (the pointer never
  // leaves the page while the dialog is up), so they are taken down while it shows.
  static void hide_tooltips(WebKitWebView* view);
  void serve_print(WebKitURISchemeRequest* request, Win* w, const json& body);
  void deliver(const std::string* label, const std::string& event, const ordered_json& payload);
  GtkWidget* build_menu_bar(GtkWindow* window);

  // Signals (data: the Win or this).
  static void on_destroy(GtkWidget* widget, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer);
  static void on_view_close(WebKitWebView* view, gpointer data);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer win);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer);
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint,
                                    guint time, gpointer win);
  static void on_menu_item(GtkMenuItem* item, gpointer data);
  static gboolean on_stop_signal(gpointer data);
  static gboolean on_doorbell(gint fd, GIOCondition, gpointer data);
  static gboolean on_console_configure(GtkWidget* widget, GdkEvent*, gpointer data);
  static gboolean on_console_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data);

  // Schemes.
  static void on_app_request(WebKitURISchemeRequest* request, gpointer data);
  void serve_app(WebKitURISchemeRequest* request);
  void serve_dialog(WebKitURISchemeRequest* request, const std::string& body);
  void invoke(const Ref<WebKitURISchemeRequest>& request, const std::string& path, std::string body);

  fs::path m_ui;
  fs::path m_media;
  std::unique_ptr<MediaServer> m_media_server;  // from run() on
  std::string m_content_policy;                 // of every page, naming the media server
  std::thread::id m_main_thread;
  Host* m_host = nullptr;
  std::vector<Menu> m_menus;
  std::function<void(const std::string&)> m_on_menu;
  std::map<std::string, std::unique_ptr<Win>> m_windows;  // main thread only
  bool m_quitting = false;                                 // main thread only
  fs::path m_place_file;                                   // <data folder>/window.json
  ConsolePlace m_console_place;                            // main thread only
  bool m_console_placed = false;                           // m_console_place holds a real place
  std::optional<gboolean> m_system_dark;                   // the system's own choice, once changed

  // Once set, no more work reaches the main thread. Set under m_post_mutex, so a post
  // either lands before it (and is drained) or sees it (and is dropped).
  std::mutex m_post_mutex;
  std::atomic<bool> m_closed{false};
};

// Answers a scheme request with the body (schemes.cpp).
void respond(WebKitURISchemeRequest* request, int status, const std::string& type, std::string body,
             const std::vector<std::pair<std::string, std::string>>& headers = {});
void respond_text(WebKitURISchemeRequest* request, int status, const std::string& text);

}  // namespace shell
