#pragma once
// The properties the bridge-arguments fuzz target checks, shared with the regression test
// that runs every kept input (tests/fixtures/app/regressions/bridge_args/) through them.
// The input is the JSON text a page sends as a command's arguments; it goes through every
// command's decoder (decoding only: no command runs). A decoder takes the arguments or
// refuses them with the bridge's "invalid args" text (or a record's own check, as a
// command error); anything else escaping, or a crash, is a fault. A broken property
// aborts.
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/registry.h"
#include "core/errors.h"
#include "util/json.h"

namespace fuzz_checks {

inline void check_bridge_args(std::string_view text) {
  // The shells refuse deeper nesting before parsing; the decoders never see it.
  if (!json_depth_within(text)) return;
  app::Request request;
  try {
    request.args = json::parse(text);
  } catch (const json::exception&) {
    return;
  }
  for (const app::Command& command : app::command_table()) {
    try {
      command.decode(request);
    } catch (const app::BridgeError& e) {
      if (std::string_view(e.what()).rfind("invalid args", 0) != 0) std::abort();
    } catch (const core::CommandError&) {
    } catch (...) {
      std::abort();
    }
  }
}

}  // namespace fuzz_checks
