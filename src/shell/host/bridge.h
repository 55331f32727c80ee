#pragma once
// The command bridge as both shells see it: one POST to /__ipc/<command> becomes one
// app::Request, and one app::Answer becomes one JSON envelope. Transport-free.
#include <map>
#include <string>
#include <string_view>

#include "app/registry.h"

namespace shell::bridge {

// What arrived: the command name from the path, the body and the request headers.
struct Call {
  std::string command;
  std::string content_type;
  std::string body;
  std::map<std::string, std::string> headers;  // any case; lower-cased on the way in
};

// A body sent as application/octet-stream is handed over as raw bytes with empty
// arguments (the thumbnail command); anything else must be a JSON object of arguments
// (an empty body counts as {}). Throws app::BridgeError for a body that is not JSON or
// that nests deeper than kMaxJsonDepth.
app::Request make_request(const Call& call);
// The same, taking the body over instead of copying it (a body may be tens of megabytes).
// Leaves the rest of call as it was.
app::Request make_request(Call&& call);

// {"ok":true,"value":…} or {"ok":false,"error":"…"}; invalid UTF-8 is replaced, never
// thrown over.
std::string envelope(const app::Answer& answer);
// The same envelope for a failure of the bridge itself.
std::string error_envelope(const std::string& text);

// The media type without parameters, lower-cased ("Application/JSON; charset=x" →
// "application/json").
std::string media_type(std::string_view content_type);

}  // namespace shell::bridge
