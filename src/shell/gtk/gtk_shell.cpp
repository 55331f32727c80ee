#include "shell/gtk/gtk_shell.h"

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
#include <thread>

#include "app/errors.h"
#include "app/log.h"
#include "app/version.h"
#include "shell/geometry.h"
#include "shell/gtk/webkit_compat.h"
#include "shell/web.h"

namespace shell {

namespace {

namespace fs = std::filesystem;
using gtk::Ref;

// The largest request body a page may send (a thumbnail is at most 600 kB).
constexpr std::size_t kMaxBody = 64u << 20;
// Ranges of a media file up to this size are answered from memory; longer ones are
// shortened to it (a partial answer the player simply continues from).
constexpr std::uint64_t kMaxRangeInMemory = 8u << 20;

using Fn = std::function<void()>;

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

// "Ctrl+Shift+N" → "<Control><Shift>n" for gtk_accelerator_parse.
std::string gtk_accelerator(const std::string& text) {
  std::string out, key;
  std::size_t start = 0;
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
  return out + (key.size() == 1 ? lower(key) : key);
}

class GtkShell final : public Shell {
 public:
  GtkShell(fs::path ui, fs::path media)
      : m_ui(std::move(ui)), m_media(std::move(media)), m_main_thread(std::this_thread::get_id()) {}
  ~GtkShell() override;

  int run(app::AppState& app);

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

  // ---- events ----
  void emit(const std::string& event, const ordered_json& payload) override { deliver(nullptr, event, payload); }
  void emit_to(const std::string& label, const std::string& event, const ordered_json& payload) override {
    deliver(&label, event, payload);
  }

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
  std::vector<std::string> file_dialog_impl(const std::string& parent_label, const FileDialog& dialog) override;
  void print_window_impl(const std::string& label) override {
    Win& w = find(label);
    Ref<WebKitPrintOperation> op = Ref<WebKitPrintOperation>::adopt(webkit_print_operation_new(w.view));
    webkit_print_operation_run_dialog(op.get(), w.window);
  }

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
    if (it == m_windows.end()) throw app::ShellError("No window is labelled \"" + label + "\".");
    return *it->second;
  }
  Win* find_view(WebKitWebView* view) {
    for (auto& [label, w] : m_windows)
      if (w->view == view) return w.get();
    return nullptr;
  }

  std::vector<Screen> screens();
  bool wm_does_fullscreen();
  void deliver(const std::string* label, const std::string& event, const ordered_json& payload);
  GtkWidget* build_menu_bar(GtkWindow* window);

  // Signals (data: the Win or this).
  static void on_destroy(GtkWidget* widget, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer);
  static void on_view_close(WebKitWebView* view, gpointer data);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer);
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint,
                                    guint time, gpointer win);
  static void on_menu_item(GtkMenuItem* item, gpointer data);
  static gboolean on_stop_signal(gpointer data);

  // Schemes.
  static void on_app_request(WebKitURISchemeRequest* request, gpointer data);
  static void on_asset_request(WebKitURISchemeRequest* request, gpointer data);
  void serve_app(WebKitURISchemeRequest* request);
  void serve_asset(WebKitURISchemeRequest* request);
  void serve_dialog(WebKitURISchemeRequest* request, const std::string& body);
  void invoke(const Ref<WebKitURISchemeRequest>& request, const std::string& path, std::string body);

  fs::path m_ui;
  fs::path m_media;
  std::thread::id m_main_thread;
  Host* m_host = nullptr;
  std::vector<Menu> m_menus;
  std::function<void(const std::string&)> m_on_menu;
  std::map<std::string, std::unique_ptr<Win>> m_windows;  // main thread only
  bool m_quitting = false;                                 // main thread only

  // Once set, no more work reaches the main thread. Set under m_post_mutex, so a post
  // either lands before it (and is drained) or sees it (and is dropped).
  std::mutex m_post_mutex;
  std::atomic<bool> m_closed{false};
};

// ---- responses ---------------------------------------------------------------------------

