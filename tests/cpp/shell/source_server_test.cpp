// The browser sources' server over real HTTP: each screen's page answers only its own key
// (and stops at once when the key is replaced), its event stream carries only what the
// console sends that screen, with media addresses of its own, a file is served only while
// the screen shows it, every request must name this computer, and the port and keys outlast
// a restart, with a port in use reported rather than thrown.
#include "shell/http/source_server.h"
#include "core/errors.h"
#include "../temp_dir.h"
#include "loopback_client.h"
#include "uri_encode.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>

#include <fstream>
#include <mutex>

namespace fs = std::filesystem;

namespace {

using cw_test::eventually;
using cw_test::Socket;
using cw_test::status_of;

// The console's own prefix for media addresses. It goes into the server's options and into
// media_url(), and the stream test checks that it never reaches a screen's page.
constexpr const char* kAsset = "/__asset/";

// Collects what the server reports through the callback in options(). The mutex lets a report
// arrive while the test thread polls has().
struct Told {
  std::mutex mutex;
  std::vector<std::string> events;  // "source:ready out-1"
  // Keeps the event name and the payload's label as one string, so a test can match both at once.
  // A payload without a label leaves the name and a trailing space.
  void add(const std::string& event, const ordered_json& payload) {
    std::lock_guard lock(mutex);
    events.push_back(event + " " + payload.value("label", ""));
  }
  // Matches the whole entry, so "source:ready out-1" is not satisfied by the same event for
  // another screen.
  bool has(const std::string& what) {
    std::lock_guard lock(mutex);
    return std::find(events.begin(), events.end(), what) != events.end();
  }
};

class SourceServerTest : public ::testing::Test {
 protected:
  // Must stay the first member: ui and media are initialised from its path, and members are
  // initialised in the order they are declared.
  cw_test::TempDir dir{"cw-sources"};
  fs::path ui = dir.path() / "ui";
  fs::path media = dir.path() / "media";
  Told told;

  // Lays out files a source page may load next to files it must be refused, so that a refusal in
  // the tests cannot be put down to a missing file.
  void SetUp() override {
    fs::create_directories(ui / "js" / "app");
    fs::create_directories(ui / "js" / "songs");
    fs::create_directories(media);
    write(ui / "source.html", "<!doctype html><title>source</title>");
    write(ui / "js" / "app" / "source.js", "// page");
    write(ui / "js" / "songs" / "songs-tab.js", "// not for a source");
    write(ui / "index.html", "<!doctype html><title>console</title>");
    write(media / "shown.png", "PNG-BYTES");
    write(media / "other.png", "OTHER-BYTES");
  }

  // The folder must already exist: an ofstream does not create one, and a failed open goes
  // unnoticed here.
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

  // Each call names the same state file, which is how a second server in one test finds the port
  // and keys of the first. The callback holds this fixture, so a server must not outlive it; the
  // tests keep theirs as locals.
  shell::SourceServer::Options options(int port = 0) {
    return {dir.path() / "browser-sources.json", ui, media, {kAsset},
            [this](const std::string& e, const ordered_json& p) { told.add(e, p); }, port};
  }

  static std::string path_of(const std::string& url) { return url.substr(url.find('/', std::string("http://").size())); }

  // A GET with the given Host and Origin; the whole answer, head and body.
  static std::string get(int port, const std::string& target, const std::string& host = "",
                         const std::string& origin = "") {
    Socket s(port);
    // An empty host stands for the right one, with the port; the Host cases pass their own value
    // to replace it.
    std::string head = "GET " + target + " HTTP/1.1\r\nHost: " +
                       (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) + "\r\nConnection: close\r\n";
    if (!origin.empty()) head += "Origin: " + origin + "\r\n";
    s.send_all(head + "\r\n");
    // The condition never holds, so reading ends when the server closes, which the Connection:
    // close header asks for, or at read_until's ten second bound.
    return s.read_until([](const std::string&) { return false; });
  }

