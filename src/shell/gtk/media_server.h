#pragma once
// The desktop shell's media files over loopback HTTP.
//
// WebKitGTK hands the address of a <video> or <audio> to GStreamer as it stands, and
// GStreamer can read http but not a scheme of the program's own, so media played from
// the asset scheme never loaded. This server answers only 127.0.0.1, only with the
// per-run token in the path and only with files below the media folder; pages of the
// app origin may read what it sends into a canvas (thumbnails). It takes no request body
// at all, and a client without the token can neither hold it up nor cost it memory (see
// GuardedServer).
#include <filesystem>
#include <memory>
#include <string>

namespace shell {

struct ServerLimits;  // shell/http/guarded_server.h

class MediaServer {
 public:
  // Listens on a free port of 127.0.0.1 at once; throws core::ShellError when it cannot.
  MediaServer(std::filesystem::path media_root, std::string page_origin);
  // The same with other limits (tests shorten the deadlines), starting from default_limits().
  MediaServer(std::filesystem::path media_root, std::string page_origin, const ServerLimits& limits);
  static ServerLimits default_limits();
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // "http://127.0.0.1:<port>": what the pages' content policy lets them show media from.
  std::string origin() const;
  // origin() + "/<token>/": the pages put a percent-encoded media path after it.
  std::string base_url() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace shell