void respond(WebKitURISchemeRequest* request, int status, const std::string& type, std::string body,
             const std::vector<std::pair<std::string, std::string>>& headers = {}) {
  const gsize size = body.size();
  gchar* copy = static_cast<gchar*>(g_malloc(size ? size : 1));
  if (size) memcpy(copy, body.data(), size);
  Ref<GInputStream> stream = Ref<GInputStream>::adopt(g_memory_input_stream_new_from_data(copy, size, g_free));
  Ref<WebKitURISchemeResponse> response =
      Ref<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // The header list replaces the response's headers, so it repeats the content type.
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Content-Type", type.c_str());
  soup_message_headers_append(h, "Content-Security-Policy", web::content_policy(web::ShellKind::desktop).c_str());
  soup_message_headers_append(h, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(h, "Cache-Control", "no-store");
  for (const auto& [k, v] : headers) soup_message_headers_append(h, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), h);  // takes h
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void respond_text(WebKitURISchemeRequest* request, int status, const std::string& text) {
  respond(request, status, "text/plain; charset=utf-8", text);
}

// The URI's path (still percent-encoded) for our host, or nullopt for any other host.
std::optional<std::string> local_path(WebKitURISchemeRequest* request, const char* scheme) {
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string prefix = std::string(scheme) + "://localhost";
  if (uri.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  uri = uri.substr(prefix.size());
  uri = uri.substr(0, uri.find_first_of("?#"));
  if (uri.empty()) uri = "/";
  if (uri.front() != '/') return std::nullopt;
  return uri;
}

std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request) {
  std::map<std::string, std::string> out;
  SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request);
  if (h == nullptr) return out;
  soup_message_headers_foreach(
      h,
      [](const char* name, const char* value, gpointer data) {
        (*static_cast<std::map<std::string, std::string>*>(data))[lower(name)] = value;
      },
      &out);
  return out;
}

// The desktop smoke test drives the console through a script of its own: with
// CANDLEWICK_TEST_SCRIPT naming a file, that file runs in the console page once it has
// loaded (it reaches the program only through the page's own bridge).
void add_test_script(WebKitUserContentManager* content) {
  const char* path = std::getenv("CANDLEWICK_TEST_SCRIPT");
  if (path == nullptr || *path == '\0') return;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "CANDLEWICK_TEST_SCRIPT: cannot read " << path << "\n";
    return;
  }
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// ---- the shell ---------------------------------------------------------------------------

GtkShell::~GtkShell() {
  for (auto& [label, w] : m_windows) g_signal_handlers_disconnect_by_data(w->window, w.get());
  for (auto& [label, w] : m_windows) gtk_widget_destroy(GTK_WIDGET(w->window));
  m_windows.clear();
}

std::vector<Screen> GtkShell::screens() {
  std::vector<Screen> out;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return out;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  GdkRectangle primary_rect{};
  if (primary) gdk_monitor_get_geometry(primary, &primary_rect);
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    GdkRectangle g{};
    gdk_monitor_get_geometry(m, &g);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(m));
    Screen s;
    s.logical = {g.x, g.y, g.width, g.height};
    const Rect phys = physical_rect(s.logical, scale);
    const char* model = gdk_monitor_get_model(m);
    s.display = {i, model ? model : "", phys.x, phys.y, phys.width, phys.height,
                 primary != nullptr && g.x == primary_rect.x && g.y == primary_rect.y, scale};
    out.push_back(s);
  }
  return out;
}

std::vector<Display> GtkShell::displays_impl() {
  std::vector<Display> out;
  for (const auto& s : screens()) out.push_back(s.display);
  return out;
}

bool GtkShell::wm_does_fullscreen() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (GDK_IS_X11_DISPLAY(display))
    return gdk_x11_screen_supports_net_wm_hint(gdk_display_get_default_screen(display),
                                                gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
#endif
  return true;
}