  std::string media_url(const std::string& name) const { return kAsset + uri_encode((media / name).string()); }
};

TEST_F(SourceServerTest, APageAnswersOnlyItsOwnKeyAndAReplacedKeyStopsAtOnce) {
  shell::SourceServer server(options());
  const int port = server.port();
  ASSERT_GT(port, 0);
  const std::string url = server.url("out-1");
  EXPECT_EQ(url.rfind("http://127.0.0.1:" + std::to_string(port) + "/source/out-1?key=", 0), 0u) << url;
  EXPECT_EQ(server.url("out-1"), url) << "the same address every time it is asked";
  // Takes everything after "key=", which works only while the key is the last thing in the
  // address.
  const std::string key = url.substr(url.find("key=") + 4);
  const std::string other_key = server.url("out-stream").substr(server.url("out-stream").find("key=") + 4);
  EXPECT_EQ(status_of(get(port, path_of(url))), 200);

  struct Case {
    const char* what;
    std::string target;
  };
  // Each target differs from the accepted address in the key, the screen or both, and all must get
  // the same 403, whether or not the screen exists.
  const Case refused[] = {
      {"no key", "/source/out-1"},
      {"an empty key", "/source/out-1?key="},
      {"a wrong key", "/source/out-1?key=" + std::string(64, '0')},
      {"a key one digit short", "/source/out-1?key=" + key.substr(1)},
      {"another screen's key", "/source/out-1?key=" + other_key},
      {"a screen that never had one", "/source/out-7?key=" + key},
      {"the stream without a key", "/source/out-1/events"},
      {"not a screen", "/source/main?key=" + key},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(status_of(get(port, c.target)), 403);
  }

  // A page with its stream open is stopped by a new key, and the old key is refused after.
  Socket stream(port);
  stream.send_all("GET /source/out-1/events?key=" + key + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                  "\r\n\r\n");
  EXPECT_NE(stream.read_until([](const std::string& s) { return cw_test::has_head(s); }).find("200"), std::string::npos);
  // The page has to be known as present before its key is replaced; the source:gone awaited
  // further down is then the end of this very stream.
  EXPECT_TRUE(eventually([&] { return told.has("source:ready out-1"); }));
  const std::string renewed = server.new_key("out-1");
  EXPECT_NE(renewed, url);
  bool closed = false;
  // Reads to the end of the connection. The flag is set only when the peer closes, so a stream
  // that merely falls silent until the time limit fails the check below.
  const std::string rest = stream.read_until([](const std::string&) { return false; }, std::chrono::seconds(10), &closed);
  EXPECT_TRUE(closed) << "the old key's stream ends";
  EXPECT_NE(rest.find("shell:close"), std::string::npos);
  EXPECT_TRUE(eventually([&] { return told.has("source:gone out-1"); }));
  EXPECT_EQ(status_of(get(port, path_of(url))), 403);
  EXPECT_EQ(status_of(get(port, path_of(renewed))), 200);
}

TEST_F(SourceServerTest, EveryRequestMustNameThisComputerAndNoAnswerOpensItToOtherSites) {
  shell::SourceServer server(options());
  const int port = server.port();
  // The path carries a valid key, so in the cases below a 403 for the page comes from the Host or
  // Origin alone.
  const std::string page = path_of(server.url("out-stream"));
  const std::string here = "127.0.0.1:" + std::to_string(port);
  struct Case {
    const char* what;
    std::string target, host, origin;
    int status;
  };
  // An empty host or origin means get()'s default: the right Host, and no Origin header. The path
  // with ".." goes out exactly as written, since the raw socket does not shorten it as an HTTP
  // client might.
  const Case cases[] = {
      {"the page", page, "", "", 200},
      {"a page file", "/js/app/source.js", "", "", 200},
      {"a console file", "/index.html", "", "", 404},
      {"another tab's script", "/js/songs/songs-tab.js", "", "", 404},
      {"out of the folder", "/js/stage/../../index.html", "", "", 403},
      {"another Host (a rebound name)", page, "evil.example:" + std::to_string(port), "", 403},
      {"another port", page, "127.0.0.1:1", "", 403},
      {"another origin", page, "", "http://evil.example", 403},
      {"its own origin", page, "", "http://" + here, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string answer = get(port, c.target, c.host, c.origin);
    EXPECT_EQ(status_of(answer), c.status) << answer.substr(0, 200);
    // Only the head is searched, in lower case because header names may come in any case.
    std::string lower = answer.substr(0, answer.find("\r\n\r\n"));
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    EXPECT_EQ(lower.find("access-control-"), std::string::npos) << "no CORS header";
  }
  // Nothing takes a body.
  Socket s(port);
  s.send_all("POST " + page + " HTTP/1.1\r\nHost: " + here + "\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
  // Any error status will do, but there must be an answer: status_of gives 0 for none, which fails
  // here.
  EXPECT_GE(status_of(s.read_until([](const std::string&) { return false; })), 400);
}

TEST_F(SourceServerTest, TheStreamCarriesOnlyItsScreensStateAndOnlyTheFilesItShows) {
  shell::SourceServer server(options());
  const int port = server.port();
  const auto added = server.add_source(1280, 720);
  ASSERT_EQ(added["label"], "src-1");
  EXPECT_EQ(added["width"], 1280);
  const std::string url = server.url("src-1");
  const std::string key = url.substr(url.find("key=") + 4);
  server.url("out-0");  // another screen that has an address
  // Encoded the same way as in media_url(), so the address the server writes into the stream can
  // be compared with shown_here letter for letter.
  const std::string shown = uri_encode((media / "shown.png").string());
  const std::string other = uri_encode((media / "other.png").string());
  const std::string shown_here = "/source/src-1/media/" + shown + "?key=" + key;
  EXPECT_EQ(status_of(get(port, shown_here)), 403) << "nothing is shown yet";

  Socket stream(port);
  stream.send_all("GET /source/src-1/events?key=" + key + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                  "\r\n\r\n");
  ASSERT_NE(stream.read_until([](const std::string& s) { return cw_test::has_head(s); }).find(" 200 "),
            std::string::npos);
  // The three events that must not get through are sent before the one that must. Once "mine" has
  // arrived, their absence means they were dropped and not just late.
  server.deliver("out-0", "source:state", {{"columns", "for the other screen"}});
  server.deliver("src-1", "output:state", {{"columns", "not a screen's event"}});
  server.deliver("src-1", "settings:changed", {{"columns", "not a screen's event"}});
  server.deliver("src-1", "source:state",
                 {{"background", {{"kind", "image"}, {"url", media_url("shown.png")}}}, {"columns", "mine"}});
  const std::string got = stream.read_until([](const std::string& s) { return s.find("mine") != std::string::npos; });
  ASSERT_NE(got.find("mine"), std::string::npos) << got;
  // The source:state delivered above reaches the page renamed to output:state, while the event
  // delivered under the name output:state was dropped.
  EXPECT_NE(got.find("\"event\":\"output:state\""), std::string::npos) << "heard as an output window hears it";
  EXPECT_EQ(got.find("for the other screen"), std::string::npos);
  EXPECT_EQ(got.find("not a screen's event"), std::string::npos);
  EXPECT_EQ(got.find(kAsset), std::string::npos) << "the console's media address is not handed on";
  EXPECT_NE(got.find(shown_here), std::string::npos) << got;

  const std::string file = get(port, shown_here);
  EXPECT_EQ(status_of(file), 200);
  // The 4 skips the blank line that ends the head, leaving exactly the file's bytes.
  EXPECT_EQ(file.substr(file.find("\r\n\r\n") + 4), "PNG-BYTES");
  EXPECT_EQ(status_of(get(port, "/source/src-1/media/" + other + "?key=" + key)), 403) << "a file it does not show";
  // The key and the file are both good for src-1; only the screen in the path is different.
  EXPECT_EQ(status_of(get(port, "/source/out-0/media/" + shown + "?key=" + key)), 403) << "another screen's key";

  // While the next state comes in (a transition still shows the old picture) the file is
  // still served; a state later it is not.
  server.deliver("src-1", "source:state", {{"columns", "second"}});
  EXPECT_EQ(status_of(get(port, shown_here)), 200);
  // The picture was in the first state. After "second" it belongs to the state before the current
  // one and is still served; after "third" neither of the last two states names it.
  server.deliver("src-1", "source:state", {{"columns", "third"}});
  EXPECT_EQ(status_of(get(port, shown_here)), 403);

  // A removed source stops at once and its address is refused.
  server.remove_source("src-1");
  bool closed = false;
  stream.read_until([](const std::string&) { return false; }, std::chrono::seconds(10), &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(status_of(get(port, path_of(url))), 403);
  // The label is unknown once the source is removed, so asking for its address throws instead of
  // making a new key.
  EXPECT_THROW(server.url("src-1"), core::CommandError);
}

TEST_F(SourceServerTest, PortAndKeysOutlastARestartAndAPortInUseIsReported) {
  std::string url;
  int port = 0;
  {
    // The inner scope destroys the first server, which frees its port before the next one tries to
    // take it.
    shell::SourceServer first(options(0));
    port = first.port();
    ASSERT_GT(port, 0);
    url = first.url("out-2");
    first.add_source(1920, 1080);
  }
  // Port 0 leaves the choice to the server, and the state file left by the first one makes it
  // choose the same port again.
  shell::SourceServer again(options(0));
  EXPECT_EQ(again.port(), port) << "the port a first start took is kept";
  EXPECT_EQ(again.url("out-2"), url);
  EXPECT_EQ(again.status()["sources"].size(), 1u);
  EXPECT_EQ(status_of(get(port, path_of(url))), 200);

  // Another program on the port: the server says so, and can move to another.
  cw_test::TempDir elsewhere{"cw-sources-b"};
  auto opts = options(port);
  // A state file of its own keeps this server from picking up the saved port and keys. The port is
  // held by "again", which has to stay alive until the end of the test.
  opts.state_file = elsewhere.path() / "browser-sources.json";
  shell::SourceServer blocked(opts);
  EXPECT_EQ(blocked.port(), 0);
  const auto st = blocked.status();
  EXPECT_FALSE(st["listening"].get<bool>());
  // The status still names the port that was asked for, while port() gives 0 because nothing is
  // listening.
  EXPECT_EQ(st["port"], port);
  EXPECT_NE(st["problem"].get<std::string>().find("Port " + std::to_string(port) + " on 127.0.0.1 is in use"),
            std::string::npos)
      << st.dump();
  // Caught by hand because the message is checked too: it must name the port.
  try {
    blocked.set_port(port);
    ADD_FAILURE() << "a port in use was taken";
  } catch (const core::CommandError& e) {
    EXPECT_NE(std::string(e.what()).find(std::to_string(port)), std::string::npos) << e.what();
  }
  // The failed attempts must leave the object usable: asked for port 0, the same server finds a
  // free port, clears its problem and answers there.
  const auto moved = blocked.set_port(0);
  EXPECT_TRUE(moved["listening"].get<bool>());
  EXPECT_NE(moved["port"], port);
  EXPECT_TRUE(moved["problem"].is_null());
  const int new_port = moved["port"].get<int>();
  const std::string moved_url = blocked.url("out-0");
  EXPECT_EQ(status_of(get(new_port, path_of(moved_url))), 200);
  EXPECT_NE(fs::status(opts.state_file).permissions() & fs::perms::others_read, fs::perms::others_read)
      << "the keys are the owner's alone";
}

}  // namespace
