#include "shell/http/event_hub.h"

#include <chrono>

namespace shell {

namespace {

// How often an idle event stream gets a comment line. Writing is the only way to learn
// that a page has gone, so this also bounds how late "screen:closed" comes.
constexpr auto kPingEvery = std::chrono::milliseconds(700);
// Events waiting for one page beyond this many bytes end its stream.
constexpr std::size_t kMaxQueued = 32u << 20;

std::string sse_frame(const std::string& event, const ordered_json& payload) {
  ordered_json m;
  m["event"] = event;
  m["payload"] = payload;
  return "data: " + m.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + "\n\n";
}

}  // namespace

struct EventHub::Stream {
  std::string label;
  std::string queued;   // frames not yet written; guarded by m_mutex
  bool ending = false;  // write what is queued, then end the response
};

void EventHub::push(const std::string* label, const std::string& event, const ordered_json& payload) {
  const std::string frame = sse_frame(event, payload);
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
  m_cv.notify_all();
}

void EventHub::end_streams(const std::string& label) {
  std::lock_guard lock(m_mutex);
  for (const auto& s : m_streams)
    if (s->label == label) close_locked(*s);
  m_cv.notify_all();
}

void EventHub::end_stream(const std::shared_ptr<Stream>& stream) {
  std::lock_guard lock(m_mutex);
  close_locked(*stream);
  m_cv.notify_all();
}

void EventHub::close_locked(Stream& stream) {
  if (stream.ending) return;
  stream.queued += sse_frame("shell:close", nullptr);
  stream.ending = true;
}

void EventHub::shut_down() {
  std::lock_guard lock(m_mutex);
  m_stopping = true;
  m_cv.notify_all();
}

std::shared_ptr<EventHub::Stream> EventHub::open(const std::string& label) {
  auto stream = std::make_shared<Stream>();
  stream->label = label;
  std::lock_guard lock(m_mutex);
  m_streams.push_back(stream);
  return stream;
}

void EventHub::attach(httplib::Response& res, std::shared_ptr<Stream> stream,
                      std::function<void(const std::string&)> on_closed) {
  res.set_header("X-Accel-Buffering", "no");
  res.set_chunked_content_provider(
      "text/event-stream",
      [this, stream](std::size_t, httplib::DataSink& sink) {
        std::string out;
        bool end = false;
        {
          std::unique_lock lock(m_mutex);
          m_cv.wait_for(lock, kPingEvery, [&] { return !stream->queued.empty() || stream->ending || m_stopping; });
          out.swap(stream->queued);
          end = stream->ending || m_stopping;
        }
        if (out.empty() && !end) out = ": ping\n\n";
        if (!out.empty() && !sink.write(out.data(), out.size())) return false;
        if (end) sink.done();
        return true;
      },
      [this, stream, on_closed = std::move(on_closed)](bool) {
        {
          std::lock_guard lock(m_mutex);
          std::erase(m_streams, stream);
        }
        on_closed(stream->label);
      });
}

}  // namespace shell
