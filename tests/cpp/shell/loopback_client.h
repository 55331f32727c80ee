#pragma once
// A raw HTTP client on 127.0.0.1 for the server tests: it sends exactly what a test says,
// a byte at a time if need be, and reads what comes back without waiting longer than a
// bound (a bound on a broken server, never a wait a test relies on).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace cw_test {

// A connected client socket, closed on destruction.
struct Socket {
  int fd = -1;
  explicit Socket(int port) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool send_all(std::string_view data) const {
    while (!data.empty()) {
      const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads until `done(received)` holds or the peer closes; gives up after `limit`.
  std::string read_until(const std::function<bool(const std::string&)>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(10), bool* closed = nullptr) const {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done(got)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100))) <= 0) continue;
      char buf[65536];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) {
        if (closed) *closed = true;
        break;
      }
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
};

// Polls a condition until it holds (bounded, so a broken server fails rather than hangs).
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();  // polled without a fixed pause: the wait ends when the condition holds
  }
  return true;
}

// Sockets the server has closed (or refused) so far, seen without waiting on any; for
// clients that never finish a request, to which nothing comes but an end or a 503.
inline std::size_t closed_by_server(const std::vector<std::unique_ptr<Socket>>& sockets) {
  std::size_t n = 0;
  for (const auto& s : sockets) {
    pollfd p{s->fd, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) ++n;
  }
  return n;
}

inline bool has_head(const std::string& s) { return s.find("\r\n\r\n") != std::string::npos; }

inline int status_of(const std::string& response) {
  if (response.rfind("HTTP/1.1 ", 0) != 0 || response.size() < 12) return 0;
  return std::stoi(response.substr(9, 3));
}

// Sends `head` (request line and headers, each ending in "\r\n") and a body of `total`
// bytes in 64 KB pieces, in chunks or with its length, stopping as soon as the server
// answers or stops taking it; returns the response head.
inline std::string send_body(const Socket& s, const std::string& head, std::size_t total, bool chunked) {
  const std::string framing = chunked ? "Transfer-Encoding: chunked" : "Content-Length: " + std::to_string(total);
  if (!s.send_all(head + framing + "\r\n\r\n")) return {};
  const std::string piece(64 * 1024, 'x');
  std::size_t sent = 0;
  while (sent < total) {
    pollfd p{s.fd, POLLIN | POLLOUT, 0};
    if (::poll(&p, 1, 5000) <= 0 || (p.revents & (POLLIN | POLLERR | POLLHUP))) break;  // answered or gone
    const std::size_t n = std::min(piece.size(), total - sent);
    char size_line[24];
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
    if (chunked && !s.send_all(size_line)) break;
    if (!s.send_all(std::string_view(piece).substr(0, n))) break;
    if (chunked && !s.send_all("\r\n")) break;
    sent += n;
  }
  if (sent >= total && chunked) s.send_all("0\r\n\r\n");
  return s.read_until(has_head);
}

}  // namespace cw_test
