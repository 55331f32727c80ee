// The catalogue: which entries are offered, what makes a catalogue unreadable, and the
// GET routine's redirect and host rules against the local HTTPS server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.h"
#include "bible_store/remote.h"
#include "../limited_child.h"
#include "fixtures.h"

namespace {

namespace fs = std::filesystem;

using bible_store::RemoteBible;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Ends with the slash that closes the host name, so an address on files.example.evil does not
// start with it.
const std::string kFiles = "https://files.example/bibles/";

// Leaves the object open so that extra lands before the closing brace. Extra must be empty or
// begin with a comma, or the result is not valid JSON.
std::string entry(const std::string& extra) {
  return R"({"title":"T","language":"English","downloadable":true)" + extra + "}";
}

// Wraps one entry at a time in a list. A refused entry must be left out quietly, with no
// exception, so nullopt here means an empty result. The expected id is the file name without its
// folders and ending: .../bibles/en/kjv_1769.sqlite gives kjv_1769. The last three cases spell out
// the whole entry because entry() sets downloadable to true itself.
TEST(Catalog, OffersOnlyEntriesThatPassEveryRule) {
  const struct {
    const char* name;
    std::string entry;
    std::optional<std::string> id;
  } cases[] = {
      {"plain", entry(R"(,"download_url":"https://files.example/bibles/web.sqlite")"), "web"},
      {"sub folder", entry(R"(,"download_url":"https://files.example/bibles/en/kjv_1769.sqlite")"), "kjv_1769"},
      {"other host", entry(R"(,"download_url":"https://evil.example/bibles/web.sqlite")"), std::nullopt},
      {"host prefix trick", entry(R"(,"download_url":"https://files.example.evil/bibles/web.sqlite")"), std::nullopt},
      {"http", entry(R"(,"download_url":"http://files.example/bibles/web.sqlite")"), std::nullopt},
      {"not sqlite", entry(R"(,"download_url":"https://files.example/bibles/web.zip")"), std::nullopt},
      {"empty stem", entry(R"(,"download_url":"https://files.example/bibles/.sqlite")"), std::nullopt},
      {"query", entry(R"(,"download_url":"https://files.example/bibles/web.sqlite?x=1")"), std::nullopt},
      {"upper case", entry(R"(,"download_url":"https://files.example/bibles/Web.sqlite")"), std::nullopt},
      {"hyphen", entry(R"(,"download_url":"https://files.example/bibles/en-web.sqlite")"), std::nullopt},
      {"crossrefs", entry(R"(,"download_url":"https://files.example/bibles/crossrefs.sqlite")"), std::nullopt},
      {"engerv", entry(R"(,"download_url":"https://files.example/bibles/engerv.sqlite")"), std::nullopt},
      {"no url", entry(""), std::nullopt},
      {"null url", entry(R"(,"download_url":null)"), std::nullopt},
      {"not downloadable", R"({"title":"T","language":"en","downloadable":false,"download_url":"https://files.example/bibles/web.sqlite"})", std::nullopt},
      {"downloadable missing", R"({"title":"T","language":"en","download_url":"https://files.example/bibles/web.sqlite"})", std::nullopt},
      {"downloadable null", R"({"title":"T","language":"en","downloadable":null,"download_url":"https://files.example/bibles/web.sqlite"})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = bible_store::parse_catalog("[" + c.entry + "]", kFiles);
    if (c.id) {
      // Guards the got[0] below. Being an ASSERT inside the loop, a failure here ends the test and
      // skips the remaining cases.
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].id, *c.id);
    } else {
      EXPECT_TRUE(got.empty());
    }
  }
}

// Shows what stands in for missing values. A null abbreviation becomes the id in capitals (tam_ov
// gives TAM_OV) and a null revision becomes 0. The language is matched without regard to case, so
// TaMiL gives ta, while Swahili gives an empty code and the entry is still offered. The extra size
// field does no harm.
TEST(Catalog, MapsFieldsAndKeepsCatalogueOrder) {
  const auto got = bible_store::parse_catalog(
      R"([{"title":"Tamil Bible","abbreviation":null,"language":"TaMiL","revision":null,"downloadable":true,
           "download_url":"https://files.example/bibles/tam_ov.sqlite","size":123},
          {"title":"Another","abbreviation":"ANO","language":"Swahili","revision":7,"downloadable":true,
           "download_url":"https://files.example/bibles/ano.sqlite"}])",
      kFiles);
  ASSERT_EQ(got.size(), 2u);
  // Comparing the dumped text pins the order of the keys as well as their values, since
  // ordered_json keeps the order in which they were inserted.
  EXPECT_EQ(ordered_json(got[0]).dump(), R"({"id":"tam_ov","name":"Tamil Bible","abbr":"TAM_OV","lang":"ta","revision":0})");
  EXPECT_EQ(ordered_json(got[1]).dump(), R"({"id":"ano","name":"Another","abbr":"ANO","lang":"","revision":7})");
}

// Unlike an entry that is merely not offered, a field of the wrong type makes the whole catalogue
// fail. Most of these entries have no download_url and would be left out anyway, so the types must
// be checked before the rules of the offer are applied. Null is not a wrong type for abbreviation,
// revision or download_url, as the tests above show. The huge revision is 2^64 - 1: a whole number
// to the JSON parser, but too big for a signed 64-bit integer.
TEST(Catalog, UnreadableCatalogues) {
  const struct {
    const char* name;
    const char* body;
    const char* reason;
  } cases[] = {
      {"not json", "<html>", "syntax error"},
      {"object", R"({"bibles":[]})", "expected a list of Bibles"},
      {"entry not object", "[1]", "entry 0 is not an object"},
      {"no title", R"([{"language":"en"}])", "\"title\" is missing"},
      {"no language", R"([{"title":"T"}])", "\"language\" is missing"},
      {"title number", R"([{"title":5,"language":"en"}])", "\"title\" must be a string"},
      {"abbreviation number", R"([{"title":"T","language":"en","abbreviation":1}])", "\"abbreviation\" must be a string"},
      {"revision text", R"([{"title":"T","language":"en","revision":"2"}])", "\"revision\" must be an integer"},
      {"revision fraction", R"([{"title":"T","language":"en","revision":1.5}])", "\"revision\" must be an integer"},
      {"revision huge", R"([{"title":"T","language":"en","revision":18446744073709551615}])", "\"revision\" must be an integer"},
      {"downloadable text", R"([{"title":"T","language":"en","downloadable":"yes"}])", "\"downloadable\" must be true or false"},
      {"url number", R"([{"title":"T","language":"en","download_url":3}])", "\"download_url\" must be a string"},
      // One bad entry spoils the whole catalogue, even after good ones.
      {"second entry bad", R"([{"title":"T","language":"en"},{"title":"T"}])", "entry 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      bible_store::parse_catalog(c.body, kFiles);
      // Reached when parse_catalog returns normally. It records the failure without leaving the
      // loop, so the other cases still run.
      ADD_FAILURE() << "no error";
    } catch (const bible_store::CatalogError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.reason));
      // The JSON library puts an "[json.exception..." tag in front of its own messages. The tag
      // must be gone by the time the text is used in an error.
      EXPECT_THAT(e.what(), Not(HasSubstr("[json.exception")));
    }
  }
}

// 16 MB of "[" would be built into sixteen million nested lists before the parser saw
// the text end; under an address-space limit that is out of memory, not a refusal.
TEST(Catalog, NestingPastTheLimitIsRefusedBeforeItIsBuilt) {
  const std::string body(16u << 20, '[');
  const limited_child::Outcome got = limited_child::run([&] {
    try {
      bible_store::parse_catalog(body, kFiles);
      return std::string("read");
    } catch (const bible_store::CatalogError& e) {
      return std::string(e.what());
    }
  });
  EXPECT_TRUE(got.finished) << got.text;
  EXPECT_EQ(got.text, "the JSON nests deeper than 256 levels");
}

TEST(Endpoints, AcceptBaseOrFullCatalogueAddress) {
  const struct {
    const char* catalog;
    const char* files;
    const char* want_catalog;
    const char* want_files;
  } cases[] = {
      {"https://c.example/", "https://f.example/files/", "https://c.example/", "https://f.example/files/"},
      {"https://c.example/v1/bibles", "https://f.example/files", "https://c.example/", "https://f.example/files/"},
      {"https://c.example/api", "https://f.example/", "https://c.example/api/", "https://f.example/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.catalog);
    const auto ep = bible_store::make_endpoints(c.catalog, c.files, std::nullopt);
    EXPECT_EQ(ep.catalog_base, c.want_catalog);
    EXPECT_EQ(ep.files_base, c.want_files);
  }
}

// ---- against the local HTTPS server ----------------------------------------------------

struct ServerTest : ::testing::Test {
  // Must stay above ep, which asks the server for its origin. Members are initialised in the order
  // they are declared.
  testsrv::HttpsServer server{fixtures::certificate()};
  // The two bases share one origin and differ in their path, so a path such as /elsewhere/ on this
  // same server lies outside both. The certificate goes in as the CA file, which lets the client
  // accept this server.
  bible_store::Endpoints ep{server.origin() + "/catalog/", server.origin() + "/files/", fixtures::certificate().cert};

  std::string get(const std::string& path) {
    std::string body;
    bible_store::bible_get(ep, server.origin() + path, [](const net::Head&) {}, [&](std::string_view p) { body += p; },
                           bible_store::kCatalogTimeLimit);
    return body;
  }
  std::string error_of(const std::string& path) {
    try {
      get(path);
    } catch (const core::CommandError& e) {
      return e.what();
    }
    return "no error";
  }
};

TEST_F(ServerTest, CatalogueIsFetchedAndRead) {
  // The download_url has to be built from the running server's origin, because entries outside the
  // files base are not offered.
  server.set("/catalog/v1/bibles", testsrv::json_reply(R"([{"title":"World","language":"English","downloadable":true,
      "download_url":")" + server.origin() + R"(/files/web.sqlite"}])"));
  const auto got = bible_store::remote_bibles(ep);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, "web");
  EXPECT_THAT(server.last_header("/catalog/v1/bibles", "user-agent"), StartsWith("Candlewick/"));
}

// Two kinds of failure have different openings. When no usable answer arrives, the message from
// the GET routine is kept behind "Could not reach the Bible catalog: ". When an answer arrives but
// cannot be read, the text says it was not understood. The redirect case reports a lack of trust
// instead of a failed connection, so the target is judged by its address.
TEST_F(ServerTest, CatalogueFailures) {
  const struct {
    const char* name;
    testsrv::Reply reply;
    const char* message;
  } cases[] = {
      {"server error", testsrv::json_reply("oops", 500),
       "Could not reach the Bible catalog: Could not reach the Bible server: the server answered with status 500"},
      {"not found", testsrv::json_reply("", 404),
       "Could not reach the Bible catalog: Could not reach the Bible server: the server answered with status 404"},
      {"redirect away", testsrv::redirect("https://localhost:1/v1/bibles"),
       "Could not reach the Bible catalog: The server sent us somewhere we do not trust."},
      {"not a list", testsrv::json_reply("{}"), "The Bible catalog was not understood: expected a list of Bibles"},
      {"not json", testsrv::json_reply("<html>"), "The Bible catalog was not understood: parse error at line 1, column 1: syntax error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the reply of the case before on the same path, so one server is enough for all of
    // them.
    server.set("/catalog/v1/bibles", c.reply);
    try {
      bible_store::remote_bibles(ep);
      ADD_FAILURE() << "no error";
    } catch (const core::CommandError& e) {
      // Only the start is compared, because the parser adds further detail after "syntax error".
      EXPECT_THAT(e.what(), StartsWith(c.message));
    }
  }
}

// A server sending a few bytes at a time never trips the read time-out; the transfer as
// a whole has a time limit. Left alone, this catalogue would arrive whole after about 1.5 s.
TEST_F(ServerTest, ATrickledCatalogueIsCutOffAtItsTimeLimit) {
  auto reply = testsrv::json_reply(R"([{"title":"World","language":"English","downloadable":true,
      "download_url":")" + server.origin() + R"(/files/web.sqlite"}])");
  reply.drip_bytes = 4;
  reply.drip_every = std::chrono::milliseconds(40);
  server.set("/catalog/v1/bibles", reply);
  try {
    bible_store::remote_bibles(ep, std::chrono::milliseconds(300));
    ADD_FAILURE() << "the whole catalogue was read";
  } catch (const core::CommandError& e) {
    EXPECT_STREQ(e.what(), "The Bible catalog did not arrive in time.");
  }
}

TEST_F(ServerTest, UnreachableServer) {
  const auto port = std::to_string(fixtures::closed_port());
  ep = {"https://127.0.0.1:" + port + "/catalog/", "https://127.0.0.1:" + port + "/files/", fixtures::certificate().cert};
  try {
    bible_store::remote_bibles(ep);
    ADD_FAILURE() << "no error";
  } catch (const core::CommandError& e) {
    EXPECT_THAT(e.what(), StartsWith("Could not reach the Bible catalog: Could not reach the Bible server: "));
    // The reason after the prefix depends on the system, so its wording is not checked. This line
    // makes sure there is one, as a bare prefix would pass the check above.
    EXPECT_GT(std::string(e.what()).size(), std::string("Could not reach the Bible catalog: Could not reach the Bible server: ").size());
  }
}

TEST_F(ServerTest, UntrustedCertificateIsRefused) {
  ep.ca_file = std::nullopt;  // the system's trust store does not know our throw-away certificate
  // The path needs a reply. Without one the server answers 404, and that message has the same
  // opening, so the test would pass for the wrong reason.
  server.set("/files/x", testsrv::json_reply("x"));
  EXPECT_THAT(error_of("/files/x"), StartsWith("Could not reach the Bible server: "));
}

TEST_F(ServerTest, RedirectsAreFollowedOnlyWithinTheBases) {
  const std::string o = server.origin();
  server.set("/files/final", testsrv::json_reply("payload"));
  // Goes from the files base into the catalogue base. A redirect may cross between the two.
  server.set("/files/one", testsrv::redirect(o + "/catalog/two"));
  server.set("/catalog/two", testsrv::redirect("/files/three", 307));  // relative Location
  server.set("/files/three", testsrv::redirect(o + "/files/final", 301));
  server.set("/files/four", testsrv::redirect(o + "/files/one"));
  server.set("/files/away", testsrv::redirect(o + "/elsewhere/x"));
  // Same port and same path, but the host is written as localhost. That is enough for a refusal,
  // so the host name has to match as it is written in the bases.
  server.set("/files/other-host", testsrv::redirect("https://localhost:" + std::to_string(server.port()) + "/files/final"));
  server.set("/files/no-location", testsrv::redirect_without_location());
  server.set("/files/empty-location", testsrv::redirect(""));
  // With a real reply here, a redirect followed by mistake would end in success and show up as "no
  // error".
  server.set("/elsewhere/x", testsrv::json_reply("never"));

  // Three redirects are followed.
  EXPECT_EQ(get("/files/one"), "payload");
  // Four requests for three redirects: the first address, plus one for each redirect followed.
  EXPECT_THAT(server.requests(), ElementsAre("/files/one", "/catalog/two", "/files/three", "/files/final"));

  const struct {
    const char* path;
    const char* message;
  } cases[] = {
      {"/files/four", "The server redirected too many times."},
      {"/files/away", "The server sent us somewhere we do not trust."},
      {"/files/other-host", "The server sent us somewhere we do not trust."},
      {"/files/no-location", "The server sent a bad redirect."},
      {"/files/empty-location", "The server sent a bad redirect."},
      {"/elsewhere/x", "The server sent us somewhere we do not trust."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Clears the list so that the check on the requests below sees this case alone.
    server.forget_requests();
    EXPECT_EQ(error_of(c.path), c.message);
    // The error text alone would not show whether the address was visited first. For the last case
    // this also proves that the starting address is checked before anything is sent.
    for (const auto& r : server.requests()) EXPECT_NE(r, "/elsewhere/x");
  }
  // The fourth redirect is refused without a fifth request.
  server.forget_requests();
  error_of("/files/four");
  // The four are /files/four, /files/one, /catalog/two and /files/three. The reply to the last is
  // the fourth redirect, so /files/final is not asked for.
  EXPECT_EQ(server.requests().size(), 4u);
}

}  // namespace