bool GtkShell::ensure_window_impl(const WindowOptions& win_opts) {
  if (m_windows.count(win_opts.label)) return false;
  if (m_quitting) throw app::ShellError("The program is closing.");
  auto win = std::make_unique<Win>();
  win->shell = this;
  win->win_opts = win_opts;
  win->width = win_opts.width;
  win->height = win_opts.height;
  const auto list = screens();
  if (!list.empty()) {
    win->x = static_cast<gint>(list.front().logical.x);
    win->y = static_cast<gint>(list.front().logical.y);
  }

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, win_opts.title.c_str());
  gtk_window_set_default_size(window, win_opts.width, win_opts.height);
  if (win_opts.min_width > 0 || win_opts.min_height > 0) {
    GdkGeometry g{};
    g.min_width = win_opts.min_width;
    g.min_height = win_opts.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &g, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(window, win_opts.decorated);
  gtk_window_set_keep_above(window, win_opts.keep_above);
  gtk_window_set_focus_on_map(window, win_opts.focus_on_map);
  gtk_window_set_accept_focus(window, win_opts.focus_on_map);
  gtk_window_set_skip_taskbar_hint(window, win_opts.skip_taskbar);
  gtk_window_move(window, win->x, win->y);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, std::getenv("CANDLEWICK_DEVTOOLS") != nullptr);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, web::trace_enabled());
  Ref<WebKitUserContentManager> content = Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  if (win_opts.label == "main") add_test_script(content.get());
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                                     webkit_web_context_get_default(), "settings", settings,
                                                     "user-content-manager", content.get(), nullptr));
  g_object_unref(settings);
  // The page's own colour before it has drawn, so an output never flashes white.
  GdkRGBA bg{1, 1, 1, 1};
  if (win_opts.page == "output.html") bg = {0, 0, 0, 1};
  if (win_opts.page == "identify.html") bg = {0x0b / 255.0, 0x1d / 255.0, 0x3a / 255.0, 1};
  webkit_web_view_set_background_color(view, &bg);

  if (win_opts.label == "main" && !m_menus.empty()) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), build_menu_bar(window), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
  } else {
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  }

  win->window = window;
  win->view = view;
  Win* w = win.get();
  m_windows.emplace(win_opts.label, std::move(win));

  g_signal_connect(window, "destroy", G_CALLBACK(&GtkShell::on_destroy), w);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), w);
  g_signal_connect(view, "close", G_CALLBACK(&GtkShell::on_view_close), w);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&GtkShell::on_web_process_terminated), w);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(&GtkShell::on_drag_data_received), w);

  const std::string uri = std::string(web::kAppOrigin) + "/" + win_opts.page + "?label=" + win_opts.label;
  webkit_web_view_load_uri(view, uri.c_str());
  return true;
}

GtkWidget* GtkShell::build_menu_bar(GtkWindow* window) {
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(window, accel);
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& menu : m_menus) {
    GtkWidget* top = gtk_menu_item_new_with_label(menu.title.c_str());
    GtkWidget* sub = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(sub), accel);
    for (const auto& item : menu.items) {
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
        if (key != 0) gtk_widget_add_accelerator(mi, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(sub), mi);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), sub);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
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
    gtk_show_about_dialog(parent, "program-name", app::kAppName, "version", app::kVersion, "comments",
                          "Songs, Bible verses and custom slides for church projection and streaming\n\n"
                          "Cross-reference data from OpenBible.info (www.openbible.info), licensed CC BY 4.0.\n"
                          "Malayalam Bible (Sathyavedapusthakam 1910) digitised by TFBF volunteers.",
                          nullptr);
  } else if (which == kMenuQuit) {
    self->m_quitting = true;
    gtk_main_quit();
  } else if (self->m_on_menu) {
    self->m_on_menu(which);
  }
}

void GtkShell::on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<Win*>(data);
  GtkShell* self = w->shell;
  const std::string label = w->win_opts.label;
  // Disconnect handlers to avoid callbacks invoked during destruction.
  g_signal_handlers_disconnect_by_data(w->view, w);
  g_signal_handlers_disconnect_by_data(w->window, w);
  self->m_windows.erase(label);  // frees w
  self->notify_destroyed(label);
  if (self->m_windows.empty() && !self->m_quitting) {
    self->m_quitting = true;
    gtk_main_quit();
  }
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Windows are opened by commands, never by a page.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string u = uri ? uri : "";
    // Pages stay on our own scheme: a link or a dropped file must not replace the
    // console with something else.
    if (u.rfind(std::string(web::kAppOrigin) + "/", 0) != 0 && u != "about:blank") {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

void GtkShell::on_view_close(WebKitWebView*, gpointer data) {
  // window.close() from the page.
  gtk_widget_destroy(GTK_WIDGET(static_cast<Win*>(data)->window));
}

void GtkShell::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
  auto* w = static_cast<Win*>(data);
  applog::write(applog::kError, "the page of window " + w->win_opts.label + " stopped; loading it again");
  webkit_web_view_reload(view);
}

