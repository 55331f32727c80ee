#pragma once
// A small HTTPS server on 127.0.0.1 for tests: every path answers a reply the test set
// up (status, headers, body, how the length is sent). It never touches the network
// beyond the loopback interface. No httplib type appears here, so tests stay light.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsrv {

namespace fs = std::filesystem;

struct Reply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string content_type = "application/octet-stream";
  enum class Length {
    exact,     // Content-Length is the body's size
    chunked,   // no Content-Length: chunked transfer
    announce,  // Content-Length is `announced`; the body is sent, then the connection closes
  } length = Length::exact;
  std::int64_t announced = 0;
  // A server that stalls: the body goes out drip_bytes at a time, drip_every apart.
  std::size_t drip_bytes = 0;  // 0: as fast as the connection takes it
  std::chrono::milliseconds drip_every{0};
};

// A redirect with the given Location; one without any Location header.
Reply redirect(const std::string& location, int status = 302);
Reply redirect_without_location(int status = 302);
Reply json_reply(std::string body, int status = 200);

// A throw-away certificate for 127.0.0.1 and localhost, made with the openssl tool.
struct Certificate {
  fs::path cert;
  fs::path key;
};
// Writes cert.pem and key.pem into dir (created). Throws std::runtime_error.
Certificate make_certificate(const fs::path& dir);

class HttpsServer {
 public:
  // Starts listening on 127.0.0.1 on a free port. Throws std::runtime_error.
  explicit HttpsServer(const Certificate& cert);
  ~HttpsServer();  // stops and joins
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  int port() const;
  // "https://127.0.0.1:<port>"
  std::string origin() const;

  // Any thread. Sets (or replaces) the reply for one exact path (query ignored).
  void set(const std::string& path, Reply reply);
  void clear();
  // The paths requested so far, in order, and the request headers of the last request
  // to each (names lower-cased).
  std::vector<std::string> requests() const;
  std::string last_header(const std::string& path, const std::string& name) const;
  void forget_requests();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace testsrv
