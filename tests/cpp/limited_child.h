#pragma once
// Runs a piece of work in a child process under an address-space limit and a CPU-time
// limit, for tests of "refuses this input without blowing up". A regression then fails as
// an answer (out of memory, killed past its CPU time) instead of a slow or swapping
// machine, and the test process itself never grows.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <exception>
#include <functional>
#include <new>
#include <string>

namespace limited_child {

struct Limits {
  std::size_t address_space = std::size_t{1} << 30;  // 1 GB, the test binary included
  rlim_t cpu_seconds = 30;
};

// What the child answered: `finished` when the work returned (its text in `text`, or
// the message of what it threw prefixed "threw: "); otherwise `text` says how it ended.
struct Outcome {
  bool finished = false;
  std::string text;
};

// The sanitizers reserve terabytes of address space for their own books, so under them
// only the CPU limit applies; the plain build runs every case under both.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressLimitApplies = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressLimitApplies = false;
#else
inline constexpr bool kAddressLimitApplies = true;
#endif
#else
inline constexpr bool kAddressLimitApplies = true;
#endif

inline Outcome run(const std::function<std::string()>& work, const Limits& limits = {}) {
  int fds[2];
  if (pipe(fds) != 0) return {false, "no pipe"};
  const pid_t pid = fork();
  if (pid < 0) return {false, "no fork"};
  if (pid == 0) {
    close(fds[0]);
    if (kAddressLimitApplies) {
      const rlimit as{limits.address_space, limits.address_space};
      setrlimit(RLIMIT_AS, &as);
    }
    // SIGXCPU at the soft limit; the hard one a second later only for a child that ignores it.
    const rlimit cpu{limits.cpu_seconds, limits.cpu_seconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    std::string text;
    int code = 0;
    try {
      text = work();
    } catch (const std::bad_alloc&) {
      text = "out of memory";
      code = 2;
    } catch (const std::exception& e) {
      text = std::string("threw: ") + e.what();
    }
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n = write(fds[1], text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    _exit(code);
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  while (true) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, text};
  if (WIFEXITED(status)) return {false, text.empty() ? "exited with " + std::to_string(WEXITSTATUS(status)) : text};
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) return {false, "ran past its CPU time"};
  if (WIFSIGNALED(status)) return {false, "killed by signal " + std::to_string(WTERMSIG(status))};
  return {false, "ended oddly"};
}

}  // namespace limited_child
