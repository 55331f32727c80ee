#include "shell/gtk/gtk_shell.h"

#include "shell/gtk/desktop_shell.h"
#include "shell/http/source_server.h"
#include "shell/http/team_server.h"

#include "app/instance.h"

namespace shell {

gboolean GtkShell::on_stop_signal(gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  self->m_quitting = true;
  gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

gboolean GtkShell::on_doorbell(gint fd, GIOCondition, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  while (app::answer_doorbell(fd, [self] { self->present_console(); })) {
  }
  return G_SOURCE_CONTINUE;
}

int GtkShell::run(app::AppState& app, int doorbell) {
  WebKitWebContext* context = webkit_web_context_get_default();
  // Our pages are local and never navigated back and forth: the browser-sized caches
  // (back-forward pages, decoded resources kept for revisits) only cost memory.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, web::kAppScheme, &GtkShell::on_app_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure: pages get the APIs of a secure context (clipboard). CORS-enabled: fetch to
  // the bridge works like on https.
  webkit_security_manager_register_uri_scheme_as_secure(security, web::kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, web::kAppScheme);
  try {
    m_media_server = std::make_unique<MediaServer>(m_media, web::kAppOrigin);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    show_startup_error(e.what());
    return 1;
  }
  m_content_policy = web::content_policy(web::ShellKind::desktop, m_media_server->origin());

  m_place_file = app.paths.data / "window.json";
  const guint bell = doorbell >= 0 ? g_unix_fd_add(doorbell, G_IO_IN, &GtkShell::on_doorbell, this) : 0;
  const guint sigint = g_unix_signal_add(SIGINT, &GtkShell::on_stop_signal, this);
  const guint sigterm = g_unix_signal_add(SIGTERM, &GtkShell::on_stop_signal, this);

  // The screens' browser sources; made before the host and gone after it.
  SourceServer sources({app.paths.data / "browser-sources.json", m_ui, m_media, {m_media_server->base_url()},
                        [this](const std::string& event, const ordered_json& payload) { emit(event, payload); }});
  const SourcesInUse in_use(app, sources);
  // The band's phones and tablets; made before the host and gone after it.
  TeamServer team({app.paths.data / "team.json", m_ui,
                   [this](const std::string& event, const ordered_json& payload) { emit(event, payload); },
                   team_port_option(), team_bind_option()});
  const TeamInUse team_in_use(app, team);

  int code = 0;
  {
    Host host(app, *this);
    m_host = &host;
    WindowOptions main;
    main.label = "main";
    main.page = "index.html";
    main.title = core::kAppName;
    main.width = 1200;
    main.height = 760;
    main.min_width = 800;
    main.min_height = 500;
    try {
      ensure_window_impl(main);
      place_console(m_windows.at("main")->window);
      show_window_impl("main");
      gtk_main();
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      code = 1;
    }
    m_quitting = true;
    save_console_place();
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
  if (bell != 0) g_source_remove(bell);
  g_source_remove(sigint);
  g_source_remove(sigterm);
  return code;
}

int run_desktop(app::AppState& app, const ShellOptions& options) {
  if (!init_desktop()) {
    std::cerr << "No display is available for the Candlewick window. Start the browser shell with --serve instead.\n";
    return 2;
  }
  // The page log goes to stdout; line by line, so a watcher sees each line as it comes.
  if (web::trace_enabled()) std::setvbuf(stdout, nullptr, _IOLBF, 0);
  GtkShell shell(web::ui_root(), app.paths.media);
  return shell.run(app, options.doorbell);
}

}  // namespace shell
