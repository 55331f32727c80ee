// The browser shell's HTTP server under hostile clients, over real sockets: bodies past
// the limit however they are sent, clients that never finish their heads, crowds of open event
// streams and of clients without the token, and a command that must still be answered.
#include "shell/http/event_hub.h"
#include "shell/http/guarded_server.h"
#include "loopback_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using cw_test::closed_by_server;
using cw_test::eventually;
using cw_test::has_head;
using cw_test::Socket;
using cw_test::status_of;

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

// The server as the browser shell sets it up: an event stream route handing its socket
// to the hub, and a command route that reads its body through the server; with a token,
// a guard before every route that lets only requests carrying it through. And a route
// whose handler takes its socket, answers on it and keeps its thread until the test lets
// it go.
struct GuardedServerTest : ::testing::Test {
  std::unique_ptr<shell::GuardedServer> server;
  std::unique_ptr<shell::EventHub> hub;
  std::thread listener;
  int port = 0;
  std::atomic<int> closed_streams{0};
  std::size_t threads_before = thread_count();
  std::size_t files_before = open_files();
  std::mutex held_mutex;
  std::condition_variable held_cv;
  bool let_go = false;  // guarded by held_mutex

  void let_held_go() {
    {
      std::lock_guard lock(held_mutex);
      let_go = true;
    }
    held_cv.notify_all();
  }

