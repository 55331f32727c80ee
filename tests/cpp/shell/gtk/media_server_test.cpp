// The desktop shell's loopback media server, spoken to over real HTTP: what a page of the
// app origin gets, and what anything else (no token, another Host, another origin, a
// path out of the media folder) is refused.
#include "shell/gtk/media_server.h"
#include "../../temp_dir.h"
#include "../uri_encode.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPageOrigin = "app://localhost";

const auto encode = uri_encode;

struct MediaServerTest : ::testing::Test {
  cw_test::TempDir tmp{"cw-media-server"};
  fs::path root = tmp.path();
  fs::path media = root / "media";
  std::unique_ptr<shell::MediaServer> server;
  int port = 0;
  std::string token;

  void SetUp() override {
    fs::create_directories(media);
    std::ofstream(media / "clip.mp4", std::ios::binary) << "0123456789";
    std::ofstream(root / "secret.txt") << "secret";
    fs::create_symlink(root / "secret.txt", media / "leak.mp4");
    server = std::make_unique<shell::MediaServer>(media, kPageOrigin);
    const std::string base = server->base_url();  // http://127.0.0.1:<port>/<token>/
    port = std::stoi(base.substr(std::string("http://127.0.0.1:").size()));
    token = base.substr(server->origin().size() + 1, base.size() - server->origin().size() - 2);
  }
  void TearDown() override { server.reset(); }

  httplib::Result get(const std::string& path, httplib::Headers headers = {}) {
    httplib::Client client("127.0.0.1", port);
    return client.Get(path, headers);
  }
};

TEST_F(MediaServerTest, PagesOfTheAppOriginGetFilesAndPieces) {
  ASSERT_EQ(server->origin(), "http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(token.size(), 64u);
  const std::string path = "/" + token + "/" + encode((media / "clip.mp4").string());

  auto whole = get(path, {{"Origin", kPageOrigin}});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, "0123456789");
  EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp4");
  EXPECT_EQ(whole->get_header_value("Access-Control-Allow-Origin"), kPageOrigin);
  EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");

  // A player seeking asks for a piece.
  auto piece = get(path, {{"Range", "bytes=2-5"}});
  ASSERT_TRUE(piece);
  EXPECT_EQ(piece->status, 206);
  EXPECT_EQ(piece->body, "2345");
  EXPECT_EQ(piece->get_header_value("Content-Range"), "bytes 2-5/10");
}

TEST_F(MediaServerTest, RefusesWhatIsNotAPageOfTheProgramAskingForItsMedia) {
  const std::string file = encode((media / "clip.mp4").string());
  const std::string other_token(64, 'a');
  const struct {
    const char* name;
    std::string path;
    httplib::Headers headers;
    int want;
  } cases[] = {
      {"no token", "/" + file, {}, 403},
      {"another token", "/" + other_token + "/" + file, {}, 403},
      {"the token cut short", "/" + token.substr(0, 63) + "/" + file, {}, 403},
      {"a name rebound to this address", "/" + token + "/" + file, {{"Host", "evil.example:" + std::to_string(port)}}, 403},
      {"a page of another origin", "/" + token + "/" + file, {{"Origin", "https://evil.example"}}, 403},
      {"a link out of the media folder", "/" + token + "/" + encode((media / "leak.mp4").string()), {}, 403},
      {"dot segments", "/" + token + "/" + encode((media / ".." / "secret.txt").string()), {}, 403},
      {"a file that is not there", "/" + token + "/" + encode((media / "gone.mp4").string()), {}, 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = get(c.path, c.headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.want);
    EXPECT_EQ(res->body.find("secret"), std::string::npos);
  }
}

}  // namespace
