#include "shell/http/guarded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <utility>
#include <thread>
#include <vector>

namespace shell {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until fd is ready for events or the deadline passes; false on time-out or on a
// socket that can never become ready.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1'000'000)));
    if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (r < 0 && errno != EINTR) return false;
  }
}

std::string peer_address(int fd, int* port = nullptr) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    if (port) *port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    if (port) *port = ntohs(a->sin6_port);
  }
  return text;
}

// The announced length of a body; 0 when none (or not a number, which httplib refuses).
std::uint64_t content_length(const httplib::Request& req) {
  const std::string text = req.get_header_value("Content-Length");
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc() && end == text.data() + text.size() ? n : 0;
}

void write_all_best_effort(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

// One connection's socket as httplib reads and writes it, with the limits applied: the
// head of a request must end within its deadline and size, and a body is never read past
// the body limit (the chunk framing and a pipelined next request fit in the slack).
struct GuardedServer::Connection final : httplib::Stream {
  Connection(GuardedServer& server, int fd, const ServerLimits& limits)
      : server(server), fd(fd), limits(limits), client(peer_address(fd)) {}

  GuardedServer& server;
  int fd;
  const ServerLimits& limits;
  const std::string client;   // its address
  bool taken = false;         // a handler owns the socket now
  bool trusted = false;       // a request on it showed the server's token
  // Guarded by the server's m_mutex: whether it counts against its client's share; its
  // place among the connections waiting on a client without the token (listed is read
  // unlocked by the connection's own thread, the only one that lists it); whether it was
  // pushed out.
  bool counted = false;
  std::atomic<bool> listed{false};
  std::list<Connection*>::iterator untrusted_pos;
  bool pushed_out = false;
  bool released = false;      // no longer among the open ones (see release())
  bool must_close = false;    // the request's body was refused or left unread
  bool declared_body = false; // the request announced a body …
  bool body_read = false;     // … and a handler read it

  // Reading.
  char buf[4096];
  std::size_t pos = 0, end = 0;
  bool in_head = true;
  Clock::time_point head_deadline;
  std::size_t head_bytes = 0;
  std::size_t line_length = 0;  // of the head's current line, without "\r"
  bool seen_line = false;       // a line with something on it (blank ones before it do not end the head)
  std::size_t body_bytes = 0;

  void start_request(Clock::time_point deadline) {
    in_head = true;
    head_deadline = deadline;
    head_bytes = 0;
    line_length = 0;
    seen_line = false;
    body_bytes = 0;
    declared_body = false;
    body_read = false;
  }

  Clock::time_point read_deadline() const {
    return in_head ? head_deadline : Clock::now() + limits.io_time;
  }

  bool fill() {
    if (pos < end) return true;
    if (in_head && limits.untrusted_connections > 0 && !trusted && !listed && !readable_now())
      server.note_waiting(*this);
    if (!wait_ready(fd, POLLIN, read_deadline())) return false;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pos = 0;
    end = static_cast<std::size_t>(n);
    return true;
  }

  bool readable_now() const {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  bool is_readable_within(std::chrono::milliseconds time) const {
    return pos < end || wait_ready(fd, POLLIN, Clock::now() + time);
  }
  bool is_readable() const override {
    return pos < end || wait_ready(fd, POLLIN, read_deadline());
  }
  bool is_writable() const override { return !taken && wait_ready(fd, POLLOUT, Clock::now() + limits.io_time); }

  ssize_t read(char* ptr, size_t size) override {
    if (taken || size == 0 || !fill()) return -1;
    std::size_t n = std::min(size, end - pos);
    if (in_head) {
      // Hand out the head up to its blank line ("\r\n" or a bare "\n"), so that what
      // follows is counted as body.
      for (std::size_t i = 0; i < n; ++i) {
        const char c = buf[pos + i];
        if (c != '\n') {
          line_length = c == '\r' && line_length == 0 ? 0 : line_length + 1;
          continue;
        }
        if (line_length == 0 && seen_line) {
          n = i + 1;
          in_head = false;
          if (listed) server.unlist(*this);
          break;
        }
        seen_line = seen_line || line_length > 0;
        line_length = 0;
      }
      head_bytes += n;
      if (head_bytes > limits.max_head) return -1;
    } else {
      body_bytes += n;
      if (body_bytes > limits.max_body + (1u << 20)) return -1;
    }
    std::memcpy(ptr, buf + pos, n);
    pos += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (taken) return -1;  // the handler's answer is dropped: the socket is someone else's
    if (!wait_ready(fd, POLLOUT, Clock::now() + limits.io_time)) return -1;
    return ::send(fd, ptr, size, MSG_NOSIGNAL);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { ip = peer_address(fd, &port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    ip.clear();
    port = 0;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.ss_family != AF_INET) return;
    const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(a->sin_port);
  }
  socket_t socket() const override { return fd; }
};

namespace {
thread_local GuardedServer::Connection* t_connection = nullptr;
}

// Threads for connections: one per connection being served, started when none is free
// (up to a ceiling; beyond it connections wait their turn) and ended after a while idle.
// A fixed pool would let as many slow clients as it has threads stop every command.
class GuardedServer::Pool final : public httplib::TaskQueue {
 public:
  Pool(std::size_t max_threads, std::function<void()> on_shutdown)
      : m_max(std::max<std::size_t>(1, max_threads)), m_on_shutdown(std::move(on_shutdown)) {}
  ~Pool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    std::vector<std::thread> done;
    {
      std::lock_guard lock(m_mutex);
      m_jobs.push_back(std::move(fn));
      if (m_idle < m_jobs.size() && m_threads.size() < m_max) {
        m_threads.emplace_back();
        auto it = std::prev(m_threads.end());
        *it = std::thread([this, it] { work(it); });
      }
      done.swap(m_finished);
    }
    m_cv.notify_one();
    for (auto& t : done) t.join();
  }

  void shutdown() override {
    if (m_on_shutdown) std::exchange(m_on_shutdown, nullptr)();
    std::list<std::thread> threads;
    std::vector<std::thread> done;
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_cv.notify_all();
    // Workers finish the queued connections (each closes at once: the server is stopped)
    // and leave; none is added after m_stop.
    for (;;) {
      {
        std::lock_guard lock(m_mutex);
        threads.splice(threads.end(), m_threads);
        for (auto& t : m_finished) done.push_back(std::move(t));
        m_finished.clear();
      }
      if (threads.empty() && done.empty()) break;
      for (auto& t : threads)
        if (t.joinable()) t.join();
      for (auto& t : done) t.join();
      threads.clear();
      done.clear();
    }
  }

 private:
  static constexpr auto kIdleEnd = std::chrono::seconds(30);

  void work(std::list<std::thread>::iterator self) {
    std::unique_lock lock(m_mutex);
    for (;;) {
      ++m_idle;
      const bool woke = m_cv.wait_for(lock, kIdleEnd, [&] { return !m_jobs.empty() || m_stop; });
      --m_idle;
      if (!m_jobs.empty()) {
        auto fn = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        fn();
        lock.lock();
        continue;
      }
      if (m_stop) return;  // shutdown() joins it from m_threads
      if (!woke) {
        // Idle too long: leave, and let the next enqueue (or shutdown) join this thread.
        m_finished.push_back(std::move(*self));
        m_threads.erase(self);
        return;
      }
    }
  }

  const std::size_t m_max;
  std::function<void()> m_on_shutdown;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::function<void()>> m_jobs;  // guarded by m_mutex
  std::list<std::thread> m_threads;          // guarded by m_mutex
  std::vector<std::thread> m_finished;       // guarded by m_mutex
  std::size_t m_idle = 0;                    // guarded by m_mutex
  bool m_stop = false;                       // guarded by m_mutex
};

GuardedServer::GuardedServer(ServerLimits limits) : m_limits(limits) {
  new_task_queue = [this] { return new Pool(m_limits.max_threads, [this] { wake_all(); }); };
  set_payload_max_length(m_limits.max_body);
  set_keep_alive_max_count(std::max<std::size_t>(1, m_limits.requests_per_connection));
  // Runs just before every answer is written: an answer after which the connection is
  // closed says so, or a client would send its next request into a closed connection.
  set_post_routing_handler([this](const httplib::Request&, httplib::Response& res) {
    Connection* conn = t_connection;
    if (conn == nullptr) return;
    if (conn->declared_body && !conn->body_read) conn->must_close = true;  // refused before its body
    const bool untrusted = m_limits.untrusted_connections > 0 && !conn->trusted;
    if (conn->must_close || conn->in_head || untrusted) res.set_header("Connection", "close");
  });
}

void GuardedServer::refuse_other_bodies() {
  const auto refuse_unread = [](const httplib::Request&, httplib::Response& res, const httplib::ContentReader&) {
    res.status = 405;
    res.set_content("Method Not Allowed", "text/plain; charset=utf-8");
  };
  Post(".*", refuse_unread);
  Put(".*", refuse_unread);
  Patch(".*", refuse_unread);
  Delete(".*", refuse_unread);
}

GuardedServer::~GuardedServer() { wake_all(); }

int GuardedServer::bind_to_any_port(const std::string& host, int socket_flags) {
  const int port = httplib::Server::bind_to_any_port(host, socket_flags);
  if (port > 0) ::listen(svr_sock_, SOMAXCONN);
  return port;
}

bool GuardedServer::bind_to_port(const std::string& host, int port, int socket_flags) {
  if (!httplib::Server::bind_to_port(host, port, socket_flags)) return false;
  ::listen(svr_sock_, SOMAXCONN);
  return true;
}

int GuardedServer::bind_alone(const std::string& host, int port) {
  set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  return port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : 0);
}

std::thread GuardedServer::serve_in_thread() {
  std::thread t([this] { listen_after_bind(); });
  for (int i = 0; i < 5000 && !is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return t;
}

std::size_t GuardedServer::open_connections() const {
  std::lock_guard lock(m_mutex);
  return m_open.size();
}

bool GuardedServer::admit(Connection& conn) {
  std::lock_guard lock(m_mutex);
  if (m_stopping) return false;
  std::size_t& n = m_per_client[conn.client];
  if (n >= m_limits.connections_per_client) {
    if (n == 0) m_per_client.erase(conn.client);
    return false;
  }
  ++n;
  conn.counted = true;
  m_open.insert(conn.fd);
  return true;
}

// A request whose head came whole at once (as a page sends it) is routed without ever
// waiting here; a connection that does wait on a client without the token is listed, and
// past the cap the one listed longest is pushed out. It stops counting at once (its
// client's share is free for the next one) and its thread, seeing the socket end, lets it
// go.
void GuardedServer::note_waiting(Connection& conn) {
  if (m_limits.untrusted_connections == 0 || conn.trusted || conn.listed) return;
  std::lock_guard lock(m_mutex);
  if (conn.pushed_out) return;
  conn.untrusted_pos = m_untrusted.insert(m_untrusted.end(), &conn);
  conn.listed = true;
  if (m_untrusted.size() <= m_limits.untrusted_connections) return;
  Connection* oldest = m_untrusted.front();
  m_untrusted.pop_front();
  oldest->listed = false;
  oldest->pushed_out = true;
  uncount(*oldest);
  ::shutdown(oldest->fd, SHUT_RDWR);
}

void GuardedServer::uncount(Connection& conn) {
  if (!conn.counted) return;
  conn.counted = false;
  const auto it = m_per_client.find(conn.client);
  if (it != m_per_client.end() && --it->second == 0) m_per_client.erase(it);
}

// Once a connection's socket is closed or a handler's, the server forgets it, once: the
// same number may already belong to a connection opened since.
void GuardedServer::release(Connection& conn) {
  std::lock_guard lock(m_mutex);
  if (conn.released) return;
  conn.released = true;
  m_open.erase(conn.fd);
  if (conn.listed) m_untrusted.erase(conn.untrusted_pos);
  conn.listed = false;
  uncount(conn);
}

// No longer one to push out: its head came, it showed the token, or its socket is a
// handler's now.
void GuardedServer::unlist(Connection& conn) {
  std::lock_guard lock(m_mutex);
  if (conn.listed) m_untrusted.erase(conn.untrusted_pos);
  conn.listed = false;
}

void GuardedServer::wake_all() {
  std::lock_guard lock(m_mutex);
  m_stopping = true;
  // Reads and writes blocked on these return at once; each thread then closes its socket.
  for (const int fd : m_open) ::shutdown(fd, SHUT_RDWR);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  Connection conn(*this, sock, m_limits);
  if (!admit(conn)) {
    write_all_best_effort(sock,
                          "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return false;
  }
  // An answer goes out as a head and a body, and an event stream as one small write per
  // event: with Nagle's algorithm each small write after the first waits for the browser's
  // delayed acknowledgement (up to 40 ms on Linux), which was most of a slide's way from a
  // key press to an output window.
  const int one = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  t_connection = &conn;
  bool ok = true;
  for (std::size_t left = m_limits.requests_per_connection; left > 0 && is_running(); --left) {
    // A kept-alive connection waits idle for its next request; the head deadline starts
    // once it comes (or at once for the first request).
    if (left != m_limits.requests_per_connection && !conn.is_readable_within(m_limits.idle_time)) break;
    conn.start_request(Clock::now() + m_limits.head_time);
    bool closed = false;
    ok = process_request(conn, left == 1, closed, [&conn](httplib::Request& req) {
      conn.declared_body = req.has_header("Transfer-Encoding") || content_length(req) > 0;
      req.ranges.clear();  // the handler reads the Range header itself, if it answers pieces
    });
    if (conn.declared_body && !conn.body_read) conn.must_close = true;  // in case no answer was written
    // A head that never came whole (too slow, too large, cut off) has been answered 400
    // at most; the connection is not kept for another try. Nor is one without the token.
    if (conn.taken || !ok || closed || conn.must_close || conn.in_head) break;
    if (m_limits.untrusted_connections > 0 && !conn.trusted) break;
  }
  t_connection = nullptr;
  if (!conn.taken) {  // a taken one was released when it was taken
    if (conn.must_close) {
      // The client may still be sending the body that was refused: closing now would
      // reset the connection and could lose the refusal on its way. Take (and drop) what
      // comes for a moment, then close.
      note_waiting(conn);
      ::shutdown(sock, SHUT_WR);
      const auto until = Clock::now() + std::chrono::seconds(2);
      std::size_t dropped = 0;
      char sink[16384];
      while (dropped < (8u << 20) && wait_ready(sock, POLLIN, until)) {
        const ssize_t n = ::recv(sock, sink, sizeof sink, 0);
        if (n <= 0) break;
        dropped += static_cast<std::size_t>(n);
      }
    }
    // Released only now: a client may not hold a thread with refused bodies uncounted,
    // and one without the token may be pushed out while it drains.
    release(conn);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
  }
  return ok;
}

int GuardedServer::take_connection() {
  if (t_connection == nullptr || t_connection->taken) return -1;
  t_connection->taken = true;
  // Its socket is the handler's from now on: it no longer counts against its client's
  // share, nor is it the server's to shut down when it stops. Left counted until its
  // thread is back, a page whose event stream is already open could be refused its next
  // request, and the thread, after the socket has been closed elsewhere and its number
  // reused, would forget the connection that has it now.
  t_connection->server.release(*t_connection);
  return t_connection->fd;
}

void GuardedServer::trust_connection() {
  if (t_connection == nullptr || t_connection->trusted) return;
  t_connection->trusted = true;
  t_connection->server.unlist(*t_connection);
}

bool GuardedServer::read_body(const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader, std::string& out) {
  Connection* conn = t_connection;
  const auto refuse = [&](int status, const char* text) {
    if (conn) conn->must_close = true;  // whatever is left of the body is not read
    res.status = status;
    res.set_content(text, "text/plain; charset=utf-8");
    return false;
  };
  out.clear();
  if (req.is_multipart_form_data()) return refuse(415, "Unsupported Media Type");
  if (req.has_header("Content-Length")) {
    const auto length = content_length(req);
    if (length > m_limits.max_body) return refuse(413, "Payload Too Large");
    out.reserve(length);  // one allocation, no copies on the way
  } else {
    // A chunked body of unknown size: room for the largest allowed, which costs memory
    // only as it fills, instead of a copy at every doubling.
    out.reserve(m_limits.max_body);
  }
  if (conn) conn->body_read = true;
  bool over = false;
  const bool ok = reader([&](const char* data, std::size_t n) {
    if (out.size() + n > m_limits.max_body) {
      over = true;
      return false;
    }
    out.append(data, n);
    return true;
  });
  if (over) {
    out = std::string();
    return refuse(413, "Payload Too Large");
  }
  if (!ok) {
    out = std::string();
    return refuse(400, "Bad Request");
  }
  return true;
}

}  // namespace shell
