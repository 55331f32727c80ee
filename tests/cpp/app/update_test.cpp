// The update check (it shares the HTTPS GET routine): version rules, allowed links,
// text cleaning, and every answer of the update host, served locally.
#include "app/update.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.h"
#include "https_server.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

namespace fixtures {

// One certificate for the whole test program (openssl takes a moment).
const testsrv::Certificate& certificate() {
  // Both statics are made on the first call and live until the program ends. dir comes first
  // because the certificate is written into it, and statics are destroyed in reverse order, so the
  // folder outlasts cert.
  static testing_support::TempDir dir;
  static const testsrv::Certificate cert = testsrv::make_certificate(dir.path());
  return cert;
}

// A port nothing listens on (a server that was there and is gone).
int closed_port() {
  testsrv::HttpsServer s(certificate());
  // The port number is read before s is destroyed on return, so the caller gets a port whose
  // server has just stopped.
  return s.port();
}

}  // namespace fixtures

using ::testing::StartsWith;

TEST(UpdateVersion, ParsesReleasesAndPreReleases) {
  // The rows fix the grammar: outer spaces and any leading lower-case v are dropped, then exactly
  // three plain numbers must follow. A '-' or '+' after the third number marks a pre-release, even
  // with nothing behind it, as in "1.2.3-". Twenty nines exceed the largest 64-bit value, about
  // 1.8e19, and must be refused, not wrapped round.
  const struct {
    const char* text;
    bool valid;
    std::uint64_t major, minor, patch;
    bool release;
  } cases[] = {
      {"1.2.3", true, 1, 2, 3, true},
      {"  v1.0.0 ", true, 1, 0, 0, true},
      {"vv2.0.10", true, 2, 0, 10, true},
      {"0.2.0-rc1", true, 0, 2, 0, false},
      {"0.2.0+build5", true, 0, 2, 0, false},
      {"1.2.3-", true, 1, 2, 3, false},
      {"0.2", false, 0, 0, 0, false},
      {"1.2.3.4", false, 0, 0, 0, false},
      {"1..3", false, 0, 0, 0, false},
      {"1.2.x", false, 0, 0, 0, false},
      {"V1.2.3", false, 0, 0, 0, false},
      {"-1.2.3", false, 0, 0, 0, false},
      {"1.2.+3", false, 0, 0, 0, false},
      {"1.2. 3", false, 0, 0, 0, false},
      {"", false, 0, 0, 0, false},
      {"99999999999999999999.0.0", false, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = app::parse_version(c.text);
    ASSERT_EQ(v.has_value(), c.valid);
    // A refused text has no fields to compare, so the zeros in those rows are mere fillers.
    if (!v) continue;
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->release, c.release);
  }
}

