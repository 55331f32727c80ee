#pragma once
// What the pages' convertFileSrc puts after the media prefix: encodeURIComponent(path).
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

inline std::string uri_encode(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}
