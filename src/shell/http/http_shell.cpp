#include "shell/http/http_shell.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "app/errors.h"
#include "app/log.h"
#include "shell/host/host.h"
#include "shell/web.h"

namespace shell {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How often an idle event stream gets a comment line. Writing is the only way to learn
// that a page has gone, so this also bounds how late "screen:closed" comes.
constexpr auto kPingEvery = std::chrono::milliseconds(700);
// A window whose page never connects (a blocked pop-up, a closed console) counts as
// closed after this long.
constexpr auto kConnectGrace = std::chrono::seconds(20);
// Events waiting for one page beyond this many bytes end its stream.
constexpr std::size_t kMaxQueued = 32u << 20;

std::atomic<bool> g_stop_requested{false};

extern "C" void on_stop_signal(int) { g_stop_requested = true; }

std::string sse_frame(const std::string& event, const ordered_json& payload) {
  ordered_json m;
  m["event"] = event;
  m["payload"] = payload;
  return "data: " + m.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + "\n\n";
}

std::string cookie_value(const std::string& header, const std::string& name) {
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string item = header.substr(pos, end - pos);
    const std::size_t first = item.find_first_not_of(' ');
    item = first == std::string::npos ? "" : item.substr(first);
    if (item.size() > name.size() && item.compare(0, name.size(), name) == 0 && item[name.size()] == '=')
      return item.substr(name.size() + 1);
    pos = end + 1;
  }
  return {};
}

class HttpShell final : public Shell {
 public:
  HttpShell(std::vector<Display> displays, fs::path ui, fs::path media)
      : m_displays(std::move(displays)), m_ui(std::move(ui)), m_media(std::move(media)),
        m_token(web::new_token()), m_main_thread(std::this_thread::get_id()) {}

  ~HttpShell() override { shut_down_streams(); }

  int run(app::AppState& app, int port);

  // ---- main thread ----
  void run_on_main(std::function<void()> fn) override {
    std::lock_guard lock(m_loop_mutex);
    if (m_loop_stopped) return;  // dropped: a waiting caller gets broken_promise
    m_tasks.push_back(std::move(fn));
    m_loop_cv.notify_one();
  }
  bool on_main_thread() const override { return std::this_thread::get_id() == m_main_thread; }
  void run_after(std::chrono::milliseconds delay, std::function<void()> fn) override {
    std::lock_guard lock(m_loop_mutex);
    if (m_loop_stopped) return;
    m_timers.emplace(Clock::now() + delay, std::move(fn));
    m_loop_cv.notify_one();
  }

  // ---- events ----
  void emit(const std::string& event, const ordered_json& payload) override { push(nullptr, event, payload); }
  void emit_to(const std::string& label, const std::string& event, const ordered_json& payload) override {
    push(&label, event, payload);
  }

  void set_menu(std::vector<Menu>, std::function<void(const std::string&)>) override {
    // A browser tab has no menu bar of ours; its shortcuts belong to the browser.
  }

