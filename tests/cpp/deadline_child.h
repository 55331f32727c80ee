#pragma once
// Runs a call that must never hang in a child process, under a deadline kept here: the
// parent polls the child's pipe until the child has answered or the deadline has passed,
// and then kills it. A call that hangs then fails its test as "did not finish" instead of
// stalling the suite, and no test waits a fixed time for anything.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <functional>
#include <string>

namespace deadline_child {

// `finished` when the work returned in time (its text, or "threw: " and the message of
// what it threw); otherwise `text` says how it ended.
struct Outcome {
  bool finished = false;
  std::string text;
};

inline Outcome run(const std::function<std::string()>& work,
                   std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  int fds[2];
  if (pipe(fds) != 0) return {false, "no pipe"};
  const pid_t pid = fork();
  if (pid < 0) return {false, "no fork"};
  if (pid == 0) {
    close(fds[0]);
    std::string text;
    try {
      text = work();
    } catch (const std::exception& e) {
      text = std::string("threw: ") + e.what();
    }
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n = write(fds[1], text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  const auto until = std::chrono::steady_clock::now() + deadline;
  std::string text;
  bool ended = false;  // the child closed its end: it is done
  while (!ended) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[4096];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) text.append(buf, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) ended = true;
  }
  close(fds[0]);
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended) return {false, "did not finish within " + std::to_string(deadline.count()) + " ms"};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, text};
  if (WIFSIGNALED(status)) return {false, "killed by signal " + std::to_string(WTERMSIG(status))};
  return {false, "exited with " + std::to_string(WEXITSTATUS(status))};
}

}  // namespace deadline_child
