#include "https_server.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>

extern char** environ;

namespace testsrv {

Reply redirect(const std::string& location, int status) {
  Reply r;
  r.status = status;
  r.headers.emplace_back("Location", location);
  return r;
}

Reply redirect_without_location(int status) {
  Reply r;
  r.status = status;
  return r;
}

Reply json_reply(std::string body, int status) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = "application/json";
  return r;
}

Certificate make_certificate(const fs::path& dir) {
  fs::create_directories(dir);
  Certificate c{dir / "cert.pem", dir / "key.pem"};
  const std::string key = c.key.string(), cert = c.cert.string();
  // -nodes leaves the key without a passphrase, so it can be loaded unattended. The subjectAltName
  // entries matter because clients check the address they connect to against them, and origin()
  // uses 127.0.0.1. The certificate lasts two days, so it can't be kept as a fixture.
  std::vector<std::string> args = {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                   "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert,
                                   "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                   "subjectAltName=IP:127.0.0.1,DNS:localhost"};
  // These pointers lead into the strings of args, so args must stay alive and unchanged until the
  // spawn. The null entry marks the end of the list.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("could not start openssl");
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal counts as failure too, not just a nonzero exit code.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("openssl could not make a certificate");
  return c;
}

struct HttpsServer::Impl {
  explicit Impl(const Certificate& c) : server(c.cert.c_str(), c.key.c_str()) {}
  httplib::SSLServer server;
  int port = 0;
  std::thread thread;

  mutable std::mutex mutex;
  std::map<std::string, Reply> replies;                                    // guarded by mutex
  std::vector<std::string> requests;                                       // guarded by mutex
  std::map<std::string, std::map<std::string, std::string>> last_headers;  // guarded by mutex
  bool stopping = false;                                                   // guarded by mutex
  std::condition_variable stop_cv;

  // How much of the body at offset goes out now: all of it, or for a dripping reply one
  // piece after its pause. Nothing (0) once the server is stopping, so a dripping answer
  // never holds up the end of a test.
  struct Pace {
    // 0 means no dripping: the whole rest goes out without a pause.
    size_t bytes;
    std::chrono::milliseconds every;
  };
  size_t next_piece(const Pace& pace, size_t offset, size_t size) {
    const size_t rest = size - offset;
    if (pace.bytes == 0) return rest;
    std::unique_lock lock(mutex);
    // The wait releases the mutex, so other requests and set() go on during the pause.
    if (stop_cv.wait_for(lock, pace.every, [&] { return stopping; })) return 0;
    return std::min(rest, pace.bytes);
  }

  void answer(const httplib::Request& req, httplib::Response& res) {
    Reply reply;
    {
      // The lock covers only the bookkeeping and the copy of the reply, not the sending. Recording
      // comes before the lookup, so paths answered with 404 appear in requests() as well.
      std::lock_guard lock(mutex);
      requests.push_back(req.path);
      auto& h = last_headers[req.path];
      // Drops the headers of the previous request to this path, so one that is no longer sent
      // doesn't linger.
      h.clear();
      for (const auto& [name, value] : req.headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
        h[lower] = value;
      }
      const auto it = replies.find(req.path);
      if (it == replies.end()) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
      }
      reply = it->second;
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    // The providers below run after answer() has returned, so they share ownership of the body.
    auto body = std::make_shared<std::string>(std::move(reply.body));
    const Pace pace{reply.drip_bytes, reply.drip_every};
    switch (reply.length) {
      case Reply::Length::exact:
        if (reply.drip_bytes == 0) {
          res.set_content(*body, reply.content_type);
          break;
        }
        // A 10-byte body with drip_bytes 4 goes out as 4, 4 and 2 bytes, with a pause before each
        // piece, the first included.
        res.set_content_provider(body->size(), reply.content_type,
                                 [this, body, pace](size_t offset, size_t, httplib::DataSink& sink) {
                                   const size_t n = next_piece(pace, offset, body->size());
                                   if (n == 0) return false;
                                   sink.write(body->data() + offset, n);
                                   return true;
                                 });
        break;
      case Reply::Length::chunked:
        res.set_chunked_content_provider(reply.content_type, [this, body, pace](size_t offset, httplib::DataSink& sink) {
          if (offset < body->size()) {
            // Caps a chunk at 100000 bytes: an undripped body of 250000 goes out as 100000, 100000
            // and 50000.
            const size_t n = std::min<size_t>(next_piece(pace, offset, body->size()), 100000);
            if (n == 0) return false;
            sink.write(body->data() + offset, n);
            return true;
          }
          sink.done();
          return true;
        });
        break;
      case Reply::Length::announce:
        // The announced length goes into the header whatever the body holds: with 1000 announced
        // and a 400-byte body, the client gets 400 bytes and then a closed connection.
        res.set_content_provider(static_cast<size_t>(reply.announced), reply.content_type,
                                 [this, body, pace](size_t offset, size_t, httplib::DataSink& sink) {
                                   if (offset < body->size()) {
                                     const size_t n = next_piece(pace, offset, body->size());
                                     if (n == 0) return false;
                                     sink.write(body->data() + offset, n);
                                     return true;
                                   }
                                   return false;  // less than announced: close the connection
                                 });
        break;
    }
  }
};

HttpsServer::HttpsServer(const Certificate& cert) : m_impl(std::make_unique<Impl>(cert)) {
  if (!m_impl->server.is_valid()) throw std::runtime_error("the test server could not load its certificate");
  m_impl->server.Get(".*", [impl = m_impl.get()](const httplib::Request& req, httplib::Response& res) {
    impl->answer(req, res);
  });
  // The system picks a free port, and binding before the thread starts means the port is known
  // from here on.
  m_impl->port = m_impl->server.bind_to_any_port("127.0.0.1");
  if (m_impl->port <= 0) throw std::runtime_error("the test server could not bind to 127.0.0.1");
  m_impl->thread = std::thread([impl = m_impl.get()] { impl->server.listen_after_bind(); });
  while (!m_impl->server.is_running()) std::this_thread::yield();
}

HttpsServer::~HttpsServer() {
  {
    // Setting the flag under the mutex keeps a dripping reply from missing the wake-up between its
    // check and its sleep. The join must come last, since the thread uses Impl until it ends.
    std::lock_guard lock(m_impl->mutex);
    m_impl->stopping = true;
  }
  m_impl->stop_cv.notify_all();
  m_impl->server.stop();
  if (m_impl->thread.joinable()) m_impl->thread.join();
}

int HttpsServer::port() const { return m_impl->port; }
std::string HttpsServer::origin() const { return "https://127.0.0.1:" + std::to_string(m_impl->port); }

// Replaces an earlier reply for the path; an answer already under way keeps its own copy.
void HttpsServer::set(const std::string& path, Reply reply) {
  std::lock_guard lock(m_impl->mutex);
  m_impl->replies[path] = std::move(reply);
}

void HttpsServer::clear() {
  std::lock_guard lock(m_impl->mutex);
  m_impl->replies.clear();
}

std::vector<std::string> HttpsServer::requests() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->requests;
}

// Names are stored in lower case, so ask for "user-agent", not "User-Agent". An unknown path or
// header gives an empty string, the same as a header sent empty.
std::string HttpsServer::last_header(const std::string& path, const std::string& name) const {
  std::lock_guard lock(m_impl->mutex);
  const auto it = m_impl->last_headers.find(path);
  if (it == m_impl->last_headers.end()) return {};
  const auto h = it->second.find(name);
  return h == it->second.end() ? std::string() : h->second;
}

// Prepared replies stay in place; clear() is the counterpart that drops those and keeps the
// records.
void HttpsServer::forget_requests() {
  std::lock_guard lock(m_impl->mutex);
  m_impl->requests.clear();
  m_impl->last_headers.clear();
}

}  // namespace testsrv
