#include "shell/gtk/media_server.h"

#include <httplib.h>

#include <chrono>
#include <thread>

#include "core/errors.h"
#include "shell/http/guarded_server.h"
#include "shell/http/media_files.h"

namespace shell {

struct MediaServer::Impl {
  std::filesystem::path media;
  std::string page_origin;
  std::string token = web::new_token();
  GuardedServer server;
  int port = 0;
  std::thread listener;

  explicit Impl(const ServerLimits& limits) : server(limits) {}

  void refuse(httplib::Response& res, int status, const char* text) const {
    res.status = status;
    res.set_content(text, "text/plain; charset=utf-8");
  }

  void serve(const httplib::Request& req, httplib::Response& res) const {
    // Pages of the app origin draw pictures and video frames into a canvas (thumbnails),
    // which they may only do with a file this answer lets them read.
    res.set_header("Access-Control-Allow-Origin", page_origin);
    res.set_header("Vary", "Origin");
    res.set_header("Cache-Control", "no-store");
    // A page elsewhere that rebinds its DNS name to 127.0.0.1 sends its own Host.
    if (!web::host_allowed(req.get_header_value("Host"), port)) return refuse(res, 403, "Forbidden");
    const std::string origin = req.get_header_value("Origin");
    if (!origin.empty() && origin != page_origin) return refuse(res, 403, "Forbidden");
    const std::string target = req.target.substr(0, req.target.find_first_of("?#"));
    const std::size_t slash = target.find('/', 1);
    if (slash == std::string::npos || !web::same_token(std::string_view(target).substr(1, slash - 1), token))
      return refuse(res, 403, "Forbidden");
    GuardedServer::trust_connection();
    const auto access = serve_media_file(media, std::string_view(target).substr(slash + 1), req, res);
    if (access == web::Access::not_found) return refuse(res, 404, "Not found");
    if (access != web::Access::ok) return refuse(res, 403, "Forbidden");
  }
};

ServerLimits MediaServer::default_limits() {
  ServerLimits limits;
  limits.max_body = 0;  // nothing here takes a body
  // A few players (console preview, outputs, thumbnails) read at once; each holds a
  // connection while it plays.
  limits.connections_per_client = 64;
  limits.max_threads = 96;
  // Every request of the pages has the token in its address.
  limits.untrusted_connections = 8;
  return limits;
}

MediaServer::MediaServer(std::filesystem::path media_root, std::string page_origin)
    : MediaServer(std::move(media_root), std::move(page_origin), default_limits()) {}

MediaServer::MediaServer(std::filesystem::path media_root, std::string page_origin, const ServerLimits& limits)
    : m(std::make_unique<Impl>(limits)) {
  m->media = std::move(media_root);
  m->page_origin = std::move(page_origin);
  m->server.Get(".*", [impl = m.get()](const auto& req, auto& res) { impl->serve(req, res); });
  // A body sent here is refused unread, before it costs anything.
  m->server.refuse_other_bodies();
  m->port = m->server.bind_to_any_port("127.0.0.1");
  if (m->port <= 0) throw core::ShellError("Could not start the media server on 127.0.0.1.");
  m->listener = std::thread([impl = m.get()] { impl->server.listen_after_bind(); });
  // stop() only ends a server that is already running; wait for it, so a server taken down
  // at once (a failed start-up) does not leave its thread behind.
  for (int i = 0; i < 5000 && !m->server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

MediaServer::~MediaServer() {
  m->server.stop();
  if (m->listener.joinable()) m->listener.join();
}

std::string MediaServer::origin() const { return "http://127.0.0.1:" + std::to_string(m->port); }

std::string MediaServer::base_url() const { return origin() + "/" + m->token + "/"; }

}  // namespace shell
