// The browser shell's HTTP server under hostile clients, over real sockets: bodies past
// the limit however they are sent, clients that never finish their heads, crowds of open event
// streams, and a command that must still be answered.
#include "shell/http/event_hub.h"
#include "shell/http/guarded_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A connected client socket, closed on destruction.
struct Socket {
  int fd = -1;
  explicit Socket(int port) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool send_all(std::string_view data) const {
    while (!data.empty()) {
      const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads until `done(received)` holds or the peer closes; gives up after `limit` (a
  // bound on a broken server, not a wait the test relies on).
  std::string read_until(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit = 10s,
                         bool* closed = nullptr) const {
    std::string got;
    const auto until = Clock::now() + limit;
    while (!done(got) && Clock::now() < until) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[65536];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) {
        if (closed) *closed = true;
        break;
      }
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
};

bool has_head(const std::string& s) { return s.find("\r\n\r\n") != std::string::npos; }

int status_of(const std::string& response) {
  if (response.rfind("HTTP/1.1 ", 0) != 0 || response.size() < 12) return 0;
  return std::stoi(response.substr(9, 3));
}

// Largest resident size of this process so far, in bytes, after forgetting the earlier
// peak.
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }
std::size_t peak_memory() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

std::size_t thread_count() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoull(line.substr(8));
  return 0;
}

std::size_t open_files() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Polls a condition until it holds (bounded, so a broken server fails rather than hangs).
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
  const auto until = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > until) return false;
    std::this_thread::yield();  // polled without a fixed pause: the wait ends when the condition holds
  }
  return true;
}

// The server as the browser shell sets it up: an event stream route handing its socket
// to the hub, and a command route that reads its body through the server.
struct GuardedServerTest : ::testing::Test {
  std::unique_ptr<shell::GuardedServer> server;
  std::unique_ptr<shell::EventHub> hub;
  std::thread listener;
  int port = 0;
  std::atomic<int> closed_streams{0};
  std::size_t threads_before = thread_count();
  std::size_t files_before = open_files();

  void start(shell::ServerLimits limits = {}, std::size_t max_streams = 256) {
    server = std::make_unique<shell::GuardedServer>(limits);
    hub = std::make_unique<shell::EventHub>(max_streams);
    server->Get("/events", [this](const httplib::Request&, httplib::Response& res) {
      auto stream = hub->open("main");
      if (!stream) {
        res.status = 503;
        return;
      }
      const int fd = shell::GuardedServer::take_connection();
      ASSERT_GE(fd, 0);
      hub->attach(fd, {{"Cache-Control", "no-store"}}, stream, [this](const std::string&) { ++closed_streams; });
    });
    server->Post("/cmd",
                 [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                   std::string body;
                   if (!server->read_body(req, res, reader, body)) return;
                   res.set_content("got " + std::to_string(body.size()), "text/plain");
                 });
    server->refuse_other_bodies();
    port = server->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    listener = std::thread([this] { server->listen_after_bind(); });
    ASSERT_TRUE(eventually([this] { return server->is_running(); }));
  }

  void TearDown() override {
    if (server) server->stop();
    if (listener.joinable()) listener.join();
    if (hub) hub->shut_down();
    if (server) {
      EXPECT_EQ(server->open_connections(), 0u);
    }
    hub.reset();
    server.reset();
    // Every thread and socket of the server and its clients is gone.
    EXPECT_EQ(thread_count(), threads_before);
    EXPECT_EQ(open_files(), files_before);
  }

  // A command over a fresh connection, which must answer within a second.
  httplib::Result command(const std::string& body = "{}") const {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(1s);
    client.set_read_timeout(1s);
    client.set_write_timeout(1s);
    return client.Post("/cmd", body, "application/json");
  }

