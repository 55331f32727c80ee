#pragma once
// Every screen as a page that streaming software shows as a browser source: a read-only
// copy of the screen at an address of its own, with a key, on 127.0.0.1. The commands and
// the bridge reach the server through this interface; each shell runs its own
// (shell/http/source_server.h), so nothing here needs an HTTP library.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/json.h"

namespace shell {

// Screens that exist only as a browser source, with no window: "src-1", "src-2", ...
inline bool is_source_only_label(std::string_view label) noexcept {
  constexpr std::string_view kPrefix = "src-";
  return label.size() > kPrefix.size() && label.size() <= 12 && label.substr(0, kPrefix.size()) == kPrefix &&
         label[kPrefix.size()] != '0' &&
         std::all_of(label.begin() + kPrefix.size(), label.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class ScreenSources {
 public:
  virtual ~ScreenSources() = default;

  // Any thread. What the console sent a screen's source pages ("source:state" and
  // "source:video"; anything else is dropped): they hear it as an output window does.
  virtual void deliver(const std::string& label, const std::string& event, const ordered_json& payload) = 0;

  // The address of the screen's page (a key is made the first time and kept).
  virtual std::string url(const std::string& label) = 0;
  // A new key for the screen: pages open with the old address stop at once. The new address.
  virtual std::string new_key(const std::string& label) = 0;
  // {port, listening, problem, sources: [{label, name, width, height}]}
  virtual ordered_json status() = 0;
  // A new screen that is only a browser source; its record as in status().
  virtual ordered_json add_source(std::int64_t width, std::int64_t height) = 0;
  virtual void remove_source(const std::string& label) = 0;
  // Listens on another port (0: any free one) and keeps it; the new status. Throws
  // core::CommandError naming the port when it cannot be had.
  virtual ordered_json set_port(int port) = 0;
};

}  // namespace shell
