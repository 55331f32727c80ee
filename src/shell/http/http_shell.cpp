#include "shell/http/http_shell.h"

#include <atomic>
#include <csignal>
#include <iostream>

#include "shell/http/browser_shell.h"
#include "shell/http/source_server.h"
#include "shell/http/team_server.h"

namespace shell {

namespace {

std::atomic<bool> g_stop_requested{false};

// A signal handler may not lock a mutex or notify a condition variable, so it only sets the flag;
// the capped wait in loop() is what notices it.
extern "C" void on_stop_signal(int) { g_stop_requested = true; }

}  // namespace

void HttpShell::loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_loop_mutex);
      const auto wake = m_timers.empty() ? Clock::now() + std::chrono::milliseconds(200) : m_timers.begin()->first;
      // With a timer 50 ms away the wait ends after 50; with one 3 s away it ends at 200 without a
      // job and goes round again.
      m_loop_cv.wait_until(lock, std::min(wake, Clock::now() + std::chrono::milliseconds(200)),
                           [&] { return !m_tasks.empty() || g_stop_requested; });
      if (g_stop_requested) {
        m_loop_stopped = true;
        m_tasks.clear();  // callers waiting on these get broken_promise → ShellError
        m_timers.clear();
        return;
      }
      // Tasks go first, one job a turn, so a due timer waits until the queue is empty.
      if (!m_tasks.empty()) {
        job = std::move(m_tasks.front());
        m_tasks.pop_front();
      } else if (!m_timers.empty() && m_timers.begin()->first <= Clock::now()) {
        job = std::move(m_timers.begin()->second);
        m_timers.erase(m_timers.begin());
      }
    }
    if (!job) continue;
    try {
      // Runs with the mutex released, so a job can queue more work without deadlock.
      job();
    } catch (const std::exception& e) {
      applog::write(applog::kError, e.what());
    }
  }
}

// A page that went away in the middle of sending a file leaves it unfinished; it goes once
// no piece came for a while.
void HttpShell::sweep_uploads() {
  m_uploads->remove_idle(Clock::now());
  run_after(std::chrono::duration_cast<std::chrono::milliseconds>(m_uploads->limits().idle_time / 2),
            [this] { sweep_uploads(); });
}

int HttpShell::run(app::AppState& app, int port) {
  // A page that goes away mid-write must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGINT, on_stop_signal);
  std::signal(SIGTERM, on_stop_signal);

  // Made before the host and gone after it: no command still running can reach it gone.
  SourceServer sources({app.paths.data / "browser-sources.json", m_ui, m_media, {std::string(web::kAssetPrefix)},
                        [this](const std::string& event, const ordered_json& payload) { emit(event, payload); }});
  const SourcesInUse in_use(app, sources);
  TeamServer team({app.paths.data / "team.json", m_ui,
                   [this](const std::string& event, const ordered_json& payload) { emit(event, payload); },
                   team_port_option(), team_bind_option()});
  const TeamInUse team_in_use(app, team);
  Host host(app, *this);
  m_uploads = std::make_unique<Uploads>(app.paths.data / "uploads");
  WindowOptions main_spec;
  main_spec.label = "main";
  main_spec.page = "index.html";
  main_spec.title = "Candlewick";
  main_spec.width = 1200;
  main_spec.height = 760;
  ensure_window_impl(main_spec);

  // Every request of the pages carries the token (guard()); a crowd of clients without it
  // must not take the room the console's requests need.
  ServerLimits limits;
  limits.untrusted_connections = 32;
  GuardedServer server(limits);
  add_routes(server, host);

  if (port == 0) {
    m_port = server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
      std::cerr << "Could not open a port on 127.0.0.1.\n";
      return 1;
    }
  } else {
    if (!server.bind_to_port("127.0.0.1", port)) {
      std::cerr << "Could not listen on 127.0.0.1:" << port << " (is it in use?).\n";
      return 1;
    }
    m_port = port;
  }
  m_cookie = "candlewick_" + std::to_string(m_port);
  std::thread listener([&server] { server.listen_after_bind(); });
  sweep_uploads();

  std::cout << "Candlewick is running at http://127.0.0.1:" << m_port << "/?token=" << m_token << std::endl;
  applog::write(applog::kInfo, "browser shell listening on 127.0.0.1:" + std::to_string(m_port));

  loop();

  m_hub.shut_down();
  server.stop();
  listener.join();
  m_uploads.reset();  // no route reaches it any more
  return 0;
}

int run_browser(app::AppState& app, const ShellOptions& options) {
  HttpShell shell(options.displays.empty() ? web::default_browser_displays() : options.displays, web::ui_root(),
                  app.paths.media);
  return shell.run(app, options.port);
}

}  // namespace shell
