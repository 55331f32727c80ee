#include "shell/gtk/desktop_shell.h"
#include "shell/gtk/gtk_shell.h"

namespace shell {

namespace {

// The desktop smoke test and the benchmarks drive the pages through scripts of their own:
// with CANDLEWICK_TEST_SCRIPT naming a file, that file runs in the console page once it has
// loaded (it reaches the program only through the page's own bridge), and with
// CANDLEWICK_TEST_OUTPUT_SCRIPT in every output window's page.
void add_test_script(WebKitUserContentManager* content, const char* variable) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') return;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << variable << ": cannot read " << path << "\n";
    return;
  }
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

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
  if (m_quitting) throw core::ShellError("The program is closing.");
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
  gtk_window_set_keep_below(window, win_opts.keep_below);
  gtk_window_set_focus_on_map(window, win_opts.focus_on_map);
  gtk_window_set_accept_focus(window, win_opts.accept_focus);
  gtk_window_set_skip_taskbar_hint(window, win_opts.skip_taskbar);
  gtk_window_move(window, win->x, win->y);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, std::getenv("CANDLEWICK_DEVTOOLS") != nullptr);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, web::trace_enabled());
  // The console is forms, lists and small previews: drawn without GPU compositing it needs
  // no GL context and its buffers (with a software GL, tens of megabytes). Screens keep
  // compositing for smooth transitions and video where there is a GPU to do it; without
  // one the compositor runs on a software GL, which draws on the processor all the same and
  // holds about 200 MB of layer buffers in the screens' web process. Without a GPU the
  // program also starts with GL turned off in GTK and the web engine (prepare_desktop_environment).
  if (win_opts.label == "main" || !gpu_present())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  Ref<WebKitUserContentManager> content = Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  if (win_opts.label == "main") add_test_script(content.get(), "CANDLEWICK_TEST_SCRIPT");
  else if (win_opts.page == "output.html") add_test_script(content.get(), "CANDLEWICK_TEST_OUTPUT_SCRIPT");
  // Output windows (projectors, the stream window) share one web process: each would
  // otherwise start a web engine of its own, and they all draw the same page. The console
  // keeps its own, so its work never delays a screen's frame.
  WebKitWebView* related = nullptr;
  if (win_opts.page == "output.html") {
    for (const auto& [other_label, other] : m_windows)
      if (other->win_opts.page == "output.html") {
        related = other->view;
        break;
      }
  }
  WebKitWebView* view =
      related != nullptr
          ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", settings,
                                         "user-content-manager", content.get(), nullptr))
          : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_get_default(),
                                         "settings", settings, "user-content-manager", content.get(), nullptr));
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
  g_signal_connect(view, "load-changed", G_CALLBACK(&GtkShell::on_load_changed), w);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(&GtkShell::on_drag_data_received), w);

  const std::string uri = std::string(web::kAppOrigin) + "/" + win_opts.page + "?label=" + win_opts.label;
  webkit_web_view_load_uri(view, uri.c_str());
  return true;
}

void GtkShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;  // also after a failed load
  auto* w = static_cast<Win*>(data);
  w->loaded = true;
  for (auto& [delay, fn] : std::exchange(w->after_shown, {})) w->shell->run_after(delay, std::move(fn));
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

}  // namespace shell

namespace shell {

// ---- the console -------------------------------------------------------------------------

void GtkShell::present_console() {
  const auto it = m_windows.find("main");
  if (it == m_windows.end()) return;
  GtkWindow* window = it->second->window;
  gtk_window_deiconify(window);
  // A window manager that prevents focus stealing raises a window only for a request newer
  // than the last input it saw; the X server's own time is that.
  guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) time = gdk_x11_get_server_time(gdk);
#endif
  gtk_window_present_with_time(window, time);
}

void GtkShell::place_console(GtkWindow* window) {
  std::optional<ConsolePlace> saved;
  std::error_code ec;
  if (fs::is_regular_file(m_place_file, ec)) {
    try {
      saved = parse_console_place(files::read_regular_file(m_place_file, 4096, files::Links::refuse));
    } catch (const std::exception&) {
      // Unreadable: the console opens as on a first start.
    }
  }
  gint width = 0, height = 0;
  gtk_window_get_default_size(window, &width, &height);
  const ConsolePlace place = restore_console_place(saved, screens(), width, height);
  Win& w = *m_windows.at("main");
  w.x = static_cast<gint>(place.rect.x);
  w.y = static_cast<gint>(place.rect.y);
  w.width = static_cast<gint>(place.rect.width);
  w.height = static_cast<gint>(place.rect.height);
  gtk_window_set_default_size(window, w.width, w.height);
  gtk_window_move(window, w.x, w.y);
  if (place.maximized) gtk_window_maximize(window);
  m_console_place = place;
  m_console_placed = true;
  g_signal_connect(window, "configure-event", G_CALLBACK(&GtkShell::on_console_configure), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(&GtkShell::on_console_state), this);
}

void GtkShell::note_console_place(GtkWindow* window) {
  if (!gtk_widget_get_mapped(GTK_WIDGET(window))) return;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
  m_console_place.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  // Maximised or full screen, the window keeps the size it will come back to.
  if ((state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) == 0) {
    gint x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(window, &x, &y);
    gtk_window_get_size(window, &width, &height);
    m_console_place.rect = {x, y, width, height};
  }
  // The display that holds the window's middle.
  const Rect& r = m_console_place.rect;
  const std::int64_t cx = r.x + r.width / 2, cy = r.y + r.height / 2;
  for (const auto& s : screens()) {
    const Rect& d = s.logical;
    if (cx >= d.x && cx < d.x + d.width && cy >= d.y && cy < d.y + d.height) {
      m_console_place.display_name = s.display.name;
      m_console_place.display = d;
      break;
    }
  }
}

gboolean GtkShell::on_console_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
  static_cast<GtkShell*>(data)->note_console_place(GTK_WINDOW(widget));
  return FALSE;
}

gboolean GtkShell::on_console_state(GtkWidget* widget, GdkEventWindowState*, gpointer data) {
  static_cast<GtkShell*>(data)->note_console_place(GTK_WINDOW(widget));
  return FALSE;
}

void GtkShell::save_console_place() {
  if (!m_console_placed || m_place_file.empty()) return;
  const auto it = m_windows.find("main");
  if (it != m_windows.end()) note_console_place(it->second->window);
  try {
    files::write_atomic(m_place_file, console_place_json(m_console_place));
  } catch (const std::exception& e) {
    applog::write(applog::kError, std::string("Could not keep the window's place: ") + e.what());
  }
}

// ---- appearance --------------------------------------------------------------------------

void GtkShell::set_appearance(const std::string& appearance) {
  run_on_main([this, appearance] {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return;
    // "system" puts back what the system said before the console chose: the page's own
    // "system" look follows the toolkit's, and would otherwise read back our last choice.
    if (!m_system_dark) {
      gboolean dark = FALSE;
      g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
      m_system_dark = dark;
    }
    const gboolean dark = appearance == "dark" ? TRUE : appearance == "light" ? FALSE : *m_system_dark;
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
  });
}

}  // namespace shell
