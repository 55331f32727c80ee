#pragma once
// The browser shell's event bus: one Server-Sent Events stream per open page, fed from
// any thread. A page that stops reading has its stream ended rather than have every
// later event held for it.
#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "util/json.h"

namespace shell {

class EventHub {
 public:
  struct Stream;

  EventHub() = default;
  ~EventHub() { shut_down(); }
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  // Any thread. Queues the event for every stream (label null) or the streams of one
  // window label.
  void push(const std::string* label, const std::string& event, const ordered_json& payload);
  // Any thread. Sends "shell:close" to the label's streams, then ends them.
  void end_streams(const std::string& label);
  // Any thread. Sends "shell:close" to this one stream, then ends it.
  void end_stream(const std::shared_ptr<Stream>& stream);
  // Any thread. Ends every stream (the program is stopping).
  void shut_down();

  // A new stream for a page of that label, registered at once so that every event sent
  // from now on reaches it.
  std::shared_ptr<Stream> open(const std::string& label);
  // Makes res write the stream until it ends; on_closed(label) runs on a server thread
  // once the page's connection is gone.
  void attach(httplib::Response& res, std::shared_ptr<Stream> stream,
              std::function<void(const std::string& label)> on_closed);

 private:
  void close_locked(Stream& stream);  // m_mutex held

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::shared_ptr<Stream>> m_streams;  // guarded by m_mutex
  bool m_stopping = false;                         // guarded by m_mutex
};

}  // namespace shell
