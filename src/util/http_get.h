#pragma once
// One HTTPS GET on libcurl, without following redirects: the callers (Bible catalogue and
// downloads, the update check) each apply their own redirect, host and size rules on
// every hop, so libcurl's own redirect handling stays off. No curl type appears here.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct GetOptions {
  long connect_timeout_s = 10;
  // Longest wait for the next bytes from the server.
  long read_timeout_s = 30;
  // When the transfer must be over, however steadily bytes arrive: a server that sends a
  // few bytes a second never trips the read time-out, and would hold us for days.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::vector<std::string> headers;          // "Name: value"
  std::optional<std::filesystem::path> ca_file;  // tests: the local servers' certificate
};

// The status and headers of one response.
struct Head {
  long status = 0;
  std::optional<std::string> location;        // the Location header as sent
  std::string redirect_url;                   // Location resolved against the request URL
  std::optional<std::string> content_length;  // the Content-Length header as sent
};

// The transfer failed (no answer, TLS, time-out, connection lost). `after_head` tells a
// failure while reading the body from one before any answer arrived; `late` tells that
// the deadline passed.
class TransportError : public std::runtime_error {
 public:
  TransportError(const std::string& reason, bool after_head, bool late = false)
      : std::runtime_error(reason), m_after_head(after_head), m_late(late) {}
  bool after_head() const { return m_after_head; }
  bool late() const { return m_late; }

 private:
  bool m_after_head;
  bool m_late;
};

// Sends one GET to url (https only). on_head sees the response's head once; when it
// answers true the body follows in pieces through on_body, else the transfer stops
// there. An exception thrown by either callback stops the transfer and comes out of
// get_once unchanged. Throws TransportError when the transfer itself fails.
void get_once(const std::string& url, const GetOptions& options, const std::function<bool(const Head&)>& on_head,
              const std::function<void(std::string_view)>& on_body);

}  // namespace net
