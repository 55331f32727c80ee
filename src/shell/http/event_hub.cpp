#include "shell/http/event_hub.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <string_view>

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
// Pieces handed to the kernel in one send.
constexpr std::size_t kPiecesPerSend = 64;

// Bytes for the wire, framed as chunks of the response. One piece is shared by every
// stream it is queued on: a state pushed to 200 pages is made, and held, once.
using Piece = std::shared_ptr<const std::string>;

std::string sse_frame(const std::string& event, const ordered_json& payload) {
  ordered_json m;
  m["event"] = event;
  m["payload"] = payload;
  return "data: " + m.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + "\n\n";
}

// One whole chunk of a chunked response: its size line, the data and the line end.
Piece chunk_of(std::string_view data) {
  char size[24];
  const int n = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  std::string out;
  out.reserve(static_cast<std::size_t>(n) + data.size() + 2);
  out.append(size, static_cast<std::size_t>(n));
  out += data;
  out += "\r\n";
  return std::make_shared<const std::string>(std::move(out));
}

const Piece& ping_chunk() {
  static const Piece p = chunk_of(": ping\n\n");
  return p;
}

const Piece& last_chunk() {
  static const Piece p = std::make_shared<const std::string>("0\r\n\r\n");
  return p;
}

}  // namespace

struct EventHub::Stream {
  std::string label;
  std::deque<Piece> queued;      // chunks not yet handed to the writer; guarded by m_mutex
  std::size_t queued_bytes = 0;  // guarded by m_mutex
  bool ending = false;           // write what is queued, then end the response; guarded by m_mutex
  int fd = -1;                   // set once attached; guarded by m_mutex
  Piece head;                    // the response head, until the writer takes it; guarded by m_mutex
  std::function<void(const std::string&)> on_closed;

  // The writer thread's own.
  std::deque<Piece> out;         // for the wire, in order
  std::size_t sent = 0;          // bytes of out.front() already written
  std::size_t out_bytes = 0;     // bytes of out not yet written
  bool finished = false;         // the last chunk is in out
  Clock::time_point progress;    // when out last got shorter or became non-empty
  Clock::time_point last_sent;

  void put(Piece p) {
    out_bytes += p->size();
    out.push_back(std::move(p));
  }
  // n bytes of out went to the wire.
  void wrote(std::size_t n) {
    out_bytes -= n;
    while (n > 0) {
      const std::size_t left = out.front()->size() - sent;
      if (n < left) {
        sent += n;
        return;
      }
      n -= left;
      out.pop_front();
      sent = 0;
    }
  }
};

namespace {

// Queues the pieces of one frame on a stream (the hub's mutex held). A page that stopped
// reading (a frozen tab) must not make the program hold every later event for it; its
// stream ends and it counts as closed. A frame goes whole or not at all.
void queue_frame(EventHub::Stream& s, std::initializer_list<const Piece*> pieces) {
  for (const Piece* p : pieces) {
    s.queued.push_back(*p);
    s.queued_bytes += (*p)->size();
  }
  if (s.queued_bytes > kMaxQueued) {
    s.queued.clear();
    s.queued_bytes = 0;
    s.ending = true;
  }
}

}  // namespace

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
  const Piece frame = chunk_of(sse_frame(event, payload));
  {
    std::lock_guard lock(m_mutex);
    for (const auto& s : m_streams) {
      if (s->ending || (label != nullptr && s->label != *label)) continue;
      queue_frame(*s, {&frame});
    }
  }
  wake();
}

void EventHub::push_to(const std::shared_ptr<Stream>& stream, const std::string& event, const ordered_json& payload) {
  const Piece frame = chunk_of(sse_frame(event, payload));
  {
    std::lock_guard lock(m_mutex);
    if (stream->ending) return;
    queue_frame(*stream, {&frame});
  }
  wake();
}

void EventHub::push_each(const std::string& event, const std::string& head,
                         const std::map<std::string, std::string>& tails) {
  // The frame of label L is "data: {"event":…,"payload":" + head + tails[L] + "}\n\n", sent
  // as two chunks: the shared one and the label's own.
  const Piece shared = chunk_of("data: {\"event\":" +
                                ordered_json(event).dump(-1, ' ', false, ordered_json::error_handler_t::replace) +
                                ",\"payload\":" + head);
  std::map<std::string, Piece> own;
  for (const auto& [label, tail] : tails) own.emplace(label, chunk_of(tail + "}\n\n"));
  {
    std::lock_guard lock(m_mutex);
    for (const auto& s : m_streams) {
      if (s->ending) continue;
      const auto it = own.find(s->label);
      if (it != own.end()) queue_frame(*s, {&shared, &it->second});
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
  static const Piece closing = chunk_of(sse_frame("shell:close", nullptr));
  stream.queued.push_back(closing);
  stream.queued_bytes += closing->size();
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
      stream->head = std::make_shared<const std::string>(std::move(head));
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
        if (s->head) {
          s->put(std::move(s->head));
          s->head.reset();
          s->progress = now;
          s->last_sent = now;
        }
        if (!s->queued.empty() && !s->finished) {
          if (s->out_bytes == 0) s->progress = now;
          for (auto& p : s->queued) s->put(std::move(p));
          s->queued.clear();
          s->queued_bytes = 0;
        }
        if ((s->ending || stopping) && !s->finished) {
          if (s->out_bytes == 0) s->progress = now;
          s->put(last_chunk());
          s->finished = true;
        }
      }
    }

    auto next_ping = now + kPingEvery;
    for (const auto& s : live) {
      if (s->out_bytes == 0 && !s->finished && now - s->last_sent >= kPingEvery) {
        s->put(ping_chunk());
        s->progress = now;
      }
      bool dead = false;
      // Never blocks: a page that reads slowly (its socket full) keeps the rest of its
      // pieces for a later turn, and every other page is written to in the meantime.
      while (s->out_bytes > 0) {
        iovec iov[kPiecesPerSend];
        std::size_t count = 0;
        for (auto it = s->out.begin(); it != s->out.end() && count < kPiecesPerSend; ++it, ++count) {
          const std::size_t skip = count == 0 ? s->sent : 0;
          iov[count].iov_base = const_cast<char*>((*it)->data() + skip);
          iov[count].iov_len = (*it)->size() - skip;
        }
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = count;
        const ssize_t n = ::sendmsg(s->fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
          s->wrote(static_cast<std::size_t>(n));
          s->progress = now;
          s->last_sent = now;
          continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        dead = true;
        break;
      }
      if (s->out_bytes > 0 && (now - s->progress > kStuckAfter || s->out_bytes > kMaxQueued)) dead = true;
      if (dead || stopping || (s->finished && s->out_bytes == 0)) gone.push_back(s);
      else if (s->out_bytes == 0) next_ping = std::min(next_ping, s->last_sent + kPingEvery);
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
      polled.push_back({s->fd, static_cast<short>(POLLIN | POLLRDHUP | (s->out_bytes == 0 ? 0 : POLLOUT)), 0});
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
