/*
 * Turns a page's call into an app::Request, and an app::Answer back into JSON text. Both
 * make_request overloads go through request_from, which chooses raw bytes or parsed arguments by
 * media type and throws app::BridgeError for a body it cannot parse. Failures caught outside a
 * command go through error_envelope, so they have the same shape as a failed answer.
 */
#include "shell/host/bridge.h"

#include <algorithm>
#include <cctype>
#include "util/strings.h"

namespace shell::bridge {

// Without a semicolon, find returns npos and the whole text is kept. " Text/HTML ; q=1" is cut to
// " Text/HTML ", trimmed at both ends and returned as "text/html".
std::string media_type(std::string_view content_type) {
  std::string t(content_type.substr(0, content_type.find(';')));
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
  std::size_t i = 0;
  while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
  return strings::ascii_lower(t.substr(i));
}

namespace {

// A non-null body_to_take points at call.body itself, so call.body must not be read after the move
// or the swap.
app::Request request_from(const Call& call, std::string* body_to_take) {
  app::Request r;
  for (const auto& [name, value] : call.headers) r.headers[strings::ascii_lower(name)] = value;
  if (media_type(call.content_type) == "application/octet-stream") {
    if (body_to_take != nullptr)
      r.body = std::move(*body_to_take);
    else
      r.body = call.body;
    return r;
  }
  if (call.body.empty()) return r;  // no arguments
  if (!json_depth_within(call.body))
    throw app::BridgeError("invalid args for command `" + call.command + "`: the arguments nest deeper than " +
                           std::to_string(kMaxJsonDepth) + " levels");
  try {
    r.args = json::parse(call.body);
  } catch (const json::exception&) {
    throw app::BridgeError("invalid args for command `" + call.command + "`: the arguments are not valid JSON");
  }
  // Swapping with a temporary frees the buffer here; clear() could keep its capacity.
  if (body_to_take != nullptr) std::string().swap(*body_to_take);  // the text is not needed once parsed
  return r;
}

}  // namespace

app::Request make_request(const Call& call) { return request_from(call, nullptr); }

app::Request make_request(Call&& call) { return request_from(call, &call.body); }

std::string envelope(const app::Answer& answer) {
  ordered_json j;
  j["ok"] = answer.ok;
  if (answer.ok)
    j["value"] = answer.value;
  else
    j["error"] = answer.error;
  return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string error_envelope(const std::string& text) { return envelope(app::Answer{false, nullptr, text}); }

}  // namespace shell::bridge