void GtkShell::on_drag_data_received(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint,
                                     guint time, gpointer p) {
  auto* w = static_cast<Win*>(p);
  gchar** uris = gtk_selection_data_get_uris(data);
  if (uris == nullptr) return;
  ordered_json paths = ordered_json::array();
  for (gchar** u = uris; *u; ++u) {
    gchar* file = g_filename_from_uri(*u, nullptr, nullptr);
    if (file) {
      paths.push_back(file);
      g_free(file);
    }
  }
  g_strfreev(uris);
  // WebKit asks for the data more than once per drop; report each drop once.
  if (paths.empty() || time == w->last_drop) return;
  w->last_drop = time;
  ordered_json payload;
  payload["paths"] = paths;
  payload["x"] = x;
  payload["y"] = y;
  w->shell->emit_to(w->win_opts.label, "shell:file-drop", payload);
}

void GtkShell::deliver(const std::string* label, const std::string& event, const ordered_json& payload) {
  ordered_json message;
  message["event"] = event;
  message["payload"] = payload;
  // The data goes into the page as JSON made by the JSON library, never spliced text.
  const std::string script = "window.dispatchEvent(new CustomEvent('candlewick:event', {detail: " +
                             message.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + "}));";
  run_on_main([this, target = label ? std::optional<std::string>(*label) : std::nullopt, script] {
    for (auto& [l, w] : m_windows)
      if (!target || *target == l) gtk::run_script(w->view, script);
  });
}

// ---- placement ---------------------------------------------------------------------------

void GtkShell::move_window_impl(const std::string& label, std::int64_t x, std::int64_t y) {
  Win& w = find(label);
  const Point p = logical_point(screens(), x, y);
  w.x = static_cast<gint>(p.x);
  w.y = static_cast<gint>(p.y);
  gtk_window_move(w.window, w.x, w.y);
}

void GtkShell::resize_window_impl(const std::string& label, std::int64_t width, std::int64_t height) {
  Win& w = find(label);
  const auto list = screens();
  const Point at = physical_point(list, w.x, w.y);
  const Screen* s = screen_at(list, at.x, at.y);
  const int scale = s ? s->display.scale : 1;
  w.width = static_cast<gint>(logical_length(width, scale));
  w.height = static_cast<gint>(logical_length(height, scale));
  gtk_window_set_default_size(w.window, w.width, w.height);
  gtk_window_resize(w.window, w.width, w.height);
}

void GtkShell::set_fullscreen_impl(const std::string& label, bool on) {
  Win& w = find(label);
  const auto list = screens();
  const Point at = physical_point(list, w.x, w.y);
  const Screen* s = screen_at(list, at.x, at.y);
  if (!on) {
    if (w.emulated) {
      w.emulated = false;
      gtk_window_set_decorated(w.window, w.win_opts.decorated);
      gtk_window_set_keep_above(w.window, w.win_opts.keep_above);
      w.x = w.saved_x;
      w.y = w.saved_y;
      w.width = w.saved_width;
      w.height = w.saved_height;
      gtk_window_move(w.window, w.x, w.y);
      gtk_window_resize(w.window, w.width, w.height);
    } else {
      gtk_window_unfullscreen(w.window);
    }
    return;
  }
  if (wm_does_fullscreen()) {
    if (s)
      gtk_window_fullscreen_on_monitor(w.window, gtk_window_get_screen(w.window), s->display.index);
    else
      gtk_window_fullscreen(w.window);
    return;
  }
  // Without a window manager (a kiosk X session) nobody honours the full-screen request,
  // so cover the display ourselves: no frame, the display's exact rectangle, on top.
  if (s == nullptr || w.emulated) return;
  w.emulated = true;
  w.saved_x = w.x;
  w.saved_y = w.y;
  w.saved_width = w.width;
  w.saved_height = w.height;
  gtk_window_set_decorated(w.window, FALSE);
  gtk_window_set_keep_above(w.window, TRUE);
  w.x = static_cast<gint>(s->logical.x);
  w.y = static_cast<gint>(s->logical.y);
  w.width = static_cast<gint>(s->logical.width);
  w.height = static_cast<gint>(s->logical.height);
  gtk_window_move(w.window, w.x, w.y);
  gtk_window_set_default_size(w.window, w.width, w.height);
  gtk_window_resize(w.window, w.width, w.height);
}

