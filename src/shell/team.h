#pragma once
// The band's phones and tablets: the live state on this computer's network, for devices
// that joined with the join code. The commands reach the server through this interface;
// each shell runs one (shell/http/team_server.h), so nothing here needs an HTTP library.
#include <string>

#include "util/json.h"

namespace shell {

class TeamShare {
 public:
  virtual ~TeamShare() = default;

  // {enabled, addresses, port, join_code, join_urls, qr, devices: [{id, name, view,
  // last_seen}], remote, problem}
  virtual ordered_json status() = 0;
  // Starts listening on the network (a new join code) or stops: every device is
  // forgotten and nothing listens any more. The new status.
  virtual ordered_json set_enabled(bool enabled) = 0;
  // Forgets the device: its token is refused from now on and its stream ends at once.
  virtual void remove_device(const std::string& id) = 0;
  // The PIN remote control needs (4 to 12 digits); empty turns remote control off.
  virtual void set_pin(const std::string& pin) = 0;
  // Any thread. What the console shows now, for the devices' views.
  virtual void publish(const ordered_json& state) = 0;
};

}  // namespace shell
