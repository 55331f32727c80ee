/*
 * Lists the commands bound with plain, so none receives AppState: three go straight to applog and
 * the last answers core::kVersion.
 */
#include "app/commands/tables.h"

#include "core/log.h"
#include "core/version.h"

namespace app {
namespace {

std::string get_app_version() { return core::kVersion; }

}  // namespace

CommandTable core_commands() {
  return {
      {"log_frontend_error", {"message", "source"}, plain(&applog::log_frontend_error)},
      {"read_log", {}, plain(&applog::read_log)},
      {"open_log_folder", {}, plain(&applog::open_log_folder)},
      {"get_app_version", {}, plain(&get_app_version)},
  };
}

}  // namespace app