  // Sends a body of `total` bytes in 64 KB pieces, in chunks or with its length, and
  // stops as soon as the server answers or stops taking it; returns the response head.
  std::string send_body(const Socket& s, const std::string& path, std::size_t total, bool chunked) const {
    const std::string framing = chunked ? "Transfer-Encoding: chunked" : "Content-Length: " + std::to_string(total);
    if (!s.send_all("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + framing + "\r\n\r\n")) return {};
    const std::string piece(64 * 1024, 'x');
    std::size_t sent = 0;
    while (sent < total) {
      pollfd p{s.fd, POLLIN | POLLOUT, 0};
      if (::poll(&p, 1, 5000) <= 0 || (p.revents & (POLLIN | POLLERR | POLLHUP))) break;  // answered or gone
      const std::size_t n = std::min(piece.size(), total - sent);
      char size_line[24];
      std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
      if (chunked && !s.send_all(size_line)) break;
      if (!s.send_all(std::string_view(piece).substr(0, n))) break;
      if (chunked && !s.send_all("\r\n")) break;
      sent += n;
    }
    if (sent >= total && chunked) s.send_all("0\r\n\r\n");
    return s.read_until(has_head);
  }
};

TEST_F(GuardedServerTest, BodiesPastTheLimitAreRefusedHoweverTheyAreSent) {
  shell::ServerLimits limits;
  limits.max_body = 1u << 20;
  start(limits);
  const struct {
    const char* name;
    std::string path;
    bool chunked;
    std::size_t size;
    int status;
    const char* answer;
  } cases[] = {
      {"chunked, within the limit", "/cmd", true, 512u << 10, 200, "got 524288"},
      {"chunked, past the limit", "/cmd", true, 4u << 20, 413, nullptr},
      {"with a length, within the limit", "/cmd", false, 1u << 20, 200, "got 1048576"},
      {"with a length, past the limit", "/cmd", false, (1u << 20) + 1, 413, nullptr},
      {"chunked, to a path that takes no body", "/elsewhere", true, 4u << 20, 405, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Socket s(port);
    ASSERT_GE(s.fd, 0);
    const std::string response = send_body(s, c.path, c.size, c.chunked);
    EXPECT_EQ(status_of(response), c.status) << response.substr(0, 200);
    // A refused body is not read to its end, so the connection closes, and says so before.
    EXPECT_EQ(response.find("Connection: close") != std::string::npos, c.status != 200) << response.substr(0, 200);
    if (c.answer) {
      const std::string rest = s.read_until([&](const std::string& r) { return (response + r).ends_with(c.answer); });
      EXPECT_TRUE((response + rest).ends_with(c.answer)) << response + rest;
    }
    // The server goes on answering.
    const auto after = command();
    ASSERT_TRUE(after) << httplib::to_string(after.error());
    EXPECT_EQ(after->status, 200);
  }
}

TEST_F(GuardedServerTest, BodiesCostTheProcessAtMostAboutTheirSize) {
  start();  // the browser shell's limit: 64 MB
  constexpr std::size_t kMB = 1u << 20;
  const struct {
    const char* name;
    bool chunked;
    std::size_t size;
    int status;
    std::size_t most_growth;
  } cases[] = {
      {"200 MB in chunks, refused", true, 200 * kMB, 413, 100 * kMB},
      {"60 MB with its length, read in one buffer", false, 60 * kMB, 200, 90 * kMB},
      {"60 MB in chunks, read in one buffer", true, 60 * kMB, 200, 90 * kMB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_peak_memory();
    const std::size_t before = peak_memory();
    ASSERT_GT(before, 0u);
    {
      Socket s(port);
      ASSERT_GE(s.fd, 0);
      const std::string response = send_body(s, "/cmd", c.size, c.chunked);
      EXPECT_EQ(status_of(response), c.status) << response.substr(0, 200);
    }
    const std::size_t grown = peak_memory() - before;
    EXPECT_LT(grown, c.most_growth) << "the process grew by " << (grown >> 20) << " MB";
    // The server goes on answering.
    const auto after = command();
    ASSERT_TRUE(after) << httplib::to_string(after.error());
    EXPECT_EQ(after->status, 200);
  }
}

TEST_F(GuardedServerTest, SlowClientsAndOpenEventStreamsLeaveRoomForACommand) {
  // The slow clients stay for the whole test (their header deadline is far off, as if
  // they kept coming back): what is tested here is that they cannot take every thread.
  shell::ServerLimits limits;
  limits.head_time = std::chrono::minutes(5);
  start(limits);
  constexpr int kSlow = 64;
  constexpr int kStreams = 200;

  // Clients that start a request head and never finish it: to the server they are the same
  // as clients sending a byte now and then, each holding a connection with a head under way.
  std::vector<std::unique_ptr<Socket>> slow;
  const std::string partial_head = "GET /never HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(4096, 'z');
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<Socket>(port));
    ASSERT_GE(slow.back()->fd, 0);
    ASSERT_TRUE(slow.back()->send_all(partial_head));
  }
  ASSERT_TRUE(eventually([&] { return server->open_connections() >= kSlow; }));

  std::vector<std::unique_ptr<Socket>> streams;
  for (int i = 0; i < kStreams; ++i) {
    streams.push_back(std::make_unique<Socket>(port));
    ASSERT_GE(streams.back()->fd, 0);
    ASSERT_TRUE(streams.back()->send_all("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n"));
  }
  for (const auto& s : streams) {
    const std::string head = s->read_until(has_head);
    ASSERT_EQ(status_of(head), 200) << head;
    EXPECT_NE(head.find("Content-Type: text/event-stream"), std::string::npos) << head;
  }
  ASSERT_EQ(hub->open_streams(), static_cast<std::size_t>(kStreams));

  const auto answer = command(R"({"x":1})");
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "got 7");

  // The streams are still served: an event reaches every one of them.
  hub->push(nullptr, "song:changed", {{"id", 42}});
  for (const auto& s : streams) {
    const std::string got = s->read_until([](const std::string& r) { return r.find("song:changed") != std::string::npos; });
    EXPECT_NE(got.find(R"("event":"song:changed","payload":{"id":42})"), std::string::npos) << got;
  }

  slow.clear();
  streams.clear();
  // Pages that went away are noticed, and their streams closed.
  EXPECT_TRUE(eventually([&] { return hub->open_streams() == 0 && closed_streams == kStreams; }));
  EXPECT_TRUE(eventually([&] { return server->open_connections() == 0; }));
}

TEST_F(GuardedServerTest, AClientThatNeverFinishesItsHeaderIsLetGo) {
  shell::ServerLimits limits;
  limits.head_time = 300ms;
  start(limits);
  const char* const partial[] = {"", "GET / HTTP/1.1\r\n", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: zzz"};
  for (const char* sent : partial) {
    SCOPED_TRACE(sent);
    Socket s(port);
    ASSERT_TRUE(s.send_all(sent));
    bool closed = false;
    s.read_until([](const std::string&) { return false; }, 10s, &closed);
    EXPECT_TRUE(closed);
  }
  EXPECT_TRUE(eventually([&] { return server->open_connections() == 0; }));
  const auto answer = command();
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);
}

TEST_F(GuardedServerTest, EachClientHasItsShareOfConnectionsAndEventStreamsTheirOwnBudget) {
  shell::ServerLimits limits;
  limits.connections_per_client = 3;
  start(limits, /*max_streams=*/2);

  // A client holding its share of connections is refused another one until it lets go.
  std::vector<std::unique_ptr<Socket>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<Socket>(port));
    ASSERT_TRUE(held.back()->send_all("G"));
  }
  ASSERT_TRUE(eventually([&] { return server->open_connections() == 3; }));
  {
    Socket extra(port);
    EXPECT_EQ(status_of(extra.read_until(has_head)), 503);
  }
  held.clear();
  ASSERT_TRUE(eventually([&] { return server->open_connections() == 0; }));

  // Past their own budget, pages are refused their event stream; the open ones do not
  // count against the connections.
  std::vector<std::unique_ptr<Socket>> streams;
  for (int i = 0; i < 3; ++i) {
    streams.push_back(std::make_unique<Socket>(port));
    ASSERT_TRUE(streams.back()->send_all("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  }
  std::vector<int> statuses;
  for (const auto& s : streams) statuses.push_back(status_of(s->read_until(has_head)));
  std::sort(statuses.begin(), statuses.end());
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 503}));
  for (int i = 0; i < 2; ++i) {
    const auto answer = command();
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);
  }
}

TEST_F(GuardedServerTest, AnEndedStreamSaysGoodbyeAndEndsItsResponse) {
  start();
  Socket s(port);
  ASSERT_TRUE(s.send_all("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  const std::string head = s.read_until(has_head);
  ASSERT_EQ(status_of(head), 200);
  EXPECT_NE(head.find("Transfer-Encoding: chunked"), std::string::npos);
  EXPECT_NE(head.find("Cache-Control: no-store"), std::string::npos);
  hub->end_streams("main");
  bool closed = false;
  const std::string rest = s.read_until([](const std::string&) { return false; }, 10s, &closed);
  EXPECT_TRUE(closed);
  EXPECT_NE(rest.find(R"({"event":"shell:close","payload":null})"), std::string::npos) << rest;
  EXPECT_TRUE(rest.ends_with("\r\n0\r\n\r\n")) << rest;
  EXPECT_TRUE(eventually([&] { return closed_streams == 1; }));
}

}  // namespace
