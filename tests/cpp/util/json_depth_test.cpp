// The nesting check that runs before outside JSON is parsed.
#include <gtest/gtest.h>

#include <string>

#include "util/json.h"

namespace {

// With a depth of 3 this gives "[[[]]]", twice as many characters as levels.
std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonDepth, CountsOnlyBracketsOutsideStrings) {
  // Built by hand because nested() with braces would not be valid JSON: an object needs a key
  // before the next one opens. 257 objects are one more than the limit of 256.
  const std::string deep_object = [] {
    std::string s;
    for (int i = 0; i < 257; ++i) s += "{\"a\":";
    s += "1";
    return s + std::string(257, '}');
  }();
  const struct {
    const char* name;
    std::string text;
    bool within;
  } cases[] = {
      {"flat", R"({"a":1,"b":[1,2,3]})", true},
      {"exactly the limit", nested(kMaxJsonDepth), true},
      {"one level more", nested(kMaxJsonDepth + 1), false},
      {"siblings do not add up", nested(200) + "," + nested(200), true},
      {"objects count too", deep_object, false},
      {"mixed", std::string(130, '[') + std::string(130, '{'), false},
      {"brackets inside a string", "[\"" + std::string(1000, '[') + "\"]", true},
      {"an escaped quote keeps the string open", "[\"\\\"" + std::string(1000, '{') + "\"]", true},
      {"an escaped backslash closes it", "[\"\\\\\"" + nested(300), false},
      {"stray closers do not earn depth", std::string(1000, ']') + nested(kMaxJsonDepth), true},
      {"a hundred thousand deep", nested(100000), false},
      {"not JSON at all is the parser's business", "not json", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The check only counts brackets and doesn't judge syntax. The mixed case never closes
    // anything and fails purely on 130 + 130 = 260 levels, while two siblings of 200 pass because
    // the depth falls back to zero between them.
    EXPECT_EQ(json_depth_within(c.text), c.within);
  }
}

TEST(JsonFromOutside, IsRefusedPastTheDepthLimitAsTheParsersOwnError) {
  // dump() adds no white space, so 256 levels come back as 512 characters: the deepest permitted
  // text is parsed with no level lost.
  EXPECT_EQ(parse_outside_json(nested(kMaxJsonDepth)).dump().size(), 2 * kMaxJsonDepth);
  const struct {
    const char* name;
    std::string text;
    std::string error;  // the start of what() of the json::exception thrown
  } cases[] = {
      {"one level past the limit", nested(kMaxJsonDepth + 1), "the JSON nests deeper than 256 levels"},
      {"sixteen megabytes of openers", std::string(16u << 20, '['), "the JSON nests deeper than 256 levels"},
      {"broken but shallow", "[1,", "[json.exception.parse_error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parse_outside_json(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const json::exception& e) {
      // Only the start is compared, since the parser's own message goes on with details of the
      // position. Catching the base class covers both kinds of refusal.
      EXPECT_TRUE(std::string(e.what()).starts_with(c.error)) << e.what();
    }
  }
}

}  // namespace
