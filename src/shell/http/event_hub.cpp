#include "shell/http/event_hub.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace shell {

namespace {

using Clock = std::chrono::steady_clock;

// How often an idle event stream gets a comment line, so that nothing between the page
// and the program takes the stream for dead.
constexpr auto kPingEvery = std::chrono::milliseconds(700);
// Events waiting for one page beyond this many bytes end its stream.
constexpr std::size_t kMaxQueued = 32u << 20;
// A page that takes nothing of what is written to it for this long counts as gone.
constexpr auto kStuckAfter = std::chrono::seconds(5);

std::string sse_frame(const std::string& event, const ordered_json& payload) {
  ordered_json m;
  m["event"] = event;
  m["payload"] = payload;
  return "data: " + m.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + "\n\n";
}

void append_chunk(std::string& out, const std::string& data) {
  char size[24];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  out += size;
  out += data;
  out += "\r\n";
}

}  // namespace

struct EventHub::Stream {
  std::string label;
  std::string queued;   // frames not yet handed to the writer; guarded by m_mutex
  bool ending = false;  // write what is queued, then end the response; guarded by m_mutex
  int fd = -1;          // set once attached; guarded by m_mutex
  std::string head;     // the response head, until the writer takes it; guarded by m_mutex
  std::function<void(const std::string&)> on_closed;

  // The writer thread's own.
  std::string out;  // bytes for the wire, chunk-framed
  bool finished = false;  // the last chunk is in out
  Clock::time_point progress;  // when out last got shorter or became non-empty
  Clock::time_point last_sent;
};

EventHub::EventHub(std::size_t max_streams) : m_max_streams(max_streams) {
  m_wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  m_writer = std::thread([this] { run(); });
}

EventHub::~EventHub() {
  shut_down();
  if (m_wake_fd >= 0) ::close(m_wake_fd);
}

void EventHub::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(m_wake_fd, &one, sizeof one);
}

void EventHub::push(const std::string* label, const std::string& event, const ordered_json& payload) {
  const std::string frame = sse_frame(event, payload);
  {
    std::lock_guard lock(m_mutex);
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
  }
  wake();
}

void EventHub::end_streams(const std::string& label) {
  {
    std::lock_guard lock(m_mutex);
    for (const auto& s : m_streams)
      if (s->label == label) close_locked(*s);
  }
  wake();
}

void EventHub::end_stream(const std::shared_ptr<Stream>& stream) {
  {
    std::lock_guard lock(m_mutex);
    close_locked(*stream);
  }
  wake();
}

void EventHub::close_locked(Stream& stream) {
  if (stream.ending) return;
  stream.queued += sse_frame("shell:close", nullptr);
  stream.ending = true;
}

void EventHub::shut_down() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  wake();
  if (m_writer.joinable() && m_writer.get_id() != std::this_thread::get_id()) m_writer.join();
}

std::shared_ptr<EventHub::Stream> EventHub::open(const std::string& label) {
  std::lock_guard lock(m_mutex);
  if (m_stopping || m_streams.size() >= m_max_streams) return nullptr;
  auto stream = std::make_shared<Stream>();
  stream->label = label;
  m_streams.push_back(stream);
  return stream;
}

void EventHub::discard(const std::shared_ptr<Stream>& stream) {
  std::lock_guard lock(m_mutex);
  std::erase(m_streams, stream);
}

std::size_t EventHub::open_streams() const {
  std::lock_guard lock(m_mutex);
  return m_streams.size();
}

void EventHub::attach(int fd, const httplib::Headers& headers, std::shared_ptr<Stream> stream,
                      std::function<void(const std::string&)> on_closed) {
  std::string head = "HTTP/1.1 200 OK\r\n";
  for (const auto& [name, value] : headers) {
    if (name == "Content-Type" || name == "Content-Length" || name == "Transfer-Encoding") continue;
    head += name + ": " + value + "\r\n";
  }
  head += "Content-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\nX-Accel-Buffering: no\r\n\r\n";
  {
    std::lock_guard lock(m_mutex);
    if (std::find(m_streams.begin(), m_streams.end(), stream) != m_streams.end() && !m_stopping) {
      stream->fd = fd;
      stream->head = std::move(head);
      stream->on_closed = std::move(on_closed);
      fd = -1;
    } else {
      std::erase(m_streams, stream);
    }
  }
  if (fd >= 0) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    return;
  }
  wake();
}

