#pragma once
// The one window API domain code sees. Two implementations exist: the desktop shell
// (shell/gtk: GTK 3 + WebKitGTK) and the browser shell (shell/http: the same pages over
// HTTP on 127.0.0.1). No GTK, WebKit or HTTP type appears here.
//
// Thread rules. Every public method says which thread may call it. "Any thread" window
// methods hop to the shell's main thread and wait there for the result, so a command on
// a worker sees the window change before it goes on; called on the main thread they run
// at once. Positions and sizes are physical pixels unless a name says "logical".
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "util/json.h"

namespace shell {

// One entry of the system's display list, in physical pixels. `scale` is how many
// physical pixels one logical (toolkit) pixel covers on that display.
struct Display {
  int index = 0;
  std::string name;
  std::int64_t x = 0, y = 0, width = 0, height = 0;
  bool primary = false;
  int scale = 1;

  bool operator==(const Display&) const = default;
};

struct Rect {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// What a new window is made of. The page is one of the program's pages (index.html,
// output.html, identify.html); the inner size is in logical pixels.
struct WindowOptions {
  std::string label;
  std::string page;
  std::string title;
  int width = 960;
  int height = 540;
  int min_width = 0;
  int min_height = 0;
  bool decorated = true;
  bool keep_above = false;
  bool keep_below = false;
  // Whether showing the window gives it the keyboard. Screens and identify windows never
  // take it from the console: the operator drives a service from there.
  bool focus_on_map = true;
  // Whether a click may give it the keyboard at all (a screen: yes, for Escape; an identify
  // window: no).
  bool accept_focus = true;
  bool skip_taskbar = false;
};

// A menu of the menu bar. An item with an empty id is a separator. Accelerators are
// written like "Ctrl+Shift+N".
struct MenuItem {
  std::string id;
  std::string text;
  std::string accelerator;
};
struct Menu {
  std::string title;
  std::vector<MenuItem> items;
};

class Shell {
 public:
  virtual ~Shell() = default;
  Shell() = default;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // ---- the main thread -------------------------------------------------------------
  // Any thread. Runs fn on the main thread later (or drops it once the shell has shut
  // down; a dropped fn is destroyed unrun).
  virtual void run_on_main(std::function<void()> fn) = 0;
  // Any thread. True on the shell's main thread.
  virtual bool on_main_thread() const = 0;
  // Any thread. Runs fn on the main thread after the delay.
  virtual void run_after(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
  // Any thread. Runs fn on the main thread once the window's page has been on screen for
  // the delay (a window shown for a few seconds must really be seen for them). A desktop
  // window counts once its page has loaded; a browser page once it has connected. Dropped
  // if the window goes first.
  virtual void run_after_shown(const std::string& label, std::chrono::milliseconds delay, std::function<void()> fn) {
    (void)label;
    run_after(delay, std::move(fn));
  }

  // ---- event bus (any thread, never blocks, errors ignored) ------------------------
  virtual void emit(const std::string& event, const ordered_json& payload) = 0;
  virtual void emit_to(const std::string& label, const std::string& event, const ordered_json& payload) = 0;

  // ---- windows by label (any thread; checked here once for both shells) -----------
  // Creates the window, hidden, unless one with this label exists. True when created.
  bool ensure_window(const WindowOptions& win_opts);
  bool has_window(const std::string& label);
  std::vector<std::string> window_labels();
  void set_fullscreen(const std::string& label, bool on);
  void move_window(const std::string& label, std::int64_t x, std::int64_t y);
  void resize_window(const std::string& label, std::int64_t width, std::int64_t height);
  void show_window(const std::string& label);
  void focus_window(const std::string& label);
  // Closing a window that does not exist is no error.
  void close_window(const std::string& label);
  // The index of the display that holds the window's centre (the first display when it
  // is on none), or nullopt when the window does not exist.
  std::optional<int> window_display(const std::string& label);
  // Any thread. The system's display list, in list order.
  std::vector<Display> displays();

  // Main thread only, before run(): called on the main thread after a window has been
  // destroyed, however that happened.
  void on_window_destroyed(std::function<void(const std::string& label)> fn);

  // ---- appearance --------------------------------------------------------------------
  // Any thread. The console's choice of look ("light", "dark", or "system" for the
  // system's), so the shell's own parts (menu bar, dialogs) match the page. Checked by the
  // caller. The browser shell has no parts of its own, so by default nothing happens.
  virtual void set_appearance(const std::string& appearance) { (void)appearance; }

  // ---- menu --------------------------------------------------------------------------
  // Main thread only, before the main window exists. Chosen items call on_menu(id).
  // (File dialogs and printing are asked for by the pages themselves, through their own
  // shell's means; a folder or web address is handed to the system by core/opener.h.)
  virtual void set_menu(std::vector<Menu> menus, std::function<void(const std::string& id)> on_menu) = 0;

 protected:
  // Called on the main thread with arguments already checked.
  virtual bool ensure_window_impl(const WindowOptions& win_opts) = 0;
  virtual bool has_window_impl(const std::string& label) = 0;
  virtual std::vector<std::string> window_labels_impl() = 0;
  virtual void set_fullscreen_impl(const std::string& label, bool on) = 0;
  virtual void move_window_impl(const std::string& label, std::int64_t x, std::int64_t y) = 0;
  virtual void resize_window_impl(const std::string& label, std::int64_t width, std::int64_t height) = 0;
  virtual void show_window_impl(const std::string& label) = 0;
  virtual void focus_window_impl(const std::string& label) = 0;
  virtual void close_window_impl(const std::string& label) = 0;
  virtual std::optional<Rect> window_rect_impl(const std::string& label) = 0;  // physical
  virtual std::vector<Display> displays_impl() = 0;

  // Main thread: tell every observer that a window is gone.
  void notify_destroyed(const std::string& label);

 private:
  std::vector<std::function<void(const std::string&)>> m_destroy_observers;  // main thread
};

// A window label the shells accept: 1 to 64 characters of ASCII letters, digits, "-"
// and "_".
bool is_valid_label(std::string_view label) noexcept;

// Throws core::ShellError with the text; kept out of line so this header stays free of
// the app layer's headers.
[[noreturn]] void throw_shell_error(const std::string& text);

template <class R>
R get_or_shell_error(std::future<R>& f) {
  try {
    return f.get();
  } catch (const std::future_error&) {
    throw_shell_error("The window system has shut down.");
  }
}

// Any thread: runs fn on the shell's main thread and waits for its result (rethrowing
// its exception here). On the main thread itself fn runs at once. If the shell drops fn
// because it is shutting down, this throws core::ShellError instead of waiting forever.
template <class F>
auto call_on_main(Shell& shell, F fn) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (shell.on_main_thread()) return fn();
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
  auto result = task->get_future();
  shell.run_on_main([t = std::move(task)] { (*t)(); });
  return get_or_shell_error(result);
}

}  // namespace shell