 protected:
  bool ensure_window_impl(const WindowOptions& win_opts) override {
    if (m_windows.count(win_opts.label)) return false;
    Win w;
    w.win_opts = win_opts;
    const Display first = m_displays.empty() ? Display{} : m_displays.front();
    w.rect = {first.x, first.y, win_opts.width, win_opts.height};
    w.created = Clock::now();
    m_windows.emplace(win_opts.label, w);
    if (win_opts.label != "main") {
      m_pending.push_back(win_opts.label);
      const std::uint64_t serial = ++m_serial;
      m_windows[win_opts.label].serial = serial;
      run_after(std::chrono::duration_cast<std::chrono::milliseconds>(kConnectGrace),
                [this, label = win_opts.label, serial] { drop_if_never_connected(label, serial); });
    }
    return true;
  }
  bool has_window_impl(const std::string& label) override { return m_windows.count(label) > 0; }
  std::vector<std::string> window_labels_impl() override {
    std::vector<std::string> out;
    for (const auto& [label, w] : m_windows) out.push_back(label);
    return out;
  }
  void set_fullscreen_impl(const std::string& label, bool on) override {
    Win& w = find(label);
    if (on == w.fullscreen) return;
    if (on) {
      w.restore = w.rect;
      const Display* d = display_at(w.rect.x, w.rect.y);
      if (d) w.rect = {d->x, d->y, d->width, d->height};
    } else {
      w.rect = w.restore;
    }
    w.fullscreen = on;
    tell_page(label);
  }
  void move_window_impl(const std::string& label, std::int64_t x, std::int64_t y) override {
    Win& w = find(label);
    w.rect.x = x;
    w.rect.y = y;
    tell_page(label);
  }
  void resize_window_impl(const std::string& label, std::int64_t width, std::int64_t height) override {
    Win& w = find(label);
    w.rect.width = width;
    w.rect.height = height;
    tell_page(label);
  }
  void show_window_impl(const std::string& label) override {
    Win& w = find(label);
    w.shown = true;
    tell_page(label);
  }
  void focus_window_impl(const std::string& label) override {
    find(label);
    emit_to(label, "shell:focus", nullptr);
  }
  void close_window_impl(const std::string& label) override {
    if (!m_windows.count(label)) return;
    std::erase(m_pending, label);
    // The page closes itself on this event; its stream ends here either way, so a page
    // that cannot close (a tab the operator opened) stops listening.
    end_streams(label);
    destroy(label);
  }
  std::optional<Rect> window_rect_impl(const std::string& label) override {
    const auto it = m_windows.find(label);
    if (it == m_windows.end()) return std::nullopt;
    return it->second.rect;
  }
  std::vector<Display> displays_impl() override { return m_displays; }
  std::vector<std::string> file_dialog_impl(const std::string&, const FileDialog&) override {
    throw app::ShellError("File dialogs are not available in the browser.");
  }
  void print_window_impl(const std::string& label) override {
    find(label);
    emit_to(label, "shell:print", nullptr);
  }

 private:
  struct Win {
    WindowOptions win_opts;
    Rect rect;
    Rect restore;
    bool fullscreen = false;
    bool shown = false;
    bool handed_out = false;  // a console was told to open its page
    int streams = 0;
    bool connected = false;  // its page has connected at least once
    Clock::time_point created;
    std::uint64_t serial = 0;
  };
  struct Stream {
    std::string label;
    std::string queued;   // frames not yet written; guarded by m_stream_mutex
    bool ending = false;  // write what is queued, then end the response
  };

  Win& find(const std::string& label) {
    const auto it = m_windows.find(label);
    if (it == m_windows.end()) throw app::ShellError("No window is labelled \"" + label + "\".");
    return it->second;
  }

  const Display* display_at(std::int64_t x, std::int64_t y) const {
    for (const auto& d : m_displays)
      if (x >= d.x && x < d.x + d.width && y >= d.y && y < d.y + d.height) return &d;
    return m_displays.empty() ? nullptr : &m_displays.front();
  }

  // What a page needs to open or place itself, in CSS pixels (scale 1 here).
  ordered_json describe(const std::string& label, const Win& w) const {
    ordered_json j;
    j["label"] = label;
    j["url"] = "/" + w.win_opts.page + "?label=" + label;
    j["title"] = w.win_opts.title;
    j["left"] = w.rect.x;
    j["top"] = w.rect.y;
    j["width"] = w.rect.width;
    j["height"] = w.rect.height;
    j["fullscreen"] = w.fullscreen;
    return j;
  }

  void tell_page(const std::string& label) {
    const Win& w = find(label);
    if (w.shown && !w.connected && !w.handed_out &&
        std::find(m_pending.begin(), m_pending.end(), label) == m_pending.end())
      m_pending.push_back(label);
    if (w.streams > 0) emit_to(label, "shell:window", describe(label, w));
  }

  // Main thread: the windows a console should open now (shown, never connected, not yet
  // handed to any console).
  ordered_json take_pending() {
    ordered_json out = ordered_json::array();
    std::vector<std::string> keep;
    for (const auto& label : m_pending) {
      const auto it = m_windows.find(label);
      if (it == m_windows.end() || it->second.connected || it->second.handed_out) continue;
      if (!it->second.shown) {
        keep.push_back(label);
        continue;
      }
      it->second.handed_out = true;
      out.push_back(describe(label, it->second));
    }
    m_pending = keep;
    return out;
  }

  void destroy(const std::string& label) {
    if (m_windows.erase(label) == 0) return;
    notify_destroyed(label);
  }

  void drop_if_never_connected(const std::string& label, std::uint64_t serial) {
    const auto it = m_windows.find(label);
    if (it == m_windows.end() || it->second.serial != serial || it->second.connected) return;
    applog::write(applog::kInfo, "the page of window " + label + " never connected; counting it as closed");
    destroy(label);
  }

