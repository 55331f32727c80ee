/*
 * Checks both directions of the bridge without a server: a hand-built Call turned into a request,
 * and a result turned into the JSON text of the answer. On the way in, the content type decides
 * whether the body stays raw bytes or is parsed as arguments, and a body that cannot be used
 * raises BridgeError. On the way out, exact strings are compared, so key order counts.
 */
#include "shell/host/bridge.h"

#include <gtest/gtest.h>

namespace {

using shell::bridge::Call;

TEST(MakeRequest, BytesOnlyWhenSentAsOctetStream) {
  // The length is given because the data contains a zero byte, where a plain C string would end.
  const std::string jpeg("\xFF\xD8\xFF\x00\x01", 5);
  const struct {
    std::string name;
    std::string content_type;
    std::string body;
    bool want_bytes;
    json want_args;
  } cases[] = {
      {"raw bytes", "application/octet-stream", jpeg, true, json::object()},
      {"raw bytes, type with parameter and capitals", "Application/Octet-Stream; x=1", jpeg, true, json::object()},
      {"JSON object", "application/json", R"({"id":5,"name":"Psalm"})", false, json{{"id", 5}, {"name", "Psalm"}}},
      {"JSON sent without a type", "", R"({"id":5})", false, json{{"id", 5}}},
      {"text that looks like JSON", "text/plain;charset=UTF-8", R"({"a":[1,2]})", false, json{{"a", {1, 2}}}},
      {"empty body is no arguments", "application/json", "", false, json::object()},
      // A JSON array stays what it is; the command's argument decoding rejects it.
      {"JSON array", "application/json", "[1,2]", false, json{1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Call call{"save_media_thumb", c.content_type, c.body, {{"X-Id", "42"}, {"Content-Type", c.content_type}}};
    const app::Request r = shell::bridge::make_request(call);
    // A body is present only for raw bytes; otherwise its content is found in args alone.
    EXPECT_EQ(r.body.has_value(), c.want_bytes);
    if (c.want_bytes) {
      EXPECT_EQ(*r.body, c.body);
    }
    EXPECT_EQ(r.args, c.want_args);
    // Header names arrive lower-cased whatever the page or the transport did to them.
    ASSERT_TRUE(r.headers.count("x-id"));
    EXPECT_EQ(r.headers.at("x-id"), "42");
    // The lower-case name replaces the original one; it is not added beside it.
    EXPECT_FALSE(r.headers.count("X-Id"));
  }
}

TEST(MakeRequest, BodyThatIsNotJsonIsTheBridgesError) {
  // Cut short, not JSON, complete but followed by an extra brace, and bytes that are not valid
  // UTF-8.
  for (const std::string& body : std::vector<std::string>{"{", "not json", "{\"a\":1}}", std::string("\xC3\x28", 2)}) {
    SCOPED_TRACE(body);
    try {
      shell::bridge::make_request(Call{"rename_media", "application/json", body, {}});
      ADD_FAILURE() << "accepted";
    } catch (const app::BridgeError& e) {
      // The message must name the command, so a failure can be traced to its call.
      EXPECT_NE(std::string(e.what()).find("rename_media"), std::string::npos);
    }
  }
}

TEST(MakeRequest, ArgumentsNestedTooDeepAreRefusedBeforeParsing) {
  // A hundred thousand levels once overflowed a server thread's stack when the parsed
  // arguments were copied.
  const auto body = [](std::size_t depth) {
    // The outer object is a level too: depth 255 gives 256 levels and passes, depth 256 gives 257
    // and is refused.
    return "{\"event\":\"x:y\",\"payload\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  EXPECT_NO_THROW(shell::bridge::make_request(Call{"log_frontend_error", "application/json", body(255), {}}));
  for (std::size_t depth : {256u, 100000u}) {
    SCOPED_TRACE(depth);
    try {
      shell::bridge::make_request(Call{"log_frontend_error", "application/json", body(depth), {}});
      ADD_FAILURE() << "accepted";
    } catch (const app::BridgeError& e) {
      EXPECT_STREQ(e.what(),
                   "invalid args for command `log_frontend_error`: the arguments nest deeper than 256 levels");
    }
  }
}

TEST(Envelope, OkValueOrErrorText) {
  // Keeps insertion order, so "z" must come out before "a".
  ordered_json v;
  v["z"] = 1;
  v["a"] = "Tamil \xE0\xAE\xA4";
  EXPECT_EQ(shell::bridge::envelope({true, v, {}}), R"({"ok":true,"value":{"z":1,"a":"Tamil )"
                                                     "\xE0\xAE\xA4"
                                                     R"("}})");
  EXPECT_EQ(shell::bridge::envelope({true, nullptr, {}}), R"({"ok":true,"value":null})");
  EXPECT_EQ(shell::bridge::envelope({false, nullptr, "Title is required"}), R"({"ok":false,"error":"Title is required"})");
  // A database text with broken UTF-8 still makes a valid answer.
  const std::string bad = shell::bridge::envelope({false, nullptr, std::string("bad \xFF byte")});
  // Only validity is required; what becomes of the broken byte is left open.
  EXPECT_TRUE(json::accept(bad));
}

}  // namespace