void EventHub::run() {
  std::vector<std::shared_ptr<Stream>> live;
  std::vector<pollfd> polled;
  std::vector<std::shared_ptr<Stream>> gone;
  for (;;) {
    bool stopping = false;
    live.clear();
    gone.clear();
    const auto now = Clock::now();
    {
      std::lock_guard lock(m_mutex);
      stopping = m_stopping;
      for (const auto& s : m_streams) {
        if (s->fd < 0) continue;
        live.push_back(s);
        if (!s->head.empty()) {
          s->out = std::move(s->head);
          s->head.clear();
          s->progress = now;
          s->last_sent = now;
        }
        if (!s->queued.empty() && !s->finished) {
          if (s->out.empty()) s->progress = now;
          append_chunk(s->out, s->queued);
          s->queued.clear();
        }
        if ((s->ending || stopping) && !s->finished) {
          if (s->out.empty()) s->progress = now;
          s->out += "0\r\n\r\n";
          s->finished = true;
        }
      }
    }

    auto next_ping = now + kPingEvery;
    for (const auto& s : live) {
      if (s->out.empty() && !s->finished && now - s->last_sent >= kPingEvery) {
        append_chunk(s->out, ": ping\n\n");
        s->progress = now;
      }
      bool dead = false;
      while (!s->out.empty()) {
        const ssize_t n = ::send(s->fd, s->out.data(), s->out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
          s->out.erase(0, static_cast<std::size_t>(n));
          s->progress = now;
          s->last_sent = now;
          continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        dead = true;
        break;
      }
      if (!s->out.empty() && (now - s->progress > kStuckAfter || s->out.size() > kMaxQueued)) dead = true;
      if (dead || stopping || (s->finished && s->out.empty())) gone.push_back(s);
      else if (s->out.empty()) next_ping = std::min(next_ping, s->last_sent + kPingEvery);
    }

    for (const auto& s : gone) {
      ::shutdown(s->fd, SHUT_RDWR);
      ::close(s->fd);
      {
        std::lock_guard lock(m_mutex);
        std::erase(m_streams, s);
      }
      std::erase(live, s);
      if (s->on_closed) s->on_closed(s->label);
    }
    if (stopping) {
      std::lock_guard lock(m_mutex);
      // Streams opened but never attached have no socket to close.
      m_streams.clear();
      return;
    }

    polled.clear();
    polled.push_back({m_wake_fd, POLLIN, 0});
    for (const auto& s : live)
      polled.push_back({s->fd, static_cast<short>(POLLIN | POLLRDHUP | (s->out.empty() ? 0 : POLLOUT)), 0});
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_ping - Clock::now()).count();
    const int r = ::poll(polled.data(), polled.size(), static_cast<int>(std::clamp<long long>(wait, 0, 1000)));
    if (r <= 0) continue;
    if (polled[0].revents & POLLIN) {
      std::uint64_t count;
      while (::read(m_wake_fd, &count, sizeof count) > 0) {
      }
    }
    for (std::size_t i = 1; i < polled.size(); ++i) {
      const auto& s = live[i - 1];
      const short ev = polled[i].revents;
      bool dead = (ev & (POLLHUP | POLLERR | POLLRDHUP)) != 0;
      if (!dead && (ev & POLLIN)) {
        // A page sends nothing on its stream; end of input means it went away.
        char scratch[512];
        const ssize_t n = ::recv(s->fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) dead = true;
      }
      if (!dead) continue;
      ::shutdown(s->fd, SHUT_RDWR);
      ::close(s->fd);
      {
        std::lock_guard lock(m_mutex);
        std::erase(m_streams, s);
      }
      if (s->on_closed) s->on_closed(s->label);
    }
  }
}

}  // namespace shell