  void start(shell::ServerLimits limits = {}, std::size_t max_streams = 256, std::string token = {}) {
    server = std::make_unique<shell::GuardedServer>(limits);
    hub = std::make_unique<shell::EventHub>(max_streams);
    if (!token.empty()) {
      server->set_pre_routing_handler([token](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("X-Token") != token) {
          res.status = 403;
          return httplib::Server::HandlerResponse::Handled;
        }
        shell::GuardedServer::trust_connection();
        return httplib::Server::HandlerResponse::Unhandled;
      });
    }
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
    server->Get("/taken", [this](const httplib::Request&, httplib::Response&) {
      const int fd = shell::GuardedServer::take_connection();
      ASSERT_GE(fd, 0);
      const std::string answer = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
      const bool sent = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(answer.size());
      {
        std::unique_lock lock(held_mutex);
        held_cv.wait_for(lock, 30s, [this] { return let_go; });  // bounded, in case the test fails first
      }
      ::close(fd);
      EXPECT_TRUE(sent);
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
    let_held_go();
    if (server) server->stop();
    if (listener.joinable()) listener.join();
    if (hub) hub->shut_down();
    if (server) {
      EXPECT_EQ(server->open_connections(), 0u);
    }
    hub.reset();
    server.reset();
    // Every thread and socket of the server and its clients is gone. (A joined thread
    // leaves the process's count a moment after its join returns.)
    EXPECT_TRUE(eventually([&] { return thread_count() == threads_before; }))
        << thread_count() << " threads, " << threads_before << " before";
    EXPECT_TRUE(eventually([&] { return open_files() == files_before; }))
        << open_files() << " files open, " << files_before << " before";
  }

  // A command over a fresh connection, which must answer within a second.
  httplib::Result command(const std::string& body = "{}", const httplib::Headers& headers = {}) const {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(1s);
    client.set_read_timeout(1s);
    client.set_write_timeout(1s);
    return client.Post("/cmd", headers, body, "application/json");
  }

  // Sends a body of `total` bytes to `path`, in chunks or with its length (see
  // cw_test::send_body); returns the response head.
  std::string send_body(const Socket& s, const std::string& path, std::size_t total, bool chunked) const {
    return cw_test::send_body(s, "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n", total, chunked);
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

  // Pages open their streams many at once, as many as the slow clients leave of their
  // address's share: until its stream is open, a page's connection counts like any other
  // (on a busy machine a whole crowd of them may be in the server at once). An open stream
  // no longer counts, so together they come to far more than the share.
  const std::size_t wave = limits.connections_per_client - kSlow;
  ASSERT_GT(kSlow + kStreams, static_cast<int>(limits.connections_per_client));
  std::vector<std::unique_ptr<Socket>> streams;
  while (streams.size() < kStreams) {
    const std::size_t first = streams.size();
    for (std::size_t i = 0; i < wave && streams.size() < kStreams; ++i) {
      streams.push_back(std::make_unique<Socket>(port));
      ASSERT_GE(streams.back()->fd, 0);
      ASSERT_TRUE(
          streams.back()->send_all("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n"));
    }
    for (std::size_t i = first; i < streams.size(); ++i) {
      const std::string head = streams[i]->read_until(has_head);
      ASSERT_EQ(status_of(head), 200) << "stream " << i << ": " << head;
      EXPECT_NE(head.find("Content-Type: text/event-stream"), std::string::npos) << head;
    }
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

TEST_F(GuardedServerTest, AConnectionTakenByItsHandlerNoLongerCountsAgainstItsClient) {
  // A page's event stream is answered from elsewhere while the thread that took it has
  // not yet come back: the page's next request must find its share free.
  shell::ServerLimits limits;
  limits.connections_per_client = 1;
  start(limits);
  Socket s(port);
  ASSERT_TRUE(s.send_all("GET /taken HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  ASSERT_EQ(status_of(s.read_until(has_head)), 200);
  EXPECT_EQ(server->open_connections(), 0u);
  const auto answer = command();
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);
  let_held_go();
}

TEST_F(GuardedServerTest, ClientsWithoutTheTokenCannotCrowdOutTheRequestsThatCarryIt) {
  // As the browser shell: every client is on this computer, so they all share one
  // address and its share of connections.
  shell::ServerLimits limits;
  limits.head_time = std::chrono::minutes(5);
  limits.idle_time = std::chrono::minutes(5);  // the page's connection stays for the whole test
  limits.untrusted_connections = 32;
  start(limits, 256, "secret");
  const httplib::Headers with_token = {{"X-Token", "secret"}};

  // A page's connection, kept alive from before the crowd came.
  httplib::Client page("127.0.0.1", port);
  page.set_keep_alive(true);
  page.set_read_timeout(1s);
  const auto first = page.Post("/cmd", with_token, "{}", "application/json");
  ASSERT_TRUE(first) << httplib::to_string(first.error());
  ASSERT_EQ(first->status, 200);

  for (const int crowd : {32, 128, 600}) {
    SCOPED_TRACE(std::to_string(crowd) + " slow clients");
    // Clients that start a head and never finish it, as many as the address may hold and
    // more: past the cap, each one that waits pushes out the one that has waited longest.
    std::vector<std::unique_ptr<Socket>> slow;
    for (int i = 0; i < crowd; ++i) {
      slow.push_back(std::make_unique<Socket>(port));
      ASSERT_GE(slow.back()->fd, 0);
      ASSERT_TRUE(slow.back()->send_all("GET /never HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: z"));
    }
    const std::size_t kept = limits.untrusted_connections;
    ASSERT_TRUE(eventually([&] {
      return server->open_connections() == 1 + kept && closed_by_server(slow) == crowd - kept;
    })) << closed_by_server(slow) << " of " << crowd << " let go, " << server->open_connections() << " open";

    // A request with the token on a fresh connection is answered, and so is one on the
    // page's old connection.
    const auto fresh = command(R"({"x":1})", with_token);
    ASSERT_TRUE(fresh) << httplib::to_string(fresh.error());
    EXPECT_EQ(fresh->status, 200);
    EXPECT_EQ(fresh->body, "got 7");
    const auto again = page.Post("/cmd", with_token, "{}", "application/json");
    ASSERT_TRUE(again) << httplib::to_string(again.error());
    EXPECT_EQ(again->status, 200);
    slow.clear();
    ASSERT_TRUE(eventually([&] { return server->open_connections() == 1; }));  // the page's
  }

  // A request without the token is answered, and its connection is not kept: it may not
  // wait idle in a slot for its next try.
  Socket s(port);
  ASSERT_TRUE(s.send_all("POST /cmd HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}"));
  bool closed = false;
  const std::string answer = s.read_until([](const std::string&) { return false; }, 10s, &closed);
  EXPECT_EQ(status_of(answer), 403) << answer;
  EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
  EXPECT_TRUE(closed);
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