  void stream_opened(const std::string& label) {
    auto it = m_windows.find(label);
    if (it == m_windows.end()) {
      // The console can always be opened again by its address; other pages only belong
      // to windows that a command opened.
      if (label != "main") return;
      WindowOptions win_opts;
      win_opts.label = "main";
      win_opts.page = "index.html";
      win_opts.title = "Candlewick";
      Win w;
      w.win_opts = win_opts;
      w.shown = true;
      w.handed_out = true;
      w.created = Clock::now();
      it = m_windows.emplace("main", w).first;
    }
    it->second.streams += 1;
    it->second.connected = true;
    emit_to(label, "shell:window", describe(label, it->second));
  }

  void stream_closed(const std::string& label) {
    const auto it = m_windows.find(label);
    if (it == m_windows.end() || it->second.streams == 0) return;
    if (--it->second.streams == 0) destroy(label);
  }

  // ---- streams (any thread) ----
  void push(const std::string* label, const std::string& event, const ordered_json& payload) {
    const std::string frame = sse_frame(event, payload);
    std::lock_guard lock(m_stream_mutex);
    for (const auto& s : m_streams) {
      if (s->ending || (label != nullptr && s->label != *label)) continue;
      s->queued += frame;
      // A page that stopped reading (a frozen tab) must not make the program hold every
      // later event for it; its stream ends and it counts as closed.
      if (s->queued.size() > kMaxQueued) {
        s->queued.clear();
        s->ending = true;
      }
    }
    m_stream_cv.notify_all();
  }

  void end_streams(const std::string& label) {
    const std::string frame = sse_frame("shell:close", nullptr);
    std::lock_guard lock(m_stream_mutex);
    for (const auto& s : m_streams)
      if (s->label == label && !s->ending) {
        s->queued += frame;
        s->ending = true;
      }
    m_stream_cv.notify_all();
  }

  void shut_down_streams() {
    std::lock_guard lock(m_stream_mutex);
    m_streams_stopping = true;
    m_stream_cv.notify_all();
  }

  void serve_events(const httplib::Request& req, httplib::Response& res);
  void serve_invoke(const httplib::Request& req, httplib::Response& res, Host& host);
  void serve_asset(const httplib::Request& req, httplib::Response& res);
  void serve_page(const httplib::Request& req, httplib::Response& res);
  httplib::Server::HandlerResponse guard(const httplib::Request& req, httplib::Response& res);
  void loop();

  std::vector<Display> m_displays;
  fs::path m_ui;
  fs::path m_media;
  std::string m_token;
  std::string m_cookie;  // cookie name; carries the port, since cookies ignore ports
  int m_port = 0;
  std::thread::id m_main_thread;

  // The main loop's queue and timers.
  std::mutex m_loop_mutex;
  std::condition_variable m_loop_cv;
  std::deque<std::function<void()>> m_tasks;                      // guarded by m_loop_mutex
  std::multimap<Clock::time_point, std::function<void()>> m_timers;  // guarded by m_loop_mutex
  bool m_loop_stopped = false;                                      // guarded by m_loop_mutex

  // Main thread only.
  std::map<std::string, Win> m_windows;
  std::vector<std::string> m_pending;
  std::uint64_t m_serial = 0;

  std::mutex m_stream_mutex;
  std::condition_variable m_stream_cv;
  std::vector<std::shared_ptr<Stream>> m_streams;  // guarded by m_stream_mutex
  bool m_streams_stopping = false;                 // guarded by m_stream_mutex
};

void set_common_headers(httplib::Response& res) {
  res.set_header("Content-Security-Policy", web::content_policy(web::ShellKind::browser));
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Cache-Control", "no-store");
}

void refuse(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  set_common_headers(res);
  res.set_content(text, "text/plain; charset=utf-8");
}

