#pragma once
// The two JSON types of the program: `json` for reading, `ordered_json` where the key
// order of what we write is part of a format (records, theme files, answers).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// How deep arrays and objects may nest in JSON that comes from outside. The parser
// itself copes with any depth, but copying, comparing or printing a value recurses once
// per level, and a body nested a hundred thousand deep overflows a thread's stack.
// Nothing the program sends or stores comes near this.
inline constexpr std::size_t kMaxJsonDepth = 256;

// True when text nests no deeper than max_depth (brackets inside strings do not count).
// One pass over the bytes, before any parsing; text that is not JSON at all is left for
// the parser to refuse.
inline bool json_depth_within(std::string_view text, std::size_t max_depth = kMaxJsonDepth) {
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

// Thrown by parse_outside_json for text nested past kMaxJsonDepth. It is one of the
// library's json::exception kinds, so a caller's handler for unreadable JSON covers it
// with its own message.
class JsonTooDeep : public json::exception {
 public:
  JsonTooDeep() : json::exception(0, "the JSON nests deeper than 256 levels") {}
};
static_assert(kMaxJsonDepth == 256, "JsonTooDeep names the limit");

// The one way to parse JSON that comes from outside (a server's answer, a file someone
// gave us). The depth is checked first: the parser builds every level it opens before it
// can see the text is broken, so a few megabytes of "[" would cost a gigabyte of nested
// values just to be refused. Throws json::exception (JsonTooDeep, or the parser's own).
inline json parse_outside_json(std::string_view text) {
  if (!json_depth_within(text)) throw JsonTooDeep();
  return json::parse(text);
}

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
