/*
 * Appends time-stamped entries to one log file and turns crashes and front-end error reports into
 * entries of the same form. All of them end in write, which holds g_lock while it rotates, opens,
 * appends and closes the file, and drops the entry until set_folder has run. install_crash_hook
 * puts on_terminate and on_signal in front of the handlers already in place; both log through
 * write_panic, then pass control on. read_log and open_log_folder copy the folder under the lock
 * and do their work after releasing it.
 */
#include "core/log.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>

#include "core/errors.h"
#include "core/opener.h"
#include "util/files.h"
#include "util/unicode.h"

namespace applog {
namespace fs = std::filesystem;
namespace {

std::mutex g_lock;                   // one writer at a time; guards g_folder's writes too
std::optional<fs::path> g_folder;    // set once by start-up

// The caller must hold g_lock and have checked g_folder, since dereferencing an empty optional is
// undefined.
std::string log_path() { return (*g_folder / "candlewick.log").string(); }

std::string trim_trailing_space(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == '\t' ||
                     text[end - 1] == '\v' || text[end - 1] == '\f'))
    --end;
  return unicode::trim_end(text.substr(0, end));
}

}  // namespace

void set_folder(const fs::path& folder) {
  std::lock_guard lock(g_lock);
  g_folder = folder;
}

std::optional<fs::path> folder() {
  std::lock_guard lock(g_lock);
  return g_folder;
}

void reset_for_tests() {
  std::lock_guard lock(g_lock);
  g_folder.reset();
}

std::string timestamp_now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // UTC, as the final Z says; tm_year counts from 1900 and tm_mon from 0, so 126 and 2 print as
  // 2026-03.
  gmtime_r(&now, &tm);
  char buf[64];  // roomy enough for any int the compiler can imagine
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

void write(std::string_view level, std::string_view text) noexcept {
  try {
    std::lock_guard lock(g_lock);
    if (!g_folder) return;
    const std::string path = log_path();
    struct stat st{};
    // The size is checked before the append, so a file of exactly 1048576 bytes still takes one
    // more entry; the next write then renames it, replacing any earlier .old file.
    if (::stat(path.c_str(), &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > kRotateAbove) {
      ::rename(path.c_str(), (path + ".old").c_str());
    }
    std::string entry = timestamp_now();
    entry += ' ';
    entry += level;
    entry += ' ';
    entry += trim_trailing_space(text);
    entry += '\n';
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < entry.size()) {
      const ssize_t n = ::write(fd, entry.data() + done, entry.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  } catch (...) {
  }
}

void write_panic(std::string_view place, std::string_view message) noexcept {
  try {
    std::string text = "panicked at ";
    text += place;
    text += ":\n";
    text += message;
    text += "\nstack backtrace:";
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    // One allocation holds all the names, hence the single free; if it fails the pointer is null
    // and the frames print as "?".
    char** names = ::backtrace_symbols(frames, n);
    for (int i = 0; i < n; ++i) {
      text += "\n  ";
      text += std::to_string(i);
      text += ": ";
      text += names ? names[i] : "?";
    }
    std::free(names);
    write(kPanic, text);
  } catch (...) {
  }
}

namespace {

std::terminate_handler g_previous_terminate = nullptr;
// Indexed by signal number, so a signal added to kFatalSignals must be below 32.
struct sigaction g_previous[32];
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

std::string exe_place() { return std::string("candlewick:0:0"); }

void on_terminate() {
  std::string message = "terminate called without an active exception";
  if (auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      message = ex.what();
    } catch (...) {
      message = "unknown exception";
    }
  }
  // The previous handler aborts; do not report that abort a second time.
  std::signal(SIGABRT, SIG_DFL);
  write_panic(exe_place(), message);
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

void on_signal(int sig, siginfo_t* info, void* context) {
  write_panic(exe_place(), std::string("fatal signal ") + std::to_string(sig) + " (" + strsignal(sig) + ")");
  // Hand over to whatever was installed before us, then let the default action happen.
  const struct sigaction& prev = g_previous[sig];
  if (prev.sa_flags & SA_SIGINFO) {
    if (prev.sa_sigaction) {
      prev.sa_sigaction(sig, info, context);
      return;
    }
  } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN && prev.sa_handler != nullptr) {
    prev.sa_handler(sig);
    return;
  }
  std::signal(sig, SIG_DFL);
  // The signal stays blocked while its own handler runs, so this raise takes effect, with the
  // default action, once on_signal returns.
  std::raise(sig);
}

}  // namespace

void install_crash_hook() {
  static std::once_flag once;
  // A second installation would save our own handlers as the previous ones, and on_terminate would
  // then call itself.
  std::call_once(once, [] {
    g_previous_terminate = std::set_terminate(on_terminate);
    for (int sig : kFatalSignals) {
      struct sigaction sa{};
      sa.sa_sigaction = on_signal;
      // SA_SIGINFO selects the three-argument handler; SA_RESETHAND restores the default action on
      // entry, so on_signal is not entered again for the same signal.
      sa.sa_flags = SA_SIGINFO | SA_RESETHAND;
      sigemptyset(&sa.sa_mask);
      sigaction(sig, &sa, &g_previous[sig]);
    }
  });
}

void log_frontend_error(const std::string& message, const std::optional<std::string>& source) {
  const std::string msg = unicode::prefix(message, 4000);
  if (source) {
    write(kUiError, unicode::prefix(*source, 200) + " (" + msg + ")");
  } else {
    write(kUiError, msg);
  }
}

std::string read_log() {
  const auto dir = folder();
  if (!dir) return "";
  std::string bytes;
  try {
    bytes = files::read_all(*dir / "candlewick.log");
  } catch (...) {
    return "";
  }
  if (bytes.size() > kReadTail) {
    // A 100000-byte log is read from byte 34464, which may fall inside a character or a line:
    // sanitizing deals with the first, and erasing up to the first newline drops the partial line.
    std::string text = unicode::sanitize_utf8(std::string_view(bytes).substr(bytes.size() - kReadTail));
    const auto nl = text.find('\n');
    if (nl != std::string::npos) text.erase(0, nl + 1);
    return text;
  }
  return unicode::sanitize_utf8(bytes);
}

void open_log_folder() {
  const auto dir = folder();
  if (!dir) throw core::CommandError("There is no log folder yet.");
  core::open_with_system(dir->string());
}

}  // namespace applog
