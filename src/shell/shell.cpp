#include "shell/shell.h"

#include "core/errors.h"
#include "core/log.h"

namespace shell {

namespace {

// Window sizes and positions beyond this are certainly a mistake (and would overflow the
// toolkit's int coordinates after scaling).
constexpr std::int64_t kMaxCoordinate = 1 << 20;

void check_label(const std::string& label) {
  if (!is_valid_label(label)) throw core::ShellError("Invalid window label \"" + label + "\".");
}

// Only these exact names pass, so a page with a path or a query string is refused.
void check_page(const std::string& page) {
  static const char* const kPages[] = {"index.html", "output.html", "identify.html"};
  for (const char* p : kPages)
    if (page == p) return;
  throw core::ShellError("Unknown page \"" + page + "\".");
}

}  // namespace

// One to 64 ASCII letters, digits, '-' or '_'. The ranges are spelled out so the locale has no
// say, and every byte of a non-ASCII UTF-8 character fails.
bool is_valid_label(std::string_view label) noexcept {
  if (label.empty() || label.size() > 64) return false;
  for (const char c : label) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

void throw_shell_error(const std::string& text) { throw core::ShellError(text); }

bool Shell::ensure_window(const WindowOptions& win_opts) {
  check_label(win_opts.label);
  check_page(win_opts.page);
  // The limit itself, 1048576, is still accepted; zero is not.
  if (win_opts.width <= 0 || win_opts.height <= 0 || win_opts.width > kMaxCoordinate || win_opts.height > kMaxCoordinate)
    throw core::ShellError("Invalid window size.");
  // The job holds its own copy of the options, so it does not depend on the caller's object.
  return call_on_main(*this, [this, win_opts] { return ensure_window_impl(win_opts); });
}

bool Shell::has_window(const std::string& label) {
  // No window can be opened through ensure_window() under such a label, so the answer is known
  // without going to the main thread.
  if (!is_valid_label(label)) return false;
  return call_on_main(*this, [this, label] { return has_window_impl(label); });
}

std::vector<std::string> Shell::window_labels() {
  return call_on_main(*this, [this] { return window_labels_impl(); });
}

void Shell::set_fullscreen(const std::string& label, bool on) {
  check_label(label);
  call_on_main(*this, [this, label, on] { set_fullscreen_impl(label, on); });
}

void Shell::move_window(const std::string& label, std::int64_t x, std::int64_t y) {
  check_label(label);
  // Negative positions are valid, since a display may lie left of or above the origin.
  if (x < -kMaxCoordinate || x > kMaxCoordinate || y < -kMaxCoordinate || y > kMaxCoordinate)
    throw core::ShellError("Invalid window position.");
  call_on_main(*this, [this, label, x, y] { move_window_impl(label, x, y); });
}

void Shell::resize_window(const std::string& label, std::int64_t width, std::int64_t height) {
  check_label(label);
  if (width <= 0 || height <= 0 || width > kMaxCoordinate || height > kMaxCoordinate)
    throw core::ShellError("Invalid window size.");
  call_on_main(*this, [this, label, width, height] { resize_window_impl(label, width, height); });
}

void Shell::show_window(const std::string& label) {
  check_label(label);
  call_on_main(*this, [this, label] { show_window_impl(label); });
}

void Shell::focus_window(const std::string& label) {
  check_label(label);
  call_on_main(*this, [this, label] { focus_window_impl(label); });
}

void Shell::close_window(const std::string& label) {
  // Closing is lenient: an invalid label is ignored, not reported.
  if (!is_valid_label(label)) return;
  call_on_main(*this, [this, label] { close_window_impl(label); });
}

// Gives the index of the display that holds the window's centre, or nullopt when the window or
// every display is missing. Rectangle and display list are read in one main-thread job, so no
// other job can run between them.
std::optional<int> Shell::window_display(const std::string& label) {
  if (!is_valid_label(label)) return std::nullopt;
  return call_on_main(*this, [this, label]() -> std::optional<int> {
    const auto rect = window_rect_impl(label);
    if (!rect) return std::nullopt;
    const auto list = displays_impl();
    if (list.empty()) return std::nullopt;
    // A window at x 1800, 800 wide, has its centre at 2200 and so counts as on a display that
    // starts at 1920, though its left edge is on the one before.
    const std::int64_t cx = rect->x + rect->width / 2, cy = rect->y + rect->height / 2;
    for (const auto& d : list)
      if (cx >= d.x && cx < d.x + d.width && cy >= d.y && cy < d.y + d.height) return d.index;
    // The centre can lie outside every display, for instance when a window is dragged mostly off
    // screen; the first display then stands in.
    return list.front().index;
  });
}

std::vector<Display> Shell::displays() {
  return call_on_main(*this, [this] { return displays_impl(); });
}

void Shell::on_window_destroyed(std::function<void(const std::string&)> fn) {
  m_destroy_observers.push_back(std::move(fn));
}

// Observers run in the order they were registered, on the calling thread. Each has its own try, so
// one that throws is logged and the rest still hear of the window.
void Shell::notify_destroyed(const std::string& label) {
  for (const auto& fn : m_destroy_observers) {
    try {
      fn(label);
    } catch (const std::exception& e) {
      applog::write(applog::kError, e.what());
    }
  }
}

}  // namespace shell
