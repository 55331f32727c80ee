#pragma once
// The browser shell's event bus: one Server-Sent Events stream per open page, fed from
// any thread. The streams are written by one thread of the hub's own, over sockets taken
// from the server, so open pages never hold the server's threads. A page that stops
// reading has its stream ended rather than have every later event held for it.
#include <httplib.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/json.h"

namespace shell {

class EventHub {
 public:
  struct Stream;

  explicit EventHub(std::size_t max_streams = 256);
  ~EventHub();
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  // Any thread. Queues the event for every stream (label null) or the streams of one
  // window label. The frame is made once and shared by every stream it goes to.
  void push(const std::string* label, const std::string& event, const ordered_json& payload);
  // Any thread. Queues the event for this one stream only (opened, attached or not yet).
  void push_to(const std::shared_ptr<Stream>& stream, const std::string& event, const ordered_json& payload);
  // Any thread. One event for many labels whose payloads differ only at their end: label
  // L's streams get the payload JSON text `head + tails[L]` (head: the start of a JSON
  // text, made once by the caller; each tail completes it). Labels without a tail get
  // nothing. The head's bytes are queued once and shared by every stream, so a large
  // state for many pages costs one serialization and one copy, not one per page.
  void push_each(const std::string& event, const std::string& head, const std::map<std::string, std::string>& tails);
  // Any thread. Sends "shell:close" to the label's streams, then ends them.
  void end_streams(const std::string& label);
  // Any thread. Sends "shell:close" to this one stream, then ends it.
  void end_stream(const std::shared_ptr<Stream>& stream);
  // Any thread. Ends every stream and closes their sockets (the program is stopping).
  void shut_down();

  // A new stream for a page of that label, registered at once so that every event sent
  // from now on reaches it; null when the most streams the hub serves are open.
  std::shared_ptr<Stream> open(const std::string& label);
  // Writes the stream to fd (a connected socket, now the hub's): a 200 response with
  // these headers, then the events, until the stream ends or the page goes away. Then
  // the socket is closed and on_closed(label) runs on the hub's thread.
  void attach(int fd, const httplib::Headers& headers, std::shared_ptr<Stream> stream,
              std::function<void(const std::string& label)> on_closed);
  // Forgets a stream that was opened but could not be attached.
  void discard(const std::shared_ptr<Stream>& stream);

  std::size_t open_streams() const;

 private:
  void close_locked(Stream& stream);  // m_mutex held
  void wake();
  void run();  // the writer thread

  const std::size_t m_max_streams;
  int m_wake_fd = -1;
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<Stream>> m_streams;  // guarded by m_mutex
  bool m_stopping = false;                         // guarded by m_mutex
  std::thread m_writer;
};

}  // namespace shell
