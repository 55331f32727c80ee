#pragma once
// What every answer of the program's HTTP servers (the browser shell, the browser sources, the
// team devices' pages) carries, and the check each makes before it looks at a key or a
// token: one place, so a header added for one server is not forgotten in another.
#include <httplib.h>

#include <string>
#include <string_view>

namespace shell::http_answers {

// No sniffing of types, no referrer sent on, nothing cached, and the page's own policy.
inline void set_common_headers(httplib::Response& res, std::string_view policy) {
  res.set_header("Content-Security-Policy", std::string(policy));
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Cache-Control", "no-store");
}

// Browsers send Origin with every cross-origin request and with same-origin POSTs; a request
// from a page of another site is refused whatever key or token it carries.
inline bool from_another_origin(const httplib::Request& req, std::string_view host) {
  const std::string origin = req.get_header_value("Origin");
  return !origin.empty() && origin != "http://" + std::string(host);
}

}  // namespace shell::http_answers