std::optional<Rect> GtkShell::window_rect_impl(const std::string& label) {
  const auto it = m_windows.find(label);
  if (it == m_windows.end()) return std::nullopt;
  Win& w = *it->second;
  gint x = w.x, y = w.y, width = w.width, height = w.height;
  if (gtk_widget_get_mapped(GTK_WIDGET(w.window))) {
    gtk_window_get_position(w.window, &x, &y);
    gtk_window_get_size(w.window, &width, &height);
  }
  const auto list = screens();
  const Point p = physical_point(list, x, y);
  const Screen* s = screen_at(list, p.x, p.y);
  const int scale = s ? s->display.scale : 1;
  return Rect{p.x, p.y, static_cast<std::int64_t>(width) * scale, static_cast<std::int64_t>(height) * scale};
}

// ---- dialogs -----------------------------------------------------------------------------

GtkFileChooserNative* make_chooser(GtkWindow* parent, const FileDialog& d) {
  const bool save = d.kind == FileDialog::Kind::save;
  const std::string title = !d.title.empty() ? d.title : save ? "Save" : "Open";
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.c_str(), parent, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                                  save ? "_Save" : "_Open", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(fc, !save && d.multiple);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    if (!d.default_name.empty()) gtk_file_chooser_set_current_name(fc, d.default_name.c_str());
  }
  for (const auto& f : d.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      // Case-insensitive: "*.[jJ][pP][gG]".
      std::string pattern = "*.";
      for (const char c : ext) {
        if (g_ascii_isalpha(c)) {
          pattern += '[';
          pattern += g_ascii_tolower(c);
          pattern += g_ascii_toupper(c);
          pattern += ']';
        } else {
          pattern += c;
        }
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(fc, filter);  // takes the floating reference
  }
  return chooser;
}

std::vector<std::string> chosen_paths(GtkFileChooser* fc) {
  std::vector<std::string> out;
  GSList* files = gtk_file_chooser_get_filenames(fc);
  for (GSList* f = files; f; f = f->next) {
    out.emplace_back(static_cast<char*>(f->data));
    g_free(f->data);
  }
  g_slist_free(files);
  return out;
}

FileDialog dialog_from_json(const json& j) {
  FileDialog d;
  d.kind = j.value("kind", std::string("open")) == "save" ? FileDialog::Kind::save : FileDialog::Kind::open;
  d.multiple = j.value("multiple", false);
  d.title = j.value("title", std::string());
  d.default_name = j.value("defaultName", std::string());
  if (j.contains("filters") && j["filters"].is_array()) {
    for (const auto& f : j["filters"]) {
      if (!f.is_object()) continue;
      FileFilter filter;
      filter.name = f.value("name", std::string());
      if (f.contains("extensions") && f["extensions"].is_array())
        for (const auto& e : f["extensions"])
          if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
      d.filters.push_back(filter);
    }
  }
  return d;
}

std::vector<std::string> GtkShell::file_dialog_impl(const std::string& parent_label, const FileDialog& dialog) {
  GtkWindow* parent = m_windows.count(parent_label) ? m_windows.at(parent_label)->window : nullptr;
  Ref<GtkFileChooserNative> chooser = Ref<GtkFileChooserNative>::adopt(make_chooser(parent, dialog));
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get())) != GTK_RESPONSE_ACCEPT) return {};
  return chosen_paths(GTK_FILE_CHOOSER(chooser.get()));
}

void GtkShell::serve_dialog(WebKitURISchemeRequest* request, const std::string& body) {
  FileDialog d;
  try {
    d = dialog_from_json(json::parse(body));
  } catch (const std::exception&) {
    respond(request, 200, "application/json; charset=utf-8", bridge::error_envelope("The dialog request is not valid."));
    return;
  }
  Win* w = find_view(webkit_uri_scheme_request_get_web_view(request));
  GtkFileChooserNative* chooser = make_chooser(w ? w->window : nullptr, d);
  // The request is answered when the operator has chosen; it holds its own reference.
  g_object_set_data_full(G_OBJECT(chooser), "candlewick-request", g_object_ref(request), g_object_unref);
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer) {
                     auto* req = static_cast<WebKitURISchemeRequest*>(
                         g_object_get_data(G_OBJECT(dialog), "candlewick-request"));
                     ordered_json paths = ordered_json::array();
                     if (response == GTK_RESPONSE_ACCEPT)
                       for (const auto& p : chosen_paths(GTK_FILE_CHOOSER(dialog))) paths.push_back(p);
                     respond(req, 200, "application/json; charset=utf-8",
                             bridge::envelope(app::Answer{true, paths, {}}));
                     g_object_unref(dialog);  // the reference make_chooser returned
                   }),
                   nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// ---- schemes -----------------------------------------------------------------------------

