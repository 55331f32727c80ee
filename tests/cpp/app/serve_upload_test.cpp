// Files a page brings into the browser shell, over real sockets to the program itself
// (candlewick --serve): the guard in front of the upload routes, the size cap, a piece that
// breaks off, names that try to lead out of the temporary folder, and the copy that goes
// once an import has used it.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../shell/loopback_client.h"
#include "test_support.h"
#include "util/json.h"

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;
using cw_test::eventually;
using namespace std::chrono_literals;

// The program in its browser shell on a port of its own choosing, with the address and
// token it printed; ended with SIGTERM.
class Program {
 public:
  Program(const fs::path& data, const fs::path& resource) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(out[1], 1);
      ::execl(CANDLEWICK_EXE, CANDLEWICK_EXE, "--data-dir", data.c_str(), "--resource-dir", resource.c_str(),
              "--serve", "--update-host", "127.0.0.1:9", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    m_out = out[0];
    // A bound on a program that never starts, not a wait the test relies on.
    const auto until = Clock::now() + 60s;
    const std::regex address(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64}))");
    std::string printed;
    std::smatch m;
    while (!std::regex_search(printed, m, address) && Clock::now() < until) {
      pollfd p{m_out, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(m_out, buf, sizeof buf);
      if (n <= 0) break;
      printed.append(buf, static_cast<std::size_t>(n));
    }
    if (m.empty()) throw std::runtime_error("the program printed no address: " + printed);
    port = std::stoi(m[1]);
    token = m[2];
  }
  ~Program() { stop(); }

  // Ends it as the operator's Ctrl+C does; its exit status (0 when it ended cleanly).
  int stop() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, &m_status, 0);
      m_pid = -1;
      ::close(m_out);
    }
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  int port = 0;
  std::string token;

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  int m_status = 0;
};

struct Reply {
  int status = 0;
  std::string body;
};

struct Request {
  std::string target;
  std::string body;
  std::string content_type = "application/json";
  std::optional<std::string> cookie;  // the program's own by default
  std::optional<std::string> host;    // 127.0.0.1:<port> by default
  std::string origin;
};

Request to(std::string target, std::string body = {}, std::string content_type = "application/json") {
  Request r;
  r.target = std::move(target);
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  return r;
}

class Client {
 public:
  explicit Client(const Program& program) : m_program(program) {}

  std::string head(const Request& r) const {
    const std::string host = r.host.value_or("127.0.0.1:" + std::to_string(m_program.port));
    const std::string cookie = r.cookie.value_or("candlewick_" + std::to_string(m_program.port) + "=" + m_program.token);
    std::string head = "POST " + r.target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
    if (!cookie.empty()) head += "Cookie: " + cookie + "\r\n";
    if (!r.origin.empty()) head += "Origin: " + r.origin + "\r\n";
    head += "Content-Type: " + r.content_type + "\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\n\r\n";
    return head;
  }

  Reply post(const Request& r) const {
    const cw_test::Socket s(m_program.port);
    Reply reply;
    if (s.fd < 0 || !s.send_all(head(r) + r.body)) return reply;
    // Until the program closes the connection; the bound is for a broken program only.
    const std::string got = s.read_until([](const std::string&) { return false; }, 30s);
    const std::size_t end = got.find("\r\n\r\n");
    if (got.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return reply;
    reply.status = std::stoi(got.substr(9, 3));
    reply.body = got.substr(end + 4);
    return reply;
  }

  Reply begin(const std::string& name, std::uint64_t size) const {
    return post(to("/__shell/upload", json{{"name", name}, {"size", size}}.dump()));
  }
  Reply piece(const std::string& id, std::uint64_t offset, const std::string& bytes) const {
    return post(to("/__shell/upload/" + id + "?offset=" + std::to_string(offset), bytes, "application/octet-stream"));
  }
  Reply invoke(const std::string& command, const json& args) const {
    return post(to("/__ipc/" + command, args.dump()));
  }

 private:
  const Program& m_program;
};

json value_of(const Reply& r) {
  const json j = json::parse(r.body, nullptr, false);
  if (r.status != 200 || !j.is_object() || j.value("ok", false) != true)
    throw std::runtime_error(std::to_string(r.status) + " " + r.body);
  return j["value"];
}

// Everything below the folder, as paths relative to it.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().lexically_relative(dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

// A picture the media library takes (it tells the kind from the first bytes).
const std::string kPicture = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(4000, 'p');

class BrowserUpload : public ::testing::Test {
 protected:
  void SetUp() override { make_resource_dir(tmp / "resource"); }
  void TearDown() override {
    if (!program) return;
    EXPECT_EQ(program->stop(), 0) << "the program ends cleanly on SIGTERM";
    // Nothing of what the pages brought in outlives the program.
    EXPECT_FALSE(fs::exists(uploads()));
  }
  void start() {
    program = std::make_unique<Program>(data(), tmp / "resource");
    client = std::make_unique<Client>(*program);
  }
  fs::path data() const { return tmp / "data"; }
  fs::path uploads() const { return data() / "uploads"; }

