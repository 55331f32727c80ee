#pragma once
// The two JSON types of the program: `json` for reading, `ordered_json` where the key
// order of what we write is part of a format (records, theme files, answers).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// An optional record field as JSON: its value, or null when it is absent.
template <class T>
ordered_json opt(const std::optional<T>& v) {
  return v ? ordered_json(*v) : ordered_json(nullptr);
}

// The reading side: a string field that may be missing or null. Any other type throws
// the library's type error, which the caller's from_json turns into its own message.
inline std::optional<std::string> opt_string(const json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}
