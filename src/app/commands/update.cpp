#include "app/commands/tables.h"
#include "core/log.h"
#include "app/update.h"

namespace app {
namespace {

// Failures of the check are logged, so a silent automatic check still leaves a trace.
std::optional<UpdateStatus> check_for_updates_logged(AppState& app) {
  try {
    return check_for_updates(app);
  } catch (const core::CommandError& e) {
    applog::write(applog::kError, e.what());
    throw;
  }
}

}  // namespace

CommandTable update_commands() {
  return {
      {"check_for_updates", {}, on_app(&check_for_updates_logged), kBlocking},
      {"open_download", {"url"}, on_app(&open_download)},
  };
}

}  // namespace app