  TempDir tmp;
  std::unique_ptr<Program> program;
  std::unique_ptr<Client> client;
};

TEST_F(BrowserUpload, AFileComesInPiecesIsImportedByPathAndItsCopyGoes) {
  // What a run that was killed in the middle of a file left behind.
  write_file(uploads() / "0123456789abcdef0123456789abcdef" / "Half.mp4", "half a video");
  start();
  EXPECT_EQ(listing(uploads()), std::vector<std::string>{});

  const std::string id = value_of(client->begin("Cross.png", kPicture.size()))["id"];
  const json first = value_of(client->piece(id, 0, kPicture.substr(0, 1000)));
  EXPECT_EQ(first, (json{{"received", 1000}}));
  const json last = value_of(client->piece(id, 1000, kPicture.substr(1000)));
  ASSERT_TRUE(last.contains("path")) << last.dump();
  const fs::path path = last["path"].get<std::string>();
  EXPECT_EQ(path, uploads() / id / "Cross.png");
  EXPECT_EQ(read_file(path), kPicture);

  // A command that only reads the file leaves it; the import that copies it takes it away.
  const json imported = value_of(client->invoke("import_media_paths", {{"paths", {path.string()}}}));
  ASSERT_EQ(imported.size(), 1u);
  EXPECT_EQ(imported[0]["item"]["name"], "Cross") << imported.dump();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(listing(uploads()), std::vector<std::string>{});
  const json library = value_of(client->invoke("list_media", json::object()));
  ASSERT_EQ(library.size(), 1u);
  EXPECT_EQ(read_file(library[0]["path"].get<std::string>()), kPicture);
}

TEST_F(BrowserUpload, OnlyTheProgramsOwnPagesMayBringFilesIn) {
  start();
  const std::string port = std::to_string(program->port);
  const struct {
    const char* what;
    std::function<void(Request&)> spoil;
  } cases[] = {
      {"no token", [](Request& r) { r.cookie = ""; }},
      {"a wrong token", [&](Request& r) { r.cookie = "candlewick_" + port + "=" + std::string(64, '0'); }},
      {"another host name", [&](Request& r) { r.host = "evil.example:" + port; }},
      {"a page of another site", [](Request& r) { r.origin = "http://evil.example"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto spoilt = [&](Request r) {
      c.spoil(r);
      return client->post(r).status;
    };
    EXPECT_EQ(spoilt(to("/__shell/upload", json{{"name", "x.png"}, {"size", 10}}.dump())), 403);
    // Nor can a piece or a cancel be sent to an upload that exists.
    const std::string id = value_of(client->begin("Real.png", 4))["id"];
    EXPECT_EQ(spoilt(to("/__shell/upload/" + id + "?offset=0", "abcd", "application/octet-stream")), 403);
    EXPECT_EQ(read_file(uploads() / id / "Real.png"), "");
    EXPECT_EQ(spoilt(to("/__shell/upload/" + id + "/cancel")), 403);
    EXPECT_TRUE(fs::exists(uploads() / id / "Real.png"));
  }
  EXPECT_EQ(listing(uploads()).size(), std::size(cases) * 2);  // each Real.png and its folder
}

TEST_F(BrowserUpload, SizeCapAndPiecesThatDoNotFit) {
  start();
  const std::uint64_t cap = std::uint64_t{4} << 30;
  const Reply over = client->begin("Service recording.mp4", cap + 1);
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(over.body,
            "\"Service recording.mp4\" is too large to bring in: files up to 4 GB can be imported here.");
  EXPECT_EQ(listing(uploads()), std::vector<std::string>{});
  // Only a name and a size describe a file.
  for (const std::string& description :
       {std::string(R"({"name":"a.png"})"), std::string(R"({"name":"a.png","size":-1})"),
        std::string(R"({"name":["a.png"],"size":1})"), std::string(5000, '['), R"({"name":")" + std::string(5000, 'n') + R"(","size":1})"}) {
    EXPECT_EQ(client->post(to("/__shell/upload", description)).status, 400) << description.substr(0, 40);
  }
  EXPECT_EQ(listing(uploads()), std::vector<std::string>{});
  // At the cap it may begin (nothing is written before its bytes come).
  const std::string big = value_of(client->begin("Long.mp4", cap))["id"];
  EXPECT_EQ(fs::file_size(uploads() / big / "Long.mp4"), 0u);

  const std::string id = value_of(client->begin("Small.png", 10))["id"];
  const Reply past = client->piece(id, 0, std::string(11, 'x'));
  EXPECT_EQ(past.status, 413);
  EXPECT_EQ(past.body, "\"Small.png\" is larger than the 10 bytes it was said to be.");
  const Reply skipped = client->piece(id, 5, "abcde");
  EXPECT_EQ(skipped.status, 409);
  EXPECT_EQ(skipped.body, "\"Small.png\" arrived out of order: a piece for byte 5 came where byte 0 was next.");
  EXPECT_EQ(read_file(uploads() / id / "Small.png"), "");
  EXPECT_EQ(client->piece("ffffffffffffffffffffffffffffffff", 0, "a").status, 404);

  value_of(client->post(to("/__shell/upload/" + big + "/cancel")));
  EXPECT_FALSE(fs::exists(uploads() / big));
}

TEST_F(BrowserUpload, APieceThatBreaksOffLeavesNothing) {
  start();
  const std::string id = value_of(client->begin("Waves.webm", 3u << 20))["id"];
  value_of(client->piece(id, 0, std::string(1u << 20, 'a')));
  ASSERT_EQ(fs::file_size(uploads() / id / "Waves.webm"), 1u << 20);

  // The page goes away in the middle of the second piece.
  auto page = std::make_unique<cw_test::Socket>(program->port);
  ASSERT_GE(page->fd, 0);
  const std::string piece(2u << 20, 'b');
  const Request r = to("/__shell/upload/" + id + "?offset=" + std::to_string(1u << 20), piece, "application/octet-stream");
  ASSERT_TRUE(page->send_all(client->head(r) + piece.substr(0, 300'000)));
  page.reset();
  EXPECT_TRUE(eventually([&] { return listing(uploads()).empty(); })) << listing(uploads()).size();
  EXPECT_EQ(client->piece(id, 1u << 20, piece).status, 404);
  EXPECT_EQ(listing(uploads()), std::vector<std::string>{});
}

TEST_F(BrowserUpload, ANameNeverLeadsOutOfItsOwnFolder) {
  start();
  const struct {
    const char* sent;
    const char* kept;
  } kept[] = {
      {"../../escape.txt", "escape.txt"},
      {"..\\..\\escape.txt", "escape.txt"},
      {"/etc/cron.d/job", "job"},
      {"songs/../../../x.cho", "x.cho"},
      {"ഗാനം.xml", "ഗാനം.xml"},
  };
  for (const auto& c : kept) {
    SCOPED_TRACE(c.sent);
    const std::string id = value_of(client->begin(c.sent, 3))["id"];
    const json done = value_of(client->piece(id, 0, "abc"));
    EXPECT_EQ(fs::path(done["path"].get<std::string>()), uploads() / id / c.kept);
    EXPECT_EQ(read_file(uploads() / id / c.kept), "abc");
  }
  for (const std::string& refused : std::vector<std::string>{"", "..", "a/..", "dir/", "tab\there", std::string(300, 'n')}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(client->begin(refused, 3).status, 400);
  }
  EXPECT_EQ(listing(uploads()).size(), std::size(kept) * 2);
  EXPECT_FALSE(fs::exists(data() / "escape.txt"));
  EXPECT_FALSE(fs::exists(tmp / "escape.txt"));
  EXPECT_FALSE(fs::exists(data() / "x.cho"));
}

}  // namespace