void GtkShell::on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<GtkShell*>(data)->serve_app(request);
}

void GtkShell::on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<GtkShell*>(data)->serve_asset(request);
}

void GtkShell::invoke(const Ref<WebKitURISchemeRequest>& request, const std::string& path, std::string body) {
  bridge::Call call;
  call.command = web::percent_decode(path.substr(web::kIpcPrefix.size())).value_or("");
  call.headers = request_headers(request.get());
  call.content_type = call.headers.count("content-type") ? call.headers.at("content-type") : "";
  call.body = std::move(body);
  // The command runs on a worker; the answer is sent from the main thread. The request
  // reference moves into the main-thread closure, so the last unref (which may finalize
  // the request) happens there, not on the worker.
  m_host->invoke(std::move(call), [this, held = request](std::string envelope) mutable {
    run_on_main([held = std::move(held), envelope = std::move(envelope)] {
      respond(held.get(), 200, "application/json; charset=utf-8", envelope);
    });
  });
}

void GtkShell::serve_app(WebKitURISchemeRequest* request) {
  const auto path = local_path(request, web::kAppScheme);
  if (!path) return respond_text(request, 403, "Forbidden");
  const char* m = webkit_uri_scheme_request_get_http_method(request);
  const std::string method = m ? m : "GET";

  const bool ipc = path->rfind(web::kIpcPrefix, 0) == 0;
  if (ipc || *path == web::kEmitPath || *path == web::kDialogPath) {
    if (method != "POST") return respond_text(request, 405, "Method Not Allowed");
    Ref<WebKitURISchemeRequest> held = Ref<WebKitURISchemeRequest>::share(request);
    gtk::BodyReader::start(request, kMaxBody, [this, held, path = *path, ipc](std::string body, bool too_large) {
      if (too_large)
        return respond(held.get(), 200, "application/json; charset=utf-8",
                       bridge::error_envelope("The request is too large."));
      if (ipc) return invoke(held, path, std::move(body));
      if (path == web::kEmitPath)
        return respond(held.get(), 200, "application/json; charset=utf-8", m_host->page_emit(body));
      serve_dialog(held.get(), body);
    });
    return;
  }
  if (*path == web::kConfigPath)
    return respond(request, 200, "text/javascript; charset=utf-8", web::config_script(web::ShellKind::desktop, web::trace_enabled()));

  const auto r = web::resolve_page(m_ui, *path);
  if (r.access == web::Access::not_found) return respond_text(request, 404, "Not found");
  if (r.access != web::Access::ok) return respond_text(request, 403, "Forbidden");
  std::ifstream in(r.file, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  respond(request, 200, web::mime_type(r.file), std::move(content));
}

void GtkShell::serve_asset(WebKitURISchemeRequest* request) {
  // Media are shown in pages of the app origin; pictures drawn into a canvas (thumbnails)
  // need the answer to say that origin may read them.
  const std::vector<std::pair<std::string, std::string>> cors = {{"Access-Control-Allow-Origin", web::kAppOrigin}};
  const auto path = local_path(request, web::kAssetScheme);
  if (!path) return respond(request, 403, "text/plain; charset=utf-8", "Forbidden", cors);
  const auto r = web::resolve_media(m_media, std::string_view(*path).substr(1));
  if (r.access == web::Access::not_found) return respond(request, 404, "text/plain; charset=utf-8", "Not found", cors);
  if (r.access != web::Access::ok) return respond(request, 403, "text/plain; charset=utf-8", "Forbidden", cors);

  std::error_code ec;
  const std::uint64_t size = fs::file_size(r.file, ec);
  if (ec) return respond(request, 404, "text/plain; charset=utf-8", "Not found", cors);
  const auto headers = request_headers(request);
  web::ByteRange range{0, size == 0 ? 0 : size - 1};
  bool ranged = false;
  if (const auto it = headers.find("range"); it != headers.end()) {
    if (const auto r = web::parse_range(it->second, size)) {
      range = *r;
      ranged = true;
    }
  }
  auto h = cors;
  h.emplace_back("Accept-Ranges", "bytes");

  Ref<GFile> file = Ref<GFile>::adopt(g_file_new_for_path(r.file.c_str()));
  Ref<GFileInputStream> in = Ref<GFileInputStream>::adopt(g_file_read(file.get(), nullptr, nullptr));
  if (!in) return respond(request, 403, "text/plain; charset=utf-8", "Forbidden", h);

  int status = 200;
  std::uint64_t first = 0, length = size;
  if (ranged) {
    status = 206;
    first = range.first;
    length = range.last - range.first + 1;
    if (range.last + 1 < size) {
      // A range that stops before the end is read here, since the answer stream must end
      // exactly where the range does.
      length = std::min(length, kMaxRangeInMemory);
      std::string bytes(length, '\0');
      g_seekable_seek(G_SEEKABLE(in.get()), static_cast<goffset>(first), G_SEEK_SET, nullptr, nullptr);
      gsize got = 0;
      g_input_stream_read_all(G_INPUT_STREAM(in.get()), bytes.data(), length, &got, nullptr, nullptr);
      bytes.resize(got);
      h.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(first + got - 1) + "/" +
                                          std::to_string(size));
      return respond(request, 206, web::mime_type(r.file), std::move(bytes), h);
    }
    g_seekable_seek(G_SEEKABLE(in.get()), static_cast<goffset>(first), G_SEEK_SET, nullptr, nullptr);
    h.emplace_back("Content-Range",
                   "bytes " + std::to_string(first) + "-" + std::to_string(size - 1) + "/" + std::to_string(size));
  }
  Ref<WebKitURISchemeResponse> response = Ref<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(G_INPUT_STREAM(in.get()), static_cast<gint64>(length)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), web::mime_type(r.file).c_str());
  SoupMessageHeaders* sh = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(sh, "Content-Type", web::mime_type(r.file).c_str());
  soup_message_headers_append(sh, "X-Content-Type-Options", "nosniff");
  for (const auto& [k, v] : h) soup_message_headers_append(sh, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), sh);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// ---- running -----------------------------------------------------------------------------

