#pragma once
// The browser shell's window bookkeeping (http_shell.cpp) and its routes
// (browser_routes.cpp). Private to shell/http.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/log.h"
#include "shell/host/host.h"
#include "shell/http/event_hub.h"
#include "shell/http/guarded_server.h"
#include "shell/http/uploads.h"
#include "shell/web_policy.h"

namespace shell {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A window whose page never connects (a blocked pop-up, a closed console) counts as
// closed after this long.
inline constexpr auto kConnectGrace = std::chrono::seconds(20);

class HttpShell final : public Shell {
 public:
  HttpShell(std::vector<Display> displays, fs::path ui, fs::path media)
      : m_displays(std::move(displays)), m_ui(std::move(ui)), m_media(std::move(media)),
        m_token(web::new_token()), m_main_thread(std::this_thread::get_id()) {}

  ~HttpShell() override { m_hub.shut_down(); }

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

  void run_after_shown(const std::string& label, std::chrono::milliseconds delay, std::function<void()> fn) override {
    run_on_main([this, label, delay, fn = std::move(fn)]() mutable {
      const auto it = m_windows.find(label);
      if (it == m_windows.end()) return;
      if (it->second.connected) run_after(delay, std::move(fn));
      else it->second.after_shown.emplace_back(delay, std::move(fn));
    });
  }

  // ---- events ----
  void emit(const std::string& event, const ordered_json& payload) override { m_hub.push(nullptr, event, payload); }
  void emit_to(const std::string& label, const std::string& event, const ordered_json& payload) override {
    m_hub.push(&label, event, payload);
  }

  void set_menu(std::vector<Menu>, std::function<void(const std::string&)>) override {
    // A browser tab has no menu bar of ours; its shortcuts belong to the browser.
  }

 protected:
  bool ensure_window_impl(const WindowOptions& win_opts) override {
    if (m_windows.count(win_opts.label)) return false;
    m_closed_unconnected.erase(win_opts.label);  // a page for this label belongs to the new window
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
    m_hub.end_streams(label);
    destroy(label);
  }
  std::optional<Rect> window_rect_impl(const std::string& label) override {
    const auto it = m_windows.find(label);
    if (it == m_windows.end()) return std::nullopt;
    return it->second.rect;
  }
  std::vector<Display> displays_impl() override { return m_displays; }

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
    // run_after_shown timers waiting for the page to connect.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> after_shown;
  };

  Win& find(const std::string& label) {
    const auto it = m_windows.find(label);
    if (it == m_windows.end()) throw core::ShellError("No window is labelled \"" + label + "\".");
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
    const auto it = m_windows.find(label);
    if (it == m_windows.end()) return;
    if (!it->second.connected && label != "main") m_closed_unconnected.insert(label);
    m_windows.erase(it);
    notify_destroyed(label);
  }

  void drop_if_never_connected(const std::string& label, std::uint64_t serial) {
    const auto it = m_windows.find(label);
    if (it == m_windows.end() || it->second.serial != serial || it->second.connected) return;
    applog::write(applog::kInfo, "the page of window " + label + " never connected; counting it as closed");
    destroy(label);
  }

  void stream_opened(const std::string& label, const std::shared_ptr<EventHub::Stream>& stream) {
    auto it = m_windows.find(label);
    if (it == m_windows.end()) {
      // The console can always be opened again by its address; other pages only belong
      // to windows that a command opened. A page whose window was closed before it
      // connected (Stop pressed right after Start) is told to close, or it would stay
      // open with no window behind it.
      if (label != "main") {
        if (m_closed_unconnected.erase(label) > 0) m_hub.end_stream(stream);
        return;
      }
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
    for (auto& [delay, fn] : std::exchange(it->second.after_shown, {})) run_after(delay, std::move(fn));
    emit_to(label, "shell:window", describe(label, it->second));
  }

  void stream_closed(const std::string& label) {
    const auto it = m_windows.find(label);
    if (it == m_windows.end() || it->second.streams == 0) return;
    if (--it->second.streams == 0) destroy(label);
  }

  // Routes (browser_routes.cpp), on the server's threads.
  void add_routes(GuardedServer& server, Host& host);
  void serve_events(const httplib::Request& req, httplib::Response& res);
  void serve_invoke(const httplib::Request& req, httplib::Response& res, Host& host, std::string body);
  void serve_asset(const httplib::Request& req, httplib::Response& res);
  void serve_page(const httplib::Request& req, httplib::Response& res);
  httplib::Server::HandlerResponse guard(const httplib::Request& req, httplib::Response& res);

  void loop();
  void sweep_uploads();  // main thread; again every half idle time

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
  std::set<std::string> m_closed_unconnected;  // windows closed before their page connected
  std::uint64_t m_serial = 0;

  EventHub m_hub;
  // Files the pages bring in (made by run(), before the routes that reach it).
  std::unique_ptr<Uploads> m_uploads;
};

}  // namespace shell
