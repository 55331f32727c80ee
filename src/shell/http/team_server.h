#pragma once
// The band's server (shell/team.h), the same in both shells: the pages for phones and
// tablets and the live state, for devices that joined with the join code.
//
//   GET  /team/                         the views' page (ui/team.html)
//   POST /team/join     {code, name}    → {id, token}: the join code, once per device
//   GET  /team/hello?token=T            whether the device is still joined
//   GET  /team/events?token=T&view=V    the device's event stream: team:state (what the
//                                       console shows, trimmed to what the views need)
//   POST /team/pin      {token, pin}    unlocks remote control for that device (its streams
//                                       hear team:state with device.control true)
//   POST /team/control  {token, action} next, previous, black, clear, logo, item {item},
//                                       slide {item, slide} (places in the run sheet)
//   GET  /css/team.css /fonts/… /js/team/… and the few modules the views are made of
//
// It listens beyond loopback only while sharing is on, and not at all while it is off. No
// command of the program, no file path and no media is reachable here. Tokens are compared
// in constant time, the Host header must name one of this computer's own addresses, no
// answer carries a CORS header. Plain HTTP: a phone cannot trust a certificate this
// computer makes itself, so the join code only lets a device in, device tokens are
// revocable and read-only, and stepping the service needs the PIN as well.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/team.h"

namespace app {
struct AppState;
}

namespace shell {

inline constexpr int kDefaultTeamPort = 7342;

// One address of a network interface, as the system lists it.
struct InterfaceAddress {
  std::string name;     // "eth0"
  std::string address;  // "192.168.1.20", "fe80::1"
  bool ipv6 = false;
  bool up = true;
  bool loopback = false;
};

// The interfaces' addresses now (getifaddrs).
std::vector<InterfaceAddress> local_interfaces();
// The addresses a phone on the network can reach this computer at: IPv4, up, not loopback
// and not link-local, each once, in a fixed order.
std::vector<std::string> join_addresses(const std::vector<InterfaceAddress>& interfaces);

// The port and address the shells serve the devices on: kDefaultTeamPort on every address,
// unless CANDLEWICK_TEAM_PORT (0: any free port) or CANDLEWICK_TEAM_HOST say otherwise (the
// end-to-end tests keep it to 127.0.0.1).
int team_port_option();
std::string team_bind_option();

class TeamServer final : public TeamShare {
 public:
  using Clock = std::chrono::steady_clock;
  struct Options {
    std::filesystem::path state_file;  // team.json: on/off, port, join code, devices, PIN
    std::filesystem::path ui;          // the pages
    // Told what a device with remote control asks for ("team:control", {action, …}).
    std::function<void(const std::string& event, const ordered_json& payload)> tell_console;
    int default_port = kDefaultTeamPort;
    // Where it listens while sharing is on: every address; tests keep it on 127.0.0.1.
    std::string bind_host = "0.0.0.0";
    std::function<std::vector<InterfaceAddress>()> interfaces = local_interfaces;
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
  };

  explicit TeamServer(Options options);
  ~TeamServer() override;
  TeamServer(const TeamServer&) = delete;
  TeamServer& operator=(const TeamServer&) = delete;

  // 0 when not listening.
  int port() const;

  ordered_json status() override;
  ordered_json set_enabled(bool enabled) override;
  void remove_device(const std::string& id) override;
  void set_pin(const std::string& pin) override;
  void publish(const ordered_json& state) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

// While it lives, the commands reach `team` through app.team.
class TeamInUse {
 public:
  TeamInUse(app::AppState& app, TeamShare& team);
  ~TeamInUse();
  TeamInUse(const TeamInUse&) = delete;
  TeamInUse& operator=(const TeamInUse&) = delete;

 private:
  app::AppState& m_app;
};

}  // namespace shell