gboolean GtkShell::on_stop_signal(gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  self->m_quitting = true;
  gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

int GtkShell::run(app::AppState& app) {
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, web::kAppScheme, &GtkShell::on_app_request, this, nullptr);
  webkit_web_context_register_uri_scheme(context, web::kAssetScheme, &GtkShell::on_asset_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure: pages get the APIs of a secure context (clipboard). CORS-enabled: fetch to
  // the bridge and media read into a canvas work like on https.
  for (const char* scheme : {web::kAppScheme, web::kAssetScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }

  const guint sigint = g_unix_signal_add(SIGINT, &GtkShell::on_stop_signal, this);
  const guint sigterm = g_unix_signal_add(SIGTERM, &GtkShell::on_stop_signal, this);

  int code = 0;
  {
    Host host(app, *this);
    m_host = &host;
    WindowOptions main;
    main.label = "main";
    main.page = "index.html";
    main.title = app::kAppName;
    main.width = 1200;
    main.height = 760;
    main.min_width = 800;
    main.min_height = 500;
    try {
      ensure_window_impl(main);
      show_window_impl("main");
      gtk_main();
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      code = 1;
    }
    m_quitting = true;
    // Close what is left, then let nothing else reach the main thread: work still queued
    // is dropped (its waiting callers get an error instead of hanging), and the pools
    // finish their commands as the host goes.
    for (auto& label : window_labels_impl()) close_window_impl(label);
    {
      std::lock_guard lock(m_post_mutex);
      m_closed = true;
    }
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    m_host = nullptr;
  }
  g_source_remove(sigint);
  g_source_remove(sigterm);
  return code;
}

}  // namespace

int run_desktop(app::AppState& app, const ShellOptions&) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "No display is available for the Candlewick window. Start the browser shell with --serve instead.\n";
    return 2;
  }
  // The page log goes to stdout; line by line, so a watcher sees each line as it comes.
  if (web::trace_enabled()) std::setvbuf(stdout, nullptr, _IOLBF, 0);
  GtkShell shell(web::ui_root(), app.paths.media);
  return shell.run(app);
}

}  // namespace shell
