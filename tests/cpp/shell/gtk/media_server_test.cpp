// The desktop shell's loopback media server, spoken to over real HTTP: what a page of the
// app origin gets (files and pieces of them), what anything else (no token, another
// Host, another origin, a path out of the media folder) is refused, and that clients
// without the token (slow ones, crowds, bodies) can neither hold it up nor swell it.
#include "shell/gtk/media_server.h"
#include "shell/http/guarded_server.h"
#include "../../temp_dir.h"
#include "../loopback_client.h"
#include "../uri_encode.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using cw_test::closed_by_server;
using cw_test::eventually;
using cw_test::has_head;
using cw_test::Socket;
using cw_test::status_of;

constexpr const char* kPageOrigin = "app://localhost";

const auto encode = uri_encode;

std::size_t address_space() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

// Runs `work` in a child process that may take at most `room` more bytes of address space
// than it has when it starts, and is killed after a minute; returns what `work` returned,
// or what went wrong. Under AddressSanitizer, which reserves address space by the
// terabyte, the child runs without the limit.
std::string run_in_child(std::size_t room, const std::function<std::string()>& work) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    ::alarm(60);
    // Threads share the one heap instead of reserving 64 MB of address space each.
    ::mallopt(M_ARENA_MAX, 1);
#ifndef __SANITIZE_ADDRESS__
    const rlimit limit{address_space() + room, address_space() + room};
    ::setrlimit(RLIMIT_AS, &limit);