httplib::Server::HandlerResponse HttpShell::guard(const httplib::Request& req, httplib::Response& res) {
  using HR = httplib::Server::HandlerResponse;
  if (!web::host_allowed(req.get_header_value("Host"), m_port)) {
    refuse(res, 403, "Forbidden: this address is only for this computer.");
    return HR::Handled;
  }
  // Browsers send Origin with every cross-origin request and with same-origin POSTs;
  // anything from another origin is refused before the token is even looked at.
  const std::string origin = req.get_header_value("Origin");
  if (!origin.empty() && origin != "http://" + req.get_header_value("Host")) {
    refuse(res, 403, "Forbidden");
    return HR::Handled;
  }
  if (req.has_param("token")) {
    if (!web::same_token(req.get_param_value("token"), m_token)) {
      refuse(res, 403, "Forbidden: the address is not valid (it changes every time the program starts).");
      return HR::Handled;
    }
    if (req.method != "GET") return HR::Unhandled;
    // Swap the token in the address for a cookie, so it does not stay in the address
    // bar, the history or a copied link.
    const std::string path = req.target.substr(0, req.target.find('?'));
    std::string location = path == "/" ? "/index.html" : path;
    if (req.has_param("label") && is_valid_label(req.get_param_value("label")))
      location += "?label=" + req.get_param_value("label");
    res.status = 303;
    res.set_header("Set-Cookie", m_cookie + "=" + m_token + "; Path=/; HttpOnly; SameSite=Strict");
    res.set_header("Location", location);
    set_common_headers(res);
    return HR::Handled;
  }
  if (!web::same_token(cookie_value(req.get_header_value("Cookie"), m_cookie), m_token)) {
    refuse(res, 403, "Forbidden: open the address the program printed when it started.");
    return HR::Handled;
  }
  return HR::Unhandled;
}

void HttpShell::serve_events(const httplib::Request& req, httplib::Response& res) {
  const std::string label = req.has_param("label") ? req.get_param_value("label") : "main";
  if (!is_valid_label(label)) {
    refuse(res, 400, "Invalid window label.");
    return;
  }
  auto stream = std::make_shared<Stream>();
  stream->label = label;
  {
    // Registered before the response starts, so once the page sees the stream open,
    // every event addressed to it reaches it.
    std::lock_guard lock(m_stream_mutex);
    m_streams.push_back(stream);
  }
  run_on_main([this, label] { stream_opened(label); });
  set_common_headers(res);
  res.set_header("X-Accel-Buffering", "no");
  res.set_chunked_content_provider(
      "text/event-stream",
      [this, stream](std::size_t, httplib::DataSink& sink) {
        std::string out;
        bool end = false;
        {
          std::unique_lock lock(m_stream_mutex);
          m_stream_cv.wait_for(lock, kPingEvery,
                               [&] { return !stream->queued.empty() || stream->ending || m_streams_stopping; });
          out.swap(stream->queued);
          end = stream->ending || m_streams_stopping;
        }
        if (out.empty() && !end) out = ": ping\n\n";
        if (!out.empty() && !sink.write(out.data(), out.size())) return false;
        if (end) sink.done();
        return true;
      },
      [this, stream](bool) {
        {
          std::lock_guard lock(m_stream_mutex);
          std::erase(m_streams, stream);
        }
        run_on_main([this, label = stream->label] { stream_closed(label); });
      });
}

void HttpShell::serve_invoke(const httplib::Request& req, httplib::Response& res, Host& host) {
  set_common_headers(res);
  bridge::Call call;
  call.command = req.matches[1];
  call.content_type = req.get_header_value("Content-Type");
  call.body = req.body;
  for (const auto& [name, value] : req.headers) call.headers.emplace(name, value);
  auto promise = std::make_shared<std::promise<std::string>>();
  auto answer = promise->get_future();
  host.invoke(std::move(call), [promise](std::string envelope) { promise->set_value(std::move(envelope)); });
  std::string body;
  try {
    body = answer.get();
  } catch (const std::future_error&) {
    body = bridge::error_envelope("The program is shutting down.");
  }
  // Windows this command opened: the calling page opens their pages itself.
  try {
    const ordered_json opens = call_on_main(*this, [this] { return take_pending(); });
    if (!opens.empty()) res.set_header("X-Candlewick-Open", opens.dump(-1, ' ', true));
  } catch (const std::exception&) {
  }
  res.set_content(body, "application/json; charset=utf-8");
}

void HttpShell::serve_asset(const httplib::Request& req, httplib::Response& res) {
  std::string target = req.target.substr(0, req.target.find('?'));
  const auto r = web::resolve_media(m_media, std::string_view(target).substr(web::kAssetPrefix.size()));
  if (r.access == web::Access::not_found) return refuse(res, 404, "Not found");
  if (r.access != web::Access::ok) return refuse(res, 403, "Forbidden");
  std::error_code ec;
  const auto size = fs::file_size(r.file, ec);
  if (ec) return refuse(res, 404, "Not found");
  set_common_headers(res);
  res.set_header("Accept-Ranges", "bytes");
  auto file = std::make_shared<std::ifstream>(r.file, std::ios::binary);
  if (!*file) return refuse(res, 403, "Forbidden");
  res.set_content_provider(
      static_cast<std::size_t>(size), web::mime_type(r.file),
      [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        char buf[65536];
        file->clear();
        file->seekg(static_cast<std::streamoff>(offset));
        while (length > 0) {
          const std::size_t n = std::min(length, sizeof buf);
          file->read(buf, static_cast<std::streamsize>(n));
          const auto got = static_cast<std::size_t>(file->gcount());
          if (got == 0) return false;
          if (!sink.write(buf, got)) return false;
          length -= got;
        }
        return true;
      });
}