TEST(UpdateVersion, Comparison) {
  // newer means that a is newer than b. The numbers are compared first and as numbers, so 0.1.10
  // beats 0.1.9 and 0.1.1-rc beats 0.1.0. With equal numbers a release beats a pre-release, while
  // two pre-releases count as equal whatever their suffix, so 1.0.0-a is not newer than 1.0.0-b,
  // nor the other way round.
  const struct {
    const char* a;
    const char* b;
    bool newer;
  } cases[] = {
      {"v1.0.0", "0.1.0", true},    {"0.1.0", "0.1.0", false},    {"0.1.0-beta", "0.1.0", false},
      {"0.2.0", "0.2.0-rc1", true}, {"0.1.10", "0.1.9", true},    {"0.10.0", "0.9.99", true},
      {"1.0.0", "2.0.0", false},    {"1.0.0-a", "1.0.0-b", false}, {"0.1.1-rc", "0.1.0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    // Both results are dereferenced unchecked, so a text added to this table must be one that
    // parse_version accepts.
    EXPECT_EQ(app::is_newer(*app::parse_version(c.a), *app::parse_version(c.b)), c.newer);
  }
}

TEST(UpdateLinks, OnlyTheUpdateHost) {
  // The part up to the slash has 23 characters, and 23 + 477 = 500 is the longest link accepted.
  // The row with one more letter has 501 and is refused.
  const std::string long_link = "https://candlewick.app/" + std::string(477, 'a');  // 500 characters
  const struct {
    std::string url;
    bool allowed;
  } cases[] = {
      {"https://candlewick.app/download", true},
      {"https://www.candlewick.app/download", true},
      {"https://candlewick.app", true},
      {"https://candlewick.app?x=1", true},
      {"https://candlewick.app#top", true},
      {long_link, true},
      {long_link + "b", false},
      {"http://candlewick.app/download", false},
      {"https://candlewick.app.evil.example/", false},
      {"https://evil.example/candlewick.app", false},
      {"https://user@candlewick.app/", false},
      {"https://candlewick.app/a@b", false},
      {"https://candlewick.app/a b", false},
      {"https://candlewick.app/\x7f", false},
      {"https://candlewick.app/caf\xC3\xA9", false},
      {"https://CANDLEWICK.APP/", false},
      {"https://www.www.candlewick.app/", false},
      {"https://candlewick.app:8443/", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // The host given here has no port, so a link with :8443 is refused. The server tests below
    // pass a host that includes its port, and there the link must carry it.
    EXPECT_EQ(app::is_allowed_link(c.url, "candlewick.app"), c.allowed);
  }
}

TEST(UpdateText, CleaningDropsControlsCutsAndTrims) {
  // A dropped control character leaves no space behind, and a line feed inside the text is kept.
  // Of an escape sequence just the ESC byte goes, so "[31m" remains. In the last row the cut at 4
  // leaves "   a", which trims to "a"; trimming first would have given "abc". The literal before
  // the "b" is split because "b" would otherwise be read as one more hex digit of \x85.
  const struct {
    std::string in;
    std::size_t max;
    std::string want;
  } cases[] = {
      {"1\t March", 20, "1 March"},
      {"  line one\nline two\r\n  ", 600, "line one\nline two"},
      {"a\xC2\x85" "b\x1b[31m", 20, "ab[31m"},  // NEL (U+0085) and ESC dropped
      {std::string(1000, 'x'), 600, std::string(600, 'x')},
      {"\xE0\xB4\xAE\xE0\xB4\xB2", 1, "\xE0\xB4\xAE"},  // counted in characters, not bytes
      {"   abc", 4, "a"},  // cut first, trimmed after
  };
  for (const auto& c : cases) {
    // Twenty bytes are enough to tell the rows apart and keep the 1000-letter one out of the
    // failure output.
    SCOPED_TRACE(c.in.substr(0, 20));
    EXPECT_EQ(app::clean_text(c.in, c.max), c.want);
  }
}

TEST(UpdateHost, FromTheSetting) {
  // The setting may be a bare host or a full address: the scheme and the closing slash are
  // removed, and a port is kept.
  EXPECT_EQ(app::update_host_of("candlewick.app"), "candlewick.app");
  EXPECT_EQ(app::update_host_of("https://candlewick.app/"), "candlewick.app");
  EXPECT_EQ(app::update_host_of("127.0.0.1:8443"), "127.0.0.1:8443");
}

// The member order matters: host needs the port of the running server, and check needs host. The
// server and the check share one certificate, so the local HTTPS connection can be verified.
struct UpdateServerTest : ::testing::Test {
  testsrv::HttpsServer server{fixtures::certificate()};
  std::string host = "127.0.0.1:" + std::to_string(server.port());
  app::UpdateCheck check{host, "0.1.0", fixtures::certificate().cert};

  // A later call replaces the earlier reply at the same path, which lets the loops below run many
  // cases against one server.
  void serve(testsrv::Reply reply) { server.set("/updates/latest.json", std::move(reply)); }
  // Turns the outcome into text, so that an unexpected success shows up as "no error" in the
  // comparison. Exceptions of other types pass through and fail the test.
  std::string error() {
    try {
      app::fetch_update_status(check);
    } catch (const core::CommandError& e) {
      return e.what();
    }
    return "no error";
  }
};

TEST_F(UpdateServerTest, StatusFromTheUpdateFile) {
  const std::string o = "https://" + host;
  // The values are untidy on purpose: spaces round the version and the Linux link, a tab in the
  // date, 1000 letters of notes and an unknown key.
  serve(testsrv::json_reply(json{{"version", " v1.0.0 "},
                                 {"released", "1\tMarch 2026"},
                                 {"notes", std::string(1000, 'n')},
                                 {"downloads", {{"macos", o + "/mac.dmg"}, {"linux", " " + o + "/linux.tar.gz "}}},
                                 {"page", o + "/news"},
                                 {"extra", 1}}
                                .dump()));
  const auto s = app::fetch_update_status(check);
  ASSERT_TRUE(s);
  // Both sides are ordered_json, which keeps insertion order, so comparing the dumps also fixes
  // the order of the keys. The tab vanishes without a space, giving "1March 2026", the notes are
  // cut to 600 characters, and the download is the Linux link.
  EXPECT_EQ(ordered_json(*s).dump(),
            ordered_json({{"current", "0.1.0"},
                          {"newer", true},
                          {"version", "v1.0.0"},
                          {"released", "1March 2026"},
                          {"notes", std::string(600, 'n')},
                          {"download", o + "/linux.tar.gz"},
                          {"page", o + "/news"}})
                .dump());
  EXPECT_EQ(server.last_header("/updates/latest.json", "accept"), "application/json");
  EXPECT_EQ(server.last_header("/updates/latest.json", "user-agent"), "Candlewick/0.1.0");
}

TEST_F(UpdateServerTest, NewerOrNot) {
  const struct {
    const char* published;
    const char* running;
    bool newer;
  } cases[] = {
      {"v1.0.0", "0.1.0", true},
      {"0.1.0", "0.1.0", false},
      {"0.1.0-beta", "0.1.0", false},
      {"0.2.0", "0.2.0-rc1", true},
      {"9.9.9", "not a version", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.published);
    serve(testsrv::json_reply(json{{"version", c.published}}.dump()));
    check.running_version = c.running;
    const auto s = app::fetch_update_status(check);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->newer, c.newer);
    EXPECT_EQ(s->current, c.running);
    // The file names just a version here: a missing date becomes an empty text, a missing download
    // an empty optional.
    EXPECT_EQ(s->released, "");
    EXPECT_EQ(s->download, std::nullopt);
  }
}

TEST_F(UpdateServerTest, LinksOffTheHostAreDropped) {
  const std::string o = "https://" + host;
  // A refused link is left out while the rest of the status still arrives. localhost reaches the
  // same server on the same port, but hosts are compared as text, so it counts as another host.
  const struct {
    std::string link;
    bool kept;
  } cases[] = {
      {o + "/get", true},
      {"http://" + host + "/get", false},
      {"https://evil@" + host + "/get", false},
      {"https://localhost:" + std::to_string(server.port()) + "/get", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    serve(testsrv::json_reply(json{{"version", "1.0.0"}, {"downloads", {{"linux", c.link}}}, {"page", c.link}}.dump()));
    const auto s = app::fetch_update_status(check);
    EXPECT_EQ(s->download.has_value(), c.kept);
    EXPECT_EQ(s->page.has_value(), c.kept);
  }
}

TEST_F(UpdateServerTest, NoUpdateFile) {
  for (int status : {404, 410}) {
    SCOPED_TRACE(status);
    // The body is not JSON, so the status code has to be judged before the body is parsed. Other
    // error codes, such as 403 and 500 below, are failures.
    serve(testsrv::json_reply("gone", status));
    EXPECT_EQ(app::fetch_update_status(check), std::nullopt);
  }
}

TEST_F(UpdateServerTest, Failures) {
  const std::string o = "https://" + host;
  testsrv::Reply latin1;
  // The byte E9 opens a three-byte UTF-8 sequence, but a quote follows, so the text is not UTF-8.
  // It gets a message of its own, different from that for bad JSON.
  latin1.body = "{\"version\":\"1.0.0\",\"notes\":\"caf\xE9\"}";
  // 64 KiB are 65536 bytes, so the cut falls inside the 70000 letters and the string is never
  // closed.
  testsrv::Reply huge = testsrv::json_reply("{\"version\":\"1.0.0\",\"notes\":\"" + std::string(70000, 'x') + "\"}");
  // A version that is missing or not a string makes the whole file invalid, while a string that
  // does not parse gets the message about the version. The nested row is well-formed, with 300
  // brackets opened and closed under a key that is otherwise ignored, so its depth alone must
  // cause the refusal.
  const struct {
    const char* name;
    testsrv::Reply reply;
    std::string message;
  } cases[] = {
      {"server error", testsrv::json_reply("", 500), host + " answered with an error (500)."},
      {"forbidden", testsrv::json_reply("", 403), host + " answered with an error (403)."},
      {"not json", testsrv::json_reply("<html>"), "The update file is not valid."},
      {"not an object", testsrv::json_reply("[]"), "The update file is not valid."},
      {"no version", testsrv::json_reply("{}"), "The update file is not valid."},
      {"version number", testsrv::json_reply(R"({"version":1})"), "The update file is not valid."},
      {"notes number", testsrv::json_reply(R"({"version":"1.0.0","notes":5})"), "The update file is not valid."},
      {"downloads list", testsrv::json_reply(R"({"version":"1.0.0","downloads":[]})"), "The update file is not valid."},
      {"nested past the limit",
       testsrv::json_reply(R"({"version":"1.0.0","extra":)" + std::string(300, '[') + std::string(300, ']') + "}"),
       "The update file is not valid."},
      {"two numbers", testsrv::json_reply(R"({"version":"0.2"})"), "The update file has no valid version."},
      {"four numbers", testsrv::json_reply(R"({"version":"1.2.3.4"})"), "The update file has no valid version."},
      {"not utf-8", latin1, "The update file could not be read."},
      // Only the first 64 KiB are read, so the JSON is cut short.
      {"too long", huge, "The update file is not valid."},
      {"off-host redirect", testsrv::redirect("https://localhost:" + std::to_string(server.port()) + "/updates/latest.json"),
       "The update file moved somewhere that is not " + host + "."},
      {"redirect without location", testsrv::redirect_without_location(),
       "The update file moved somewhere that is not " + host + "."},
      {"redirect to http", testsrv::redirect("http://" + host + "/u.json"),
       "The update file moved somewhere that is not " + host + "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve(c.reply);
    EXPECT_EQ(error(), c.message);
  }
}

TEST_F(UpdateServerTest, ThreeRedirectsWithinTheHostAreFollowedAFourthIsNot) {
  const std::string o = "https://" + host;
  server.set("/updates/latest.json", testsrv::redirect(o + "/a"));
  // This location is a bare path, so it has to be resolved against the address that sent it.
  server.set("/a", testsrv::redirect("/b"));
  server.set("/b", testsrv::redirect(o + "/c"));
  server.set("/c", testsrv::json_reply(R"({"version":"2.0.0"})"));
  EXPECT_EQ(app::fetch_update_status(check)->version, "2.0.0");

  // Turning /c into a redirect makes it the fourth, after those of latest.json, /a and /b.
  server.set("/c", testsrv::redirect(o + "/d"));
  server.set("/d", testsrv::json_reply(R"({"version":"2.0.0"})"));
  // Clears the requests of the first run, so the count below covers the second alone: latest.json,
  // /a, /b and /c make 4, and /d is not asked for.
  server.forget_requests();
  EXPECT_EQ(error(), "The update file redirected too many times.");
  EXPECT_EQ(server.requests().size(), 4u);
}

// A server sending a few bytes at a time never trips the read time-out; the check as a
// whole has a time limit. Left alone, this file would arrive whole after about 1.5 s.
TEST_F(UpdateServerTest, ATrickledUpdateFileIsCutOffAtItsTimeLimit) {
  // The body is 150 bytes, which at 4 bytes every 40 ms takes 38 pieces and about 1.5 s. The limit
  // of 300 ms ends the check after some seven or eight of them.
  auto reply = testsrv::json_reply(R"({"version":"2.0.0","notes":")" + std::string(120, 'n') + R"("})");
  reply.drip_bytes = 4;
  reply.drip_every = std::chrono::milliseconds(40);
  serve(reply);
  check.time_limit = std::chrono::milliseconds(300);
  EXPECT_EQ(error(), "The update file did not arrive in time.");
}

TEST_F(UpdateServerTest, UnreachableHost) {
  // The fixture's own server keeps running; just the check is pointed at the dead port.
  check.host = "127.0.0.1:" + std::to_string(fixtures::closed_port());
  EXPECT_EQ(error(), "Could not reach " + check.host + ".");
}

}  // namespace
