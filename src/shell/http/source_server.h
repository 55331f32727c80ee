#pragma once
// The loopback server of the browser sources (shell/sources.h), the same in both shells.
//
//   GET /source/<label>?key=K               the screen's page (ui/source.html)
//   GET /source/<label>/events?key=K        its event stream: only what the console sends
//                                           that screen's sources (source:state, source:video),
//                                           heard as output:state and output:video
//   GET /source/<label>/media/<path>?key=K  a media file, only one the screen shows now
//   GET /css/… /fonts/… /js/stage/… …        the few program files the page is made of
//
// A page here can call no command and hear no other screen: the server has no route for
// either. The key of each screen is compared in constant time and never written to the
// log; the Host header must name 127.0.0.1 and this port; no answer carries a CORS header,
// and a request that says it comes from another origin is refused. The port and the keys
// are kept in a file of the data folder, so the addresses in a streaming program's scenes
// keep working after a restart.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/sources.h"

namespace app {
struct AppState;
}

namespace shell {

struct ServerLimits;  // shell/http/guarded_server.h

inline constexpr int kDefaultSourcePort = 7341;

class SourceServer final : public ScreenSources {
 public:
  struct Options {
    std::filesystem::path state_file;  // port, keys and the source-only screens
    std::filesystem::path ui;          // the pages
    std::filesystem::path media;       // the media folder
    // How the console's pages address media files (the browser shell's asset path, the
    // desktop shell's media server): such addresses in what a screen is sent become this
    // server's own, and only those files may be read.
    std::vector<std::string> asset_bases;
    // Told when a source page connects ("source:ready") or goes ("source:gone"), with its
    // label, so the console sends it the screen's state.
    std::function<void(const std::string& event, const ordered_json& payload)> tell_console;
    int default_port = kDefaultSourcePort;
  };

  // Reads the kept state and listens on its port; a port it cannot have is reported by
  // status() (and the log), not thrown.
  explicit SourceServer(Options options);
  SourceServer(Options options, const ServerLimits& limits);
  static ServerLimits default_limits();
  ~SourceServer() override;
  SourceServer(const SourceServer&) = delete;
  SourceServer& operator=(const SourceServer&) = delete;

  // 0 when not listening.
  int port() const;

  void deliver(const std::string& label, const std::string& event, const ordered_json& payload) override;
  std::string url(const std::string& label) override;
  std::string new_key(const std::string& label) override;
  ordered_json status() override;
  ordered_json add_source(std::int64_t width, std::int64_t height) override;
  void remove_source(const std::string& label) override;
  ordered_json set_port(int port) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

// While it lives, the commands reach `sources` through app.sources.
class SourcesInUse {
 public:
  SourcesInUse(app::AppState& app, ScreenSources& sources);
  ~SourcesInUse();
  SourcesInUse(const SourcesInUse&) = delete;
  SourcesInUse& operator=(const SourcesInUse&) = delete;

 private:
  app::AppState& m_app;
};

}  // namespace shell