void HttpShell::serve_page(const httplib::Request& req, httplib::Response& res) {
  const std::string path = req.target.substr(0, req.target.find('?'));
  if (path == web::kConfigPath) {
    set_common_headers(res);
    res.set_content(web::config_script(web::ShellKind::browser, web::trace_enabled()), "text/javascript; charset=utf-8");
    return;
  }
  if (path == "/") {
    res.status = 303;
    res.set_header("Location", "/index.html");
    return;
  }
  const auto r = web::resolve_page(m_ui, path);
  if (r.access == web::Access::not_found) return refuse(res, 404, "Not found");
  if (r.access != web::Access::ok) return refuse(res, 403, "Forbidden");
  std::ifstream in(r.file, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  set_common_headers(res);
  res.set_content(content, web::mime_type(r.file));
}

void HttpShell::loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_loop_mutex);
      const auto wake = m_timers.empty() ? Clock::now() + std::chrono::milliseconds(200) : m_timers.begin()->first;
      m_loop_cv.wait_until(lock, std::min(wake, Clock::now() + std::chrono::milliseconds(200)),
                           [&] { return !m_tasks.empty() || g_stop_requested; });
      if (g_stop_requested) {
        m_loop_stopped = true;
        m_tasks.clear();  // callers waiting on these get broken_promise → ShellError
        m_timers.clear();
        return;
      }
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
      job();
    } catch (const std::exception& e) {
      applog::write(applog::kError, e.what());
    }
  }
}

int HttpShell::run(app::AppState& app, int port) {
  // A page that goes away mid-write must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGINT, on_stop_signal);
  std::signal(SIGTERM, on_stop_signal);

  Host host(app, *this);
  WindowOptions main_spec;
  main_spec.label = "main";
  main_spec.page = "index.html";
  main_spec.title = "Candlewick";
  main_spec.width = 1200;
  main_spec.height = 760;
  ensure_window_impl(main_spec);

  httplib::Server server;
  // Every open page holds one connection for its event stream, so the pool must be
  // larger than the number of windows an operator will ever have open.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  server.set_payload_max_length(64u << 20);
  server.set_keep_alive_max_count(100);
  server.set_pre_routing_handler([this](const auto& req, auto& res) { return guard(req, res); });
  server.Get(std::string(web::kEventsPath), [this](const auto& req, auto& res) { serve_events(req, res); });
  server.Post(R"(/__ipc/([A-Za-z0-9_]{1,64}))",
              [this, &host](const auto& req, auto& res) { serve_invoke(req, res, host); });
  server.Post(R"(/__ipc/.*)", [](const auto&, auto& res) {
    set_common_headers(res);
    res.set_content(bridge::error_envelope("command not found"), "application/json; charset=utf-8");
  });
  server.Post(std::string(web::kEmitPath), [&host](const auto& req, auto& res) {
    set_common_headers(res);
    res.set_content(host.page_emit(req.body), "application/json; charset=utf-8");
  });
  server.Get(R"(/__asset/.*)", [this](const auto& req, auto& res) { serve_asset(req, res); });
  server.Get(R"(/.*)", [this](const auto& req, auto& res) { serve_page(req, res); });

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

  std::cout << "Candlewick is running at http://127.0.0.1:" << m_port << "/?token=" << m_token << std::endl;
  applog::write(applog::kInfo, "browser shell listening on 127.0.0.1:" + std::to_string(m_port));

  loop();

  shut_down_streams();
  server.stop();
  listener.join();
  return 0;
}

}  // namespace

int run_browser(app::AppState& app, const ShellOptions& options) {
  HttpShell shell(options.displays.empty() ? web::default_browser_displays() : options.displays, web::ui_root(),
                  app.paths.media);
  return shell.run(app, options.port);
}

}  // namespace shell
