/*
 * Connects the team commands to the object behind app.team. Four of them reach it through
 * team_of(), so a missing share reaches the caller as a CommandError, while publish_team_state
 * drops the state and still succeeds.
 */
#include "app/commands/tables.h"
#include "core/errors.h"
#include "shell/team.h"

namespace app {

namespace {

// The share is looked up anew for each command and the reference not kept, since it is good only
// while app.team stays set.
shell::TeamShare& team_of(AppState& app) {
  if (!app.team) throw core::CommandError("Team devices are served only while the program's windows or its browser shell run.");
  return *app.team;
}

ordered_json team_sharing(AppState& app) { return team_of(app).status(); }

ordered_json set_team_sharing(AppState& app, bool enabled) { return team_of(app).set_enabled(enabled); }

void remove_team_device(AppState& app, const std::string& id) { team_of(app).remove_device(id); }

void set_remote_pin(AppState& app, const std::string& pin) { team_of(app).set_pin(pin); }

void publish_team_state(AppState& app, const ordered_json& state) {
  // Without a shell (the headless runner) there is nobody to tell.
  if (app.team) app.team->publish(state);
}

}  // namespace

CommandTable team_commands() {
  return {
      {"team_sharing", {}, on_app(&team_sharing)},
      {"set_team_sharing", {"enabled"}, on_app(&set_team_sharing)},
      {"remove_team_device", {"id"}, on_app(&remove_team_device)},
      {"set_remote_pin", {"pin"}, on_app(&set_remote_pin)},
      {"publish_team_state", {"state"}, on_app(&publish_team_state)},
  };
}

}  // namespace app