#endif
    std::string result;
    try {
      result = work();
    } catch (const std::exception& e) {
      result = std::string("threw: ") + e.what();
    }
    for (std::string_view rest = result; !rest.empty();) {
      const ssize_t n = ::write(out[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::_exit(0);
  }
  ::close(out[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return got + " (killed by signal " + std::to_string(WTERMSIG(status)) + ")";
  return got;
}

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
    start(std::make_unique<shell::MediaServer>(media, kPageOrigin));
  }
  void TearDown() override { server.reset(); }

  void start(std::unique_ptr<shell::MediaServer> s) {
    server = std::move(s);
    const std::string base = server->base_url();  // http://127.0.0.1:<port>/<token>/
    port = std::stoi(base.substr(std::string("http://127.0.0.1:").size()));
    token = base.substr(server->origin().size() + 1, base.size() - server->origin().size() - 2);
  }

  httplib::Result get(const std::string& path, httplib::Headers headers = {}) {
    httplib::Client client("127.0.0.1", port);
    return client.Get(path, headers);
  }

  std::string clip() const { return "/" + token + "/" + encode((media / "clip.mp4").string()); }
  // A request head as a page's player sends it, up to (not including) its blank line.
  std::string head(const std::string& method, const std::string& path) const {
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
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

TEST_F(MediaServerTest, APieceIsAnsweredOnceAndOnlyFromTheFile) {
  std::string overlapping = "bytes=0-9";
  for (int i = 1; i < 200; ++i) overlapping += ",0-9";
  const struct {
    const char* name;
    std::string range;
    int status;
    std::string body;  // for 416 only what it must not hold
    const char* content_range;
  } cases[] = {
      {"from the end on", "bytes=10-", 416, "0123456789", "bytes */10"},
      {"from past the end", "bytes=99-", 416, "0123456789", "bytes */10"},
      {"closed, past the end", "bytes=10-20", 416, "0123456789", "bytes */10"},
      {"the last no bytes", "bytes=-0", 416, "0123456789", "bytes */10"},
      {"to the end", "bytes=8-", 206, "89", "bytes 8-9/10"},
      {"past the end, cut at it", "bytes=5-100", 206, "56789", "bytes 5-9/10"},
      {"the last bytes", "bytes=-3", 206, "789", "bytes 7-9/10"},
      {"more last bytes than there are", "bytes=-30", 206, "0123456789", "bytes 0-9/10"},
      {"overlapping", "bytes=0-3,2-5", 206, "012345", "bytes 0-5/10"},
      {"adjacent, out of order", "bytes=4-5, 0-1,2-3", 206, "012345", "bytes 0-5/10"},
      {"one past the end, one in the file", "bytes=12-,3-4", 206, "34", "bytes 3-4/10"},
      {"the whole file 200 times", overlapping, 206, "0123456789", "bytes 0-9/10"},
      {"apart", "bytes=0-1,5-6", 200, "0123456789", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = get(clip(), {{"Range", c.range}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->get_header_value("Content-Range"), c.content_range);
    if (c.status == 416)
      EXPECT_EQ(res->body.find(c.body), std::string::npos) << res->body;
    else
      EXPECT_EQ(res->body, c.body);
  }
}

TEST_F(MediaServerTest, ClientsWithoutTheTokenCannotHoldUpThePlayers) {
  const std::size_t kept = shell::MediaServer::default_limits().untrusted_connections;
  // A head that never ends, sent a byte a round.
  const std::string slow_head = head("GET", "/" + std::string(64, 'a') + "/x") + "X-Slow: " + std::string(4096, 'z');
  for (const std::size_t crowd : {24u, 128u}) {
    SCOPED_TRACE(std::to_string(crowd) + " slow clients");
    std::vector<std::unique_ptr<Socket>> slow;
    for (std::size_t i = 0; i < crowd; ++i) {
      slow.push_back(std::make_unique<Socket>(port));
      ASSERT_GE(slow.back()->fd, 0);
      ASSERT_TRUE(slow.back()->send_all(slow_head.substr(0, 1)));
    }
    Socket player(port);
    ASSERT_TRUE(player.send_all(head("GET", clip()) + "Range: bytes=2-5\r\n\r\n"));
    // The slow clients go on, a byte each, as long as the player has no answer.
    std::string answer;
    for (std::size_t round = 1; round < 50 && !has_head(answer); ++round) {
      answer += player.read_until([&](const std::string& got) { return has_head(answer + got); }, 100ms);
      for (const auto& s : slow) s->send_all(slow_head.substr(round, 1));  // to the closed ones too
    }
    ASSERT_TRUE(has_head(answer)) << "no answer while the slow clients went on";
    answer += player.read_until([&](const std::string& got) { return (answer + got).ends_with("2345"); });
    EXPECT_EQ(status_of(answer), 206) << answer.substr(0, 200);
    EXPECT_TRUE(answer.ends_with("\r\n\r\n2345")) << answer.substr(0, 200);
    // All but a few were let go to make room.
    EXPECT_TRUE(eventually([&] { return closed_by_server(slow) >= crowd - kept; }))
        << closed_by_server(slow) << " of " << crowd << " let go";
  }
}

TEST_F(MediaServerTest, AClientDrippingItsHeadIsLetGoAtTheDeadline) {
  auto limits = shell::MediaServer::default_limits();
  limits.head_time = 300ms;
  start(std::make_unique<shell::MediaServer>(media, kPageOrigin, limits));
  // Even with the token: a head has its time, however steadily it comes.
  const std::string dripped = head("GET", clip()) + "X-Slow: " + std::string(100, 'z') + "\r\n\r\n";
  Socket s(port);
  bool closed = false;
  std::size_t sent = 0;
  while (sent < dripped.size() && !closed) {
    ASSERT_TRUE(s.send_all(dripped.substr(sent++, 1)));
    s.read_until([](const std::string&) { return false; }, 50ms, &closed);  // or the server's end
  }
  EXPECT_TRUE(closed);
  EXPECT_LT(sent, dripped.size()) << "the whole head went through";
}

TEST_F(MediaServerTest, BodiesAreRefusedUnreadAndCostNothing) {
  server.reset();  // the child has its own; no threads of this one are forked
  // 300 MB each, in a process that may grow by 128 MB: a body read or kept at all would
  // end it. A request that may have no body is refused unread; one for a file is answered
  // and its body dropped (the connection closes after the answer).
  const std::string got = run_in_child(128u << 20, [&] {
    start(std::make_unique<shell::MediaServer>(media, kPageOrigin));
    const struct {
      std::string head;
      bool chunked;
    } cases[] = {
        {head("POST", "/nothing"), false},
        {head("POST", "/nothing"), true},
        {head("PUT", clip()), false},
        {head("GET", clip()), false},
        {head("GET", clip()), true},
    };
    std::string statuses;
    for (const auto& c : cases) {
      Socket s(port);
      statuses += std::to_string(status_of(cw_test::send_body(s, c.head, 300u << 20, c.chunked))) + " ";
    }
    Socket player(port);
    player.send_all(head("GET", clip()) + "\r\n");
    return statuses + "then " + std::to_string(status_of(player.read_until(has_head)));
  });
  EXPECT_EQ(got, "405 405 405 200 200 then 200");
}

}  // namespace
