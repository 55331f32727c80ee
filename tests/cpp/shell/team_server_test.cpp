// The team devices' server over real HTTP on 127.0.0.1: nothing listens while sharing is
// off; a device joins with the join code once and follows the live state with its own
// token; Remove and Stop sharing cut it off at once; remote control needs the PIN, and
// five wrong PINs (or join codes) lock that device out for a minute.
#include "shell/http/team_server.h"
#include "core/errors.h"
#include "../temp_dir.h"
#include "loopback_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

using cw_test::eventually;
using cw_test::Socket;
using cw_test::status_of;
using Clock = shell::TeamServer::Clock;

// Collects what the server tells the console through the `tell_console` callback. The mutex guards
// both vectors, so a test thread can poll `count()` while a report is still being added.
struct Told {
  std::mutex mutex;
  std::vector<std::string> actions;
  std::vector<ordered_json> payloads;
  void add(const std::string& event, const ordered_json& payload) {
    std::lock_guard lock(mutex);
    // `value` gives an empty string when the payload has no "action" but throws when the payload
    // is not an object, so each event told has to be a JSON object.
    actions.push_back(event + " " + payload.value("action", ""));
    payloads.push_back(payload);
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return actions.size();
  }
  // Returns a copy made under the lock, so the caller can erase members from it freely. Before the
  // first report the result is a null value.
  ordered_json last() {
    std::lock_guard lock(mutex);
    return payloads.empty() ? ordered_json() : payloads.back();
  }
};

class TeamServerTest : public ::testing::Test {
 protected:
  cw_test::TempDir dir{"cw-team"};
  fs::path ui = dir.path() / "ui";
  Told told;
  // Held in ticks of `Clock`, not in seconds: a test converts with `duration_cast` before storing.
  // It is atomic because the server may ask for the time on a thread of its own while the test
  // moves it.
  std::atomic<Clock::rep> offset{0};  // the server's clock, moved on by the lockout tests

  // Builds a small `ui` folder that mixes files a device may load with files it may not, so that a
  // 404 in a test means the server declined a file that does exist.
  void SetUp() override {
    fs::create_directories(ui / "js" / "team");
    fs::create_directories(ui / "js" / "songs");
    std::ofstream(ui / "team.html") << "<!doctype html><title>team</title>";
    std::ofstream(ui / "js" / "team" / "team.js") << "// page";
    std::ofstream(ui / "js" / "songs" / "songs-tab.js") << "// not for a device";
    std::ofstream(ui / "index.html") << "<!doctype html><title>console</title>";
    // The renderer the Stage view draws with, and modules a phone must not get.
    for (const char* dir : {"stage", "core", "live"}) fs::create_directories(ui / "js" / dir);
    fs::create_directories(ui / "css");
    // Each file contains its own relative path, which lets a test tell from the body that it got
    // this very file and not another one answered with 200.
    for (const char* file : {"js/stage/index.js", "js/stage/stage.js", "js/core/dom.js", "js/core/api.js", "js/core/store.js",
                             "js/live/columns.js", "js/live/themes.js", "js/live/team-feed.js", "css/stage.css",
                             "css/console.css"})
      std::ofstream(ui / file) << "/* " << file << " */";
  }

  // Settings for a server under test. Two servers built from them in one test share `team.json`,
  // which is how the restart test hands state from the first to the second. The callbacks capture
  // the fixture, so a server must not outlive the test body.
  shell::TeamServer::Options options() {
    shell::TeamServer::Options o;
    o.state_file = dir.path() / "team.json";
    o.ui = ui;
    o.tell_console = [this](const std::string& e, const ordered_json& p) { told.add(e, p); };
    // Port 0 lets the system choose a free port, so tests running side by side do not collide. The
    // real number has to be read from `port()` once sharing is on.
    o.default_port = 0;
    o.bind_host = "127.0.0.1";
    o.interfaces = [] {
      return std::vector<shell::InterfaceAddress>{{"lo", "127.0.0.1", false, true, true},
                                                  {"wlan0", "192.168.1.20", false, true, false}};
    };
    o.now = [this] { return Clock::now() + Clock::duration(offset.load()); };
    return o;
  }

  // Sends one request on a connection of its own and returns the raw response, head and body.
  // `target` goes out exactly as given, with no tidying of dots or escapes, and `host` replaces
  // the Host header when it is not empty.
  static std::string request(int port, const std::string& method, const std::string& target,
                             const std::string& body = "", const std::string& host = "") {
    Socket s(port);
    std::string head = method + " " + target + " HTTP/1.1\r\nHost: " +
                       (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) + "\r\nConnection: close\r\n";
    if (method == "POST")
      head += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    s.send_all(head + "\r\n" + body);
    // The condition is never met, so the read goes on until the connection ends or the read's time
    // limit runs out. That suits a response sent with `Connection: close`; an accepted event
    // stream stays open and needs `open_stream`.
    return s.read_until([](const std::string&) { return false; });
  }

  static ordered_json body_of(const std::string& response) {
    const auto at = response.find("\r\n\r\n");
    // With exceptions turned off, a body that is not JSON becomes a discarded value, which callers
    // detect with `is_object()`.
    return ordered_json::parse(response.substr(at + 4), nullptr, false);
  }

  // Joins under the fixed name "Bass", which the control test later expects to hear back, and
  // returns the new token. A refusal gives an empty string, with the reason in `status`. Each
  // successful call makes another device, even with the same name and code.
  static std::string join(int port, const std::string& code, int* status = nullptr) {
    const std::string r = request(port, "POST", "/team/join", ordered_json{{"code", code}, {"name", "Bass"}}.dump());
    if (status) *status = status_of(r);
    const auto j = body_of(r);
    return j.is_object() ? j.value("token", "") : "";
  }

  // An open event stream of a device, its head read (and whatever came with it, into `first`).
  static std::unique_ptr<Socket> open_stream(int port, const std::string& token, int* status,
                                             std::string* first = nullptr) {
    // The socket is handed to the caller, because destroying it closes the stream.
    auto s = std::make_unique<Socket>(port);
    s->send_all("GET /team/events?token=" + token + "&view=chords HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                "\r\n\r\n");
    // One read may bring the first event along with the head. Those bytes will not come again, so
    // a test that needs the first state must pass `first` and look there before reading on.
    const std::string got = s->read_until([](const std::string& r) { return cw_test::has_head(r); });
    *status = status_of(got);
    if (first) *first = got;
    return s;
  }
};

TEST(JoinAddresses, OnlyAddressesAPhoneCanReachEachOnce) {
  using shell::InterfaceAddress;
  const std::vector<InterfaceAddress> interfaces = {
      {"lo", "127.0.0.1", false, true, true},
      {"lo", "::1", true, true, true},
      {"eth0", "203.0.113.5", false, true, false},
      {"wlan0", "192.168.1.20", false, true, false},
      {"wlan0", "fe80::1", true, true, false},
      {"eth1", "169.254.3.4", false, true, false},
      {"eth2", "10.0.0.7", false, false, false},  // down
      {"br0", "192.168.1.20", false, true, false},
      {"tun0", "not an address", false, true, false},
  };
  EXPECT_EQ(shell::join_addresses(interfaces), (std::vector<std::string>{"192.168.1.20", "203.0.113.5"}));
  EXPECT_TRUE(shell::join_addresses({}).empty());
}

TEST_F(TeamServerTest, OffByDefaultNothingListensAndTheCommandsSaySo) {
  shell::TeamServer server(options());
  // Port 0 stands for "not listening", so callers must not build an address from it.
  EXPECT_EQ(server.port(), 0);
  const auto st = server.status();
  EXPECT_FALSE(st["enabled"].get<bool>());
  EXPECT_TRUE(st["join_code"].is_null());
  EXPECT_TRUE(st["join_urls"].empty());
  EXPECT_TRUE(st["devices"].empty());
  // The addresses are known even while sharing is off; the loopback entry of the two configured
  // interfaces is left out.
  EXPECT_EQ(st["addresses"], ordered_json::array({"192.168.1.20"}));

  // `set_enabled` answers with the status after the change, so the code and addresses can be read
  // from the result without a second call.
  const auto on = server.set_enabled(true);
  const int port = server.port();
  ASSERT_GT(port, 0);
  EXPECT_EQ(on["join_code"].get<std::string>().size(), 6u);
  // The URL joins the interface's address, not `bind_host`, with the port actually opened.
  EXPECT_EQ(on["join_urls"], ordered_json::array({"http://192.168.1.20:" + std::to_string(port) + "/team/"}));
  ASSERT_TRUE(on["qr"].is_array());
  EXPECT_GE(on["qr"].size(), 21u);  // the smallest QR code is 21 modules wide
  // The code comes as one string per row, so a row's length must equal the number of rows for the
  // picture to be square.
  EXPECT_EQ(on["qr"][0].get<std::string>().size(), on["qr"].size());

  server.set_enabled(false);
  EXPECT_EQ(server.port(), 0);
  // Uses the port saved earlier, since `port()` is 0 by now. A negative `fd` means the connection
  // was not made.
  Socket s(port);
  EXPECT_LT(s.fd, 0) << "nothing listens once sharing stops";
}

TEST_F(TeamServerTest, ADeviceJoinsOnceAndFollowsTheLiveStateWithItsOwnToken) {
  shell::TeamServer server(options());
  const auto st = server.set_enabled(true);
  const int port = server.port();
  const std::string code = st["join_code"].get<std::string>();
  // Published before any device exists. The server has to keep it, because the stream opened
  // further down must begin with it.
  server.publish({{"seq", 1}, {"title", "Amazing Grace"}});

  int status = 0;
  // The join code differs from run to run, so the wrong one is picked to differ from it: 000000,
  // or 111111 when the real code happens to be 000000.
  EXPECT_EQ(join(port, code == "000000" ? "111111" : "000000", &status), "");
  EXPECT_EQ(status, 403) << "a wrong join code";
  // The single wrong try before this does not stand in the way of the right code; it takes five to
  // lock a client out.
  const std::string token = join(port, code, &status);
  ASSERT_EQ(status, 200);
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(server.status()["devices"].size(), 1u);

  struct Case {
    const char* what;
    std::string token;
  };
  // The join code admits a device but does not open a stream, and a token must match whole:
  // `substr(1)` keeps 63 of the 64 characters and is refused like the rest.
  const Case refused[] = {{"no token", ""}, {"a wrong token", std::string(64, '0')}, {"the join code", code},
                          {"a token one digit short", token.substr(1)}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(status_of(request(port, "GET", "/team/events?token=" + c.token)), 403);
  }

  std::string first;
  auto stream = open_stream(port, token, &status, &first);
  ASSERT_EQ(status, 200);
  // Reads on only if the state did not arrive with the head; otherwise the wait would be for an
  // event that has already been consumed.
  if (first.find("Amazing Grace") == std::string::npos)
    first += stream->read_until([](const std::string& s) { return s.find("Amazing Grace") != std::string::npos; });
  EXPECT_NE(first.find("team:state"), std::string::npos) << "what is live when the device connects";
  EXPECT_NE(first.find("Amazing Grace"), std::string::npos);
  server.publish({{"seq", 3}, {"title", "How Great Thou Art"}});
  server.publish({{"seq", 2}, {"title", "Stale"}});  // arrived late: dropped
  server.publish({{"seq", 4}, {"title", "Be Thou My Vision"}});
  // The last state serves as the end mark. A stream keeps its order, so if the stale state had
  // been sent it would stand before "Vision" in these bytes, and its absence proves it was
  // dropped.
  const std::string later = stream->read_until([](const std::string& s) { return s.find("Vision") != std::string::npos; });
  EXPECT_NE(later.find("How Great Thou Art"), std::string::npos);
  EXPECT_EQ(later.find("Stale"), std::string::npos);
  // The view is the one `open_stream` put in its query, so the console can see what each device is
  // showing.
  EXPECT_EQ(server.status()["devices"][0]["view"], "chords");

  // The console page loaded again counts from 1: its states are the newer ones, and a late
  // one of the page before is still dropped.
  server.publish({{"epoch", 2000}, {"seq", 9}, {"title", "Before the reload"}});
  // The epoch decides first and `seq` only within the same epoch: epoch 3000 with seq 1 replaces
  // epoch 2000 with seq 9, while epoch 2000 with seq 10 is dropped after it despite its higher
  // number.
  server.publish({{"epoch", 3000}, {"seq", 1}, {"title", "After the reload"}});
  server.publish({{"epoch", 2000}, {"seq", 10}, {"title", "Late from the old page"}});
  server.publish({{"epoch", 3000}, {"seq", 2}, {"title", "Reloaded and stepped"}});
  const std::string reloaded =
      stream->read_until([](const std::string& s) { return s.find("Reloaded and stepped") != std::string::npos; });
  EXPECT_NE(reloaded.find("After the reload"), std::string::npos);
  EXPECT_NE(reloaded.find("Reloaded and stepped"), std::string::npos);
  EXPECT_EQ(reloaded.find("Late from the old page"), std::string::npos);

  // The page and its own modules, nothing else of the program.
  EXPECT_EQ(status_of(request(port, "GET", "/team/")), 200);
  EXPECT_EQ(status_of(request(port, "GET", "/js/team/team.js")), 200);
  // This file and the console's index exist in the `ui` folder, so the 404 comes from the server's
  // choice of what to serve.
  EXPECT_EQ(status_of(request(port, "GET", "/js/songs/songs-tab.js")), 404);
  EXPECT_EQ(status_of(request(port, "GET", "/index.html")), 404);
  EXPECT_EQ(status_of(request(port, "GET", "/__ipc/search_songs")), 404);
  // Only names of this computer in the Host header.
  EXPECT_EQ(status_of(request(port, "GET", "/team/", "", "192.168.1.20:" + std::to_string(port))), 200);
  EXPECT_EQ(status_of(request(port, "GET", "/team/", "", "evil.example:" + std::to_string(port))), 403);
  // The port in the Host header counts too: the address is one of this computer's, but port 1 is
  // not the one being served.
  EXPECT_EQ(status_of(request(port, "GET", "/team/", "", "192.168.1.20:1")), 403);

}

TEST_F(TeamServerTest, ServesThePagesOwnModulesAndNoOtherFileOfTheProgram) {
  shell::TeamServer server(options());
  server.set_enabled(true);
  const int port = server.port();
  ASSERT_GT(port, 0);
  struct Case {
    const char* path;
    int status;
  };
  // Two refusals are told apart: 404 for a path that is simply not offered, and 403 for one that
  // climbs out of its folder, whether the dots are written plainly or as `%2e%2e`.
  const Case cases[] = {
      // The Stage view's renderer and its style sheet, beside the page's own modules.
      {"/js/stage/index.js", 200},
      {"/js/stage/stage.js", 200},
      {"/css/stage.css", 200},
      {"/js/core/dom.js", 200},
      {"/js/live/columns.js", 200},
      // The command bridge, the console's state and its other modules are never served.
      {"/js/core/api.js", 404},
      {"/js/core/store.js", 404},
      {"/js/core/", 404},
      {"/js/live/themes.js", 404},
      {"/js/live/team-feed.js", 404},
      {"/css/console.css", 404},
      // Nor through a listed folder: a way out of it is refused.
      {"/js/stage/../core/api.js", 403},
      {"/js/stage/%2e%2e/core/api.js", 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string r = request(port, "GET", c.path);
    EXPECT_EQ(status_of(r), c.status);
    if (c.status == 200) {
      // Dropping the leading slash turns the request path into the text `SetUp` wrote into that
      // file, for example "js/stage/index.js".
      EXPECT_NE(r.find(std::string(c.path).substr(1)), std::string::npos) << "the file itself";
    }
  }
}

// Covers the two ways to end a device's access. Both must act on the stream already open and on
// the token, or a device could stay connected or come straight back.
TEST_F(TeamServerTest, RemoveAndStopSharingCutDevicesOffAtOnce) {
  shell::TeamServer server(options());
  const std::string code = server.set_enabled(true)["join_code"].get<std::string>();
  const int port = server.port();
  // The same code admits both, so joining does not use it up, and each device gets its own token.
  const std::string a = join(port, code), b = join(port, code);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  int status = 0;
  auto sa = open_stream(port, a, &status);
  ASSERT_EQ(status, 200);
  auto sb = open_stream(port, b, &status);
  ASSERT_EQ(status, 200);

  const auto devices = server.status()["devices"];
  ASSERT_EQ(devices.size(), 2u);
  // The first device in the list is the one that joined first, so this removes the owner of token
  // `a` and of stream `sa`.
  server.remove_device(devices[0]["id"].get<std::string>());
  bool closed = false;
  // The bound is the second the device's stream must close within.
  sa->read_until([](const std::string&) { return false; }, std::chrono::seconds(1), &closed);
  EXPECT_TRUE(closed) << "a removed device's stream closes within a second";
  // Closing the stream is not enough, as a page reconnects by itself; the token has to be refused
  // as well.
  EXPECT_EQ(status_of(request(port, "GET", "/team/events?token=" + a)), 403);
  // `devices` is a copy taken before the removal, so it still holds the id. Removing an id the
  // server no longer knows throws instead of passing quietly.
  EXPECT_THROW(server.remove_device(devices[0]["id"].get<std::string>()), core::CommandError);

  // Closes the second stream from the device's side, so what follows is about its token and not
  // about an open connection.
  sb.reset();
  server.set_enabled(false);
  EXPECT_TRUE(server.status()["devices"].empty()) << "stopping revokes every device";
  const std::string again = server.set_enabled(true)["join_code"].get<std::string>();
  // Turning sharing on again does not bring back old tokens; a device has to join anew with the
  // code of the new session. The port is asked for again because stopping gave up the old one.
  EXPECT_EQ(status_of(request(server.port(), "GET", "/team/events?token=" + b)), 403);
  EXPECT_FALSE(join(server.port(), again).empty());
}

TEST_F(TeamServerTest, DevicesAndSharingOutlastARestart) {
  std::string token;
  int port = 0;
  {
    // The inner scope destroys this server before the next one starts. That frees the port and
    // leaves `team.json` as the only thing carried over.
    shell::TeamServer server(options());
    const std::string code = server.set_enabled(true)["join_code"].get<std::string>();
    port = server.port();
    token = join(port, code);
    ASSERT_FALSE(token.empty());
  }
  shell::TeamServer server(options());
  // The second server is never told to share, and its options ask for port 0, so both the open
  // port and its number must come from the saved state.
  EXPECT_EQ(server.port(), port) << "the same address, so a device's page reconnects";
  int status = 0;
  auto s = open_stream(port, token, &status);
  EXPECT_EQ(status, 200);
}

TEST_F(TeamServerTest, RemoteControlNeedsThePinAndFiveWrongOnesLockTheDeviceOutForAMinute) {
  shell::TeamServer server(options());
  const std::string code = server.set_enabled(true)["join_code"].get<std::string>();
  const int port = server.port();
  const std::string token = join(port, code), other = join(port, code);
  auto control = [&](const std::string& t) {
    return status_of(request(port, "POST", "/team/control", ordered_json{{"token", t}, {"action", "next"}}.dump()));
  };
  auto pin = [&](const std::string& t, const std::string& p) {
    return status_of(request(port, "POST", "/team/pin", ordered_json{{"token", t}, {"pin", p}}.dump()));
  };

  // This try must not use up one of the five: the loop below expects 403 for all five wrong PINs,
  // and one already counted would turn the last into a 429.
  EXPECT_EQ(pin(token, "1234"), 403) << "remote control is off without a PIN";
  // A PIN must be four digits: the first value has a letter in it and the second is one digit
  // short. A refused value leaves remote control off.
  EXPECT_THROW(server.set_pin("12a4"), core::CommandError);
  EXPECT_THROW(server.set_pin("123"), core::CommandError);
  server.set_pin("4321");
  EXPECT_EQ(control(token), 403) << "no PIN entered yet";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pin(token, "0000"), 403);
  EXPECT_EQ(pin(token, "4321"), 429) << "locked out, even with the right PIN";
  // Both devices connect from the same address, so the count of wrong PINs has to belong to the
  // device and not to where it connects from.
  EXPECT_EQ(pin(other, "4321"), 200) << "only that device is locked out";
  EXPECT_EQ(control(other), 200);
  // Waits because the console may be told after the device has its answer. A count of exactly 1
  // also shows that the refused control request was not passed on.
  EXPECT_TRUE(eventually([&] { return told.count() == 1; }));

  // Moves the server's clock 61 seconds ahead, just past the minute, without making the test wait
  // for it.
  offset = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(61)).count();
  EXPECT_EQ(pin(token, "4321"), 200) << "a minute later";
  EXPECT_EQ(control(token), 200);
  // Sent while this device does have control, so the 400 is about the unknown action and not about
  // permission.
  EXPECT_EQ(status_of(request(port, "POST", "/team/control", ordered_json{{"token", token}, {"action", "rm"}}.dump())),
            400);

  // Changing the PIN withdraws control from devices that entered the old one, though they stay
  // joined.
  server.set_pin("9999");
  EXPECT_EQ(control(token), 403) << "a new PIN must be entered again";
}

TEST_F(TeamServerTest, TheRightPinReachesTheDevicesStreamAndTheConsoleHearsWhichItemOrSlide) {
  shell::TeamServer server(options());
  const std::string code = server.set_enabled(true)["join_code"].get<std::string>();
  const int port = server.port();
  const std::string token = join(port, code);
  server.set_pin("4321");
  server.publish({{"seq", 1}, {"title", "Amazing Grace"}});
  int status = 0;
  std::string first;
  auto stream = open_stream(port, token, &status, &first);
  ASSERT_EQ(status, 200);
  // Looks for the exact text, without spaces, that the server writes into the state's "device"
  // member once control is granted.
  const auto heard_control = [](const std::string& s) { return s.find("\"control\":true") != std::string::npos; };
  EXPECT_FALSE(heard_control(first));

  // The page learns it may step the service on its stream as well as in the answer, so
  // every page of that device shows the remote at once.
  ASSERT_EQ(status_of(request(port, "POST", "/team/pin", ordered_json{{"token", token}, {"pin", "4321"}}.dump())), 200);
  // The earlier bytes are put in front so that a match split between the two reads is still found.
  EXPECT_TRUE(heard_control(first + stream->read_until(heard_control)));

  struct Case {
    const char* what;
    ordered_json sent;
    ordered_json told;
  };
  // Indices pass through only when they are whole numbers: the string "1" and 1.5 both disappear,
  // yet the action itself is still accepted and told.
  const Case cases[] = {
      {"an item by its place in the run sheet", {{"action", "item"}, {"item", 2}}, {{"action", "item"}, {"item", 2}}},
      {"a slide of the live item", {{"action", "slide"}, {"item", 0}, {"slide", 5}}, {{"action", "slide"}, {"item", 0}, {"slide", 5}}},
      {"indices that are not whole numbers are left out",
       {{"action", "slide"}, {"item", "1"}, {"slide", 1.5}},
       {{"action", "slide"}}},
      {"an action that takes none keeps none", {{"action", "next"}}, {{"action", "next"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ordered_json body = c.sent;
    body["token"] = token;
    // Taken before the request so that the wait below is for this case's report; `last()` could
    // otherwise return the one before.
    const auto before = told.count();
    ASSERT_EQ(status_of(request(port, "POST", "/team/control", body.dump())), 200);
    ASSERT_TRUE(eventually([&] { return told.count() == before + 1; }));
    ordered_json got = told.last();
    EXPECT_EQ(got.value("device", ""), "Bass");
    got.erase("device");
    // With "device" taken out the rest must match exactly, which also shows that the device's
    // token is not handed on to the console.
    EXPECT_EQ(got, c.told);
  }
}

TEST_F(TeamServerTest, FiveWrongJoinCodesLockTheClientOut) {
  shell::TeamServer server(options());
  const std::string code = server.set_enabled(true)["join_code"].get<std::string>();
  const std::string wrong = code == "000000" ? "111111" : "000000";
  // Every `join` call opens a new connection and has no token yet, so the wrong codes must be
  // counted for the client across connections.
  int status = 0;
  for (int i = 0; i < 5; ++i) {
    join(server.port(), wrong, &status);
    EXPECT_EQ(status, 403);
  }
  // The sixth try has the right code and still gets no token: during the lockout the code is not
  // what decides.
  EXPECT_EQ(join(server.port(), code, &status), "");
  EXPECT_EQ(status, 429);
  offset = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(61)).count();
  EXPECT_FALSE(join(server.port(), code, &status).empty());
}

// The team:state payloads of a stream's bytes so far (head, then chunks): each one parsed,
// and how many times `"device":` stands in its text. A frame cut short by the end of what
// has been read is left out; a frame that is not JSON is a null payload.
struct Heard {
  ordered_json payload;
  // Counted in the text and not in the parsed payload, because parsing merges repeated members and
  // would hide a second "device".
  std::size_t device_members = 0;
};
// Works in two steps: it first undoes the chunked transfer coding to get the event stream's text,
// then splits that text into frames. Chunk and frame edges need not coincide, so frames are looked
// for only after the chunks are joined. It starts from the response head on each call, so callers
// pass everything read so far.
std::vector<Heard> states_in(const std::string& raw) {
  std::string body;
  std::size_t at = raw.find("\r\n\r\n");
  if (at == std::string::npos) return {};
  at += 4;
  for (;;) {
    const std::size_t line = raw.find("\r\n", at);
    if (line == std::string::npos) break;
    // A chunk is its size in hexadecimal, a line end, the data and another line end. With "1a" the
    // data is 26 bytes, and the next chunk starts 2 + 26 + 2 bytes after the end of the size
    // digits.
    const std::size_t size = std::stoul(raw.substr(at, line - at), nullptr, 16);
    // Stops at the closing chunk of size 0 or at one that has not fully arrived; a later call with
    // more bytes picks it up.
    if (size == 0 || line + 2 + size + 2 > raw.size()) break;
    body.append(raw, line + 2, size);
    at = line + 2 + size + 2;
  }
  std::vector<Heard> out;
  const std::string prefix = "data: {\"event\":\"team:state\",\"payload\":";
  for (std::size_t from = 0;;) {
    const std::size_t end = body.find("\n\n", from);
    if (end == std::string::npos) break;
    const std::string frame = body.substr(from, end - from);
    from = end + 2;
    // Other events on the stream are skipped. A broken state frame still matches the prefix and is
    // reported as null, so it fails a test instead of vanishing.
    if (!frame.starts_with(prefix)) continue;
    // Skips the six characters of "data: ", leaving the JSON object with "event" and "payload".
    const auto whole = ordered_json::parse(frame.substr(6), nullptr, false);
    Heard h;
    h.payload = whole.is_object() ? whole["payload"] : ordered_json(nullptr);
    for (std::size_t i = frame.find("\"device\":"); i != std::string::npos; i = frame.find("\"device\":", i + 1))
      ++h.device_members;
    out.push_back(std::move(h));
  }
  return out;
}

// Every device hears the one state the console published, whole, with its own "device"
// member and nothing of another's: the state is made into text once for all of them.
TEST_F(TeamServerTest, EveryDeviceHearsTheSameStateWithItsOwnDeviceMember) {
  shell::TeamServer server(options());
  const std::string code = server.set_enabled(true)["join_code"].get<std::string>();
  const int port = server.port();
  std::vector<std::string> tokens;
  for (int i = 0; i < 3; ++i) tokens.push_back(join(port, code));
  server.set_pin("4321");
  // Only the second device enters the PIN, so the "device" member must differ between devices
  // while the rest of the state is the same.
  ASSERT_EQ(status_of(request(port, "POST", "/team/pin", ordered_json{{"token", tokens[1]}, {"pin", "4321"}}.dump())), 200);
  std::vector<std::unique_ptr<Socket>> streams;
  std::vector<std::string> got(tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    int status = 0;
    streams.push_back(open_stream(port, tokens[i], &status, &got[i]));
    ASSERT_EQ(status, 200);
  }
  // Devices are listed in the order they joined, so `ids[i]` belongs to `tokens[i]` and
  // `streams[i]`.
  const auto ids = server.status()["devices"];
  std::int64_t version = -1;

  struct Case {
    const char* what;
    ordered_json sent;
    ordered_json heard;  // without the device member and the server's number of the state
  };
  // No two neighbouring cases share slides, a run sheet or a stage theme, so the frames come
  // without "kept" and can be compared directly. In the last case the literal is split after
  // `\xff`, since the escape would otherwise swallow the "ce" as more hexadecimal digits; the
  // expected three bytes are the UTF-8 replacement character.
  const Case cases[] = {
      {"a song's slides, in other scripts too",
       {{"seq", 2}, {"title", "യഹോവ എന്റെ ഇടയൻ"}, {"slides", {{{"text", "கர்த்தர்"}}, {{"text", "Line \"two\"\n"}}}}},
       {{"seq", 2}, {"title", "യഹോവ എന്റെ ഇടയൻ"}, {"slides", {{{"text", "கர்த்தர்"}}, {{"text", "Line \"two\"\n"}}}}}},
      {"a device member of the console's own is the server's to write",
       {{"seq", 3}, {"device", {{"id", "d99"}, {"control", true}}}, {"title", "Be Thou My Vision"}},
       {{"seq", 3}, {"title", "Be Thou My Vision"}}},
      {"bytes that are not UTF-8 are replaced, as in every other event",
       {{"seq", 4}, {"title", std::string("Gr\xff" "ce")}},
       {{"seq", 4}, {"title", "Gr\xef\xbf\xbd" "ce"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.publish(c.sent);
    const auto seq = c.sent["seq"].get<std::int64_t>();
    for (std::size_t i = 0; i < streams.size(); ++i) {
      SCOPED_TRACE(i);
      // `read_until` hands over only the bytes of this call, so the earlier ones are put in front;
      // without them there is no head and a chunk could begin in the middle.
      const auto has_it = [&](const std::string& more) {
        for (const auto& h : states_in(got[i] + more))
          if (h.payload.is_object() && h.payload.value("seq", std::int64_t{-1}) == seq) return true;
        return false;
      };
      got[i] += streams[i]->read_until(has_it);
      const auto heard = states_in(got[i]);
      ASSERT_FALSE(heard.empty());
      const Heard& last = heard.back();
      ASSERT_TRUE(last.payload.is_object()) << "each frame is whole JSON";
      // The second case depends on this: the console's own "device" must be gone from the text,
      // not merely overridden by a later one.
      EXPECT_EQ(last.device_members, 1u);
      ordered_json expected = c.heard;
      // Appended last on purpose: `ordered_json` compares members in order, so the server's
      // "device" must follow the console's members. "control" is true only for the device that
      // entered the PIN, "remote" for all three because a PIN is set.
      expected["device"] = {{"id", ids[i]["id"]}, {"control", i == 1}, {"remote", true}};
      ordered_json payload = last.payload;
      ASSERT_TRUE(payload["version"].is_number_integer());
      // The first device must see a higher number than the previous state had; the others must
      // then see the number just stored from the first.
      if (i == 0) EXPECT_GT(payload["version"].get<std::int64_t>(), version) << "a new number for each state";
      else EXPECT_EQ(payload["version"].get<std::int64_t>(), version) << "the same number on every device";
      version = payload["version"].get<std::int64_t>();
      payload.erase("version");
      EXPECT_EQ(payload, expected);
    }
  }
}

// JSON whose members compare in any order (a page completes a state's members in its own).
nlohmann::json unordered(const ordered_json& j) { return nlohmann::json::parse(j.dump()); }

// A state as a page completes it: the parts a frame names as kept taken from the state
// before it, when that is the one the frame names as its base (else null).
ordered_json completed(const ordered_json& before, const ordered_json& frame) {
  // A frame without "kept" is already whole and replaces whatever was held, so it needs no state
  // before it.
  if (!frame.contains("kept")) return frame;
  // The two defaults differ so that a state without a version and a frame without a base can never
  // pass for a match.
  if (!before.is_object() || before.value("version", std::int64_t{-1}) != frame.value("base", std::int64_t{-2}))
    return nullptr;
  ordered_json out = frame;
  out.erase("kept");
  out.erase("base");
  for (const auto& name : frame["kept"]) {
    const std::string n = name.get<std::string>();
    // A name with a dot reaches one level down: "stage.theme" fills `out["stage"]["theme"]` and
    // leaves the new "columns" beside it alone, while "slides" is copied whole. `at` throws if the
    // earlier state lacks the part a frame claims was kept.
    const auto dot = n.find('.');
    if (dot == std::string::npos) out[n] = before.at(n);
    else out[n.substr(0, dot)][n.substr(dot + 1)] = before.at(n.substr(0, dot)).at(n.substr(dot + 1));
  }
  return out;
}

// What does not change from one state to the next (the whole song's slides, the run sheet,
// the stage screen's theme) is not sent again to a device that has it: the frame leaves it
// out and says so. A device that connects later gets the whole state first.
TEST_F(TeamServerTest, ADeviceGetsOnlyThePartsThatChangedAndANewOneTheWholeState) {
  shell::TeamServer server(options());
  const std::string code = server.set_enabled(true)["join_code"].get<std::string>();
  const int port = server.port();
  // Both devices join at the start, but the second opens its stream only after the third state.
  const std::string early_token = join(port, code), late_token = join(port, code);
  int status = 0;
  std::string early;
  auto early_stream = open_stream(port, early_token, &status, &early);
  ASSERT_EQ(status, 200);

  const ordered_json song_a = ordered_json::array({{{"label", "Verse 1"}, {"text", "Amazing grace"}},
                                                   {{"label", "Verse 2"}, {"text", "Twas grace"}}});
  const ordered_json song_b = ordered_json::array({{{"label", "Verse 1"}, {"text", "Be thou my vision"}}});
  const ordered_json sheet = {{"name", "Sunday"}, {"items", {{{"index", 0}, {"title", "Amazing Grace"}}}}};
  const ordered_json theme = {{"id", 5}, {"layers", {{{"kind", "lyrics"}}, {{"kind", "next"}}}}};
  const ordered_json other_theme = {{"id", 6}, {"layers", {{{"kind", "lyrics"}}}}};
  // Builds a full state in which the parts that may be kept are arguments and `line` is the small
  // part that differs as the song moves on.
  const auto state = [](int seq, const ordered_json& slides, const ordered_json& sheet, const ordered_json& theme,
                        const char* line) {
    return ordered_json{{"seq", seq},     {"index", 0},
                        {"slides", slides}, {"sheet", sheet},
                        {"itemSlides", nullptr}, {"stage", {{"theme", theme}, {"columns", {{{"text", line}}}}}}};
  };
  struct Case {
    const char* what;
    ordered_json sent;
    std::vector<std::string> kept;
  };
  // Each case depends on the one before it, so their order matters. A part is kept when it equals
  // the previous state's: in the fourth case the slides repeat, while the sheet turned to null and
  // the theme is new, so both are sent. In the last, slides of null are sent as they are and are
  // not listed as kept.
  const Case cases[] = {
      {"the first state is whole", state(1, song_a, sheet, theme, "Amazing grace"), {}},
      {"the next slide of the same song", state(2, song_a, sheet, theme, "Twas grace"),
       {"slides", "sheet", "stage.theme"}},
      {"another song: its slides are sent", state(3, song_b, sheet, theme, "Be thou"), {"sheet", "stage.theme"}},
      {"another stage theme, the run sheet closed", state(4, song_b, nullptr, other_theme, "Be thou"), {"slides"}},
      {"nothing live", {{"seq", 5}, {"slides", nullptr}, {"stage", {{"theme", other_theme}}}}, {"stage.theme"}},
  };

  std::string late;
  std::unique_ptr<Socket> late_stream;
  ordered_json held = nullptr, late_held = nullptr;  // each device's state as its page completes it
  // How many frames have been folded into `held` and `late_held`. `frames_until` returns all
  // frames since the stream opened, and applying one twice would fail the base check.
  std::size_t early_seen = 0, late_seen = 0;
  // Reads until the newest complete frame carries `seq`, adds the bytes to `got` and returns every
  // state frame of that stream so far.
  const auto frames_until = [](Socket& s, std::string& got, std::int64_t seq) {
    got += s.read_until([&](const std::string& more) {
      const auto heard = states_in(got + more);
      return !heard.empty() && heard.back().payload.value("seq", std::int64_t{-1}) == seq;
    });
    return states_in(got);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.publish(c.sent);
    const auto seq = c.sent["seq"].get<std::int64_t>();
    const auto heard = frames_until(*early_stream, early, seq);
    ASSERT_GT(heard.size(), early_seen);
    // More than one frame can be new: the stream may have begun with a state from before anything
    // was published, and that one has to be applied first.
    for (; early_seen < heard.size(); ++early_seen) {
      held = completed(held, heard[early_seen].payload);
      ASSERT_TRUE(held.is_object()) << "every frame refers to the state the device was sent before it";
    }
    const ordered_json& frame = heard.back().payload;
    std::vector<std::string> kept;
    for (const auto& k : frame.value("kept", ordered_json::array())) kept.push_back(k.get<std::string>());
    EXPECT_EQ(kept, c.kept);
    // The first state keeps nothing, so there is nothing to look for. For the others, a part named
    // as kept must really be absent from the frame, and one not named must be there if the console
    // sent it.
    if (!c.kept.empty()) {
      EXPECT_EQ(frame.contains("slides"), c.sent.contains("slides") && !std::count(kept.begin(), kept.end(), "slides"));
      EXPECT_EQ(frame.contains("sheet"), c.sent.contains("sheet") && !std::count(kept.begin(), kept.end(), "sheet"));
      EXPECT_EQ(frame["stage"].contains("theme"), !std::count(kept.begin(), kept.end(), "stage.theme"));
    }
    ordered_json expected = c.sent;
    // Version and device are the server's additions, so they are copied over and the comparison
    // covers what the console published.
    expected["version"] = held["version"];
    expected["device"] = held["device"];
    EXPECT_EQ(unordered(held), unordered(expected)) << "the frames complete to the state published";

    // By now the early device has received frames without the sheet and the theme. The late one
    // was sent nothing yet, so the third state must reach it with those parts in place, and the
    // fourth and fifth can then build on it.
    if (seq == 3) {
      // A device that connects after frames that left parts out: the whole state first.
      late_stream = open_stream(port, late_token, &status, &late);
      ASSERT_EQ(status, 200);
    }
    if (late_stream) {
      const auto got = frames_until(*late_stream, late, seq);
      ASSERT_FALSE(got.empty());
      // True only on the first pass, as the loop below advances `late_seen`; from then on this
      // stream may get shortened frames like the other.
      if (late_seen == 0) {
        EXPECT_FALSE(got.front().payload.contains("kept")) << "a new stream's first state is whole";
        EXPECT_EQ(got.front().payload["slides"], song_b);
      }
      for (; late_seen < got.size(); ++late_seen) {
        late_held = completed(late_held, got[late_seen].payload);
        ASSERT_TRUE(late_held.is_object());
      }
      ordered_json late_expected = c.sent;
      late_expected["version"] = late_held["version"];
      late_expected["device"] = late_held["device"];
      EXPECT_EQ(unordered(late_held), unordered(late_expected));
    }
  }

  // A new PIN changes only each device's member: everything large is kept.
  server.set_pin("4321");
  // Waits for one more frame than before and not for a `seq`, because the console published
  // nothing new and the number stays at 5.
  early += early_stream->read_until([&](const std::string& more) { return states_in(early + more).size() > early_seen; });
  const auto after_pin = states_in(early);
  ASSERT_EQ(after_pin.size(), early_seen + 1);
  // The state still in force has null slides and no run sheet, which leaves the stage theme as the
  // only large part there is to keep.
  EXPECT_EQ(after_pin.back().payload["kept"], ordered_json::array({"stage.theme"}));
  EXPECT_TRUE(after_pin.back().payload["device"]["remote"].get<bool>());
  // Completing against `held` also checks that this frame names the last published state's version
  // as its base.
  const ordered_json now = completed(held, after_pin.back().payload);
  ASSERT_TRUE(now.is_object());
  EXPECT_EQ(now["stage"]["theme"], other_theme);
}

// However a device's stream opening falls among publications, its first frame is the whole
// state and every later frame builds on the one before it.
TEST_F(TeamServerTest, AStreamOpenedWhileStatesArePublishedStartsWholeAndFollowsInOrder) {
  shell::TeamServer server(options());
  const std::string code = server.set_enabled(true)["join_code"].get<std::string>();
  const int port = server.port();
  const std::string token = join(port, code);
  // Large and the same in every state, so after a stream's first state with slides, later frames
  // can name them as kept. A wrong starting point would then show up as a missing base.
  const ordered_json slides = ordered_json::array({{{"text", std::string(4096, 's')}}});
  constexpr int kLast = 400;
  // Holds the publisher back until the main thread is about to connect, so that the publications
  // and the stream openings overlap.
  std::atomic<bool> go{false};
  std::thread publisher([&] {
    while (!go) std::this_thread::yield();
    for (int seq = 1; seq <= kLast; ++seq) server.publish({{"seq", seq}, {"index", seq}, {"slides", slides}});
  });
  std::vector<std::unique_ptr<Socket>> streams;
  std::vector<std::string> got;
  go = true;
  // All twelve streams use one token: a device may have several pages open, and each stream needs
  // its own starting state.
  for (int i = 0; i < 12; ++i) {
    int status = 0;
    got.emplace_back();
    streams.push_back(open_stream(port, token, &status, &got.back()));
    ASSERT_EQ(status, 200);
  }
  // All 400 states are published before reading resumes, so each stream's remaining frames have to
  // be waiting for it in order.
  publisher.join();
  for (std::size_t i = 0; i < streams.size(); ++i) {
    SCOPED_TRACE(i);
    got[i] += streams[i]->read_until([&](const std::string& more) {
      const auto heard = states_in(got[i] + more);
      return !heard.empty() && heard.back().payload.value("seq", std::int64_t{-1}) == kLast;
    });
    const auto heard = states_in(got[i]);
    ASSERT_FALSE(heard.empty());
    EXPECT_FALSE(heard.front().payload.contains("kept")) << "the first frame is whole";
    ordered_json held = nullptr;
    // Applies the frames one by one: a frame lost, repeated or out of order would name a base
    // other than the state held, and `completed` would return null.
    for (const auto& h : heard) {
      held = completed(held, h.payload);
      ASSERT_TRUE(held.is_object()) << "a frame refers to a state this stream was not sent";
    }
    EXPECT_EQ(held.value("seq", std::int64_t{-1}), kLast);
    // The slides may have travelled only once, so this shows that they survived being carried
    // along through the later frames.
    EXPECT_EQ(held["slides"], slides);
  }
}

// A device that stops reading (a phone asleep with its page open) fills its socket; the
// others still get every state at once, and the stalled one, reading again, gets every
// frame it missed, whole and in order.
TEST_F(TeamServerTest, AStalledDeviceDoesNotHoldUpTheOthers) {
  shell::TeamServer server(options());
  const std::string code = server.set_enabled(true)["join_code"].get<std::string>();
  const int port = server.port();
  const std::string stalled_token = join(port, code), reading_token = join(port, code);
  int status = 0;
  std::string early;
  // What comes with the head is saved, as `states_in` needs that head when the stalled stream is
  // finally read.
  auto stalled = open_stream(port, stalled_token, &status, &early);
  ASSERT_EQ(status, 200);
  auto reading = open_stream(port, reading_token, &status);
  ASSERT_EQ(status, 200);

  // Far more than the sockets between the server and the stalled device hold.
  constexpr int kStates = 40;
  // With 40 states of 256 KiB each, about 10 MiB pile up for the device that does not read.
  const std::string verse(256 * 1024, 'x');
  // Whether the frame of that state has come whole, looking only at what is new each time
  // (a frame's end is its only raw blank line: JSON text writes line ends as \n).
  const auto frame_of = [](int seq) {
    return [mark = "{\"seq\":" + std::to_string(seq) + ",", at = std::string::npos,
            from = std::size_t{0}](const std::string& got) mutable {
      if (at == std::string::npos) {
        // Steps back by the length of the mark, in case its beginning came with the previous read
        // and its end with this one.
        at = got.find(mark, from > mark.size() ? from - mark.size() : 0);
        from = got.size();
        if (at == std::string::npos) return false;
        from = at;
      }
      const bool whole = got.find("\n\n", from) != std::string::npos;
      // Goes back one byte so that a blank line whose two line ends arrive in separate reads is
      // still seen.
      from = got.size() > 1 ? got.size() - 1 : 0;
      return whole;
    };
  };
  for (int seq = 1; seq <= kStates; ++seq) {
    server.publish({{"seq", seq}, {"text", verse}});
    // The reading device keeps up, as a phone on the network does.
    auto arrived = frame_of(seq);
    const std::string got = reading->read_until(arrived);
    // Uses a fresh condition, because `arrived` may already have moved its position past the end
    // of the frame it found.
    ASSERT_TRUE(frame_of(seq)(got)) << "state " << seq << " reached the reading device while the other read nothing";
  }
  pollfd p{stalled->fd, POLLIN, 0};
  // A wait of 0 makes `poll` answer at once, and 1 means there is data to read. This confirms that
  // the device really was behind while the other kept up.
  ASSERT_EQ(::poll(&p, 1, 0), 1) << "the stalled device's socket holds what it has not read";

  const auto heard = states_in(early + stalled->read_until(frame_of(kStates)));
  ASSERT_FALSE(heard.empty());
  // Starts below -1, the number given to a state without "seq", so the first comparison holds for
  // such a state too.
  std::int64_t before = std::numeric_limits<std::int64_t>::min();  // the first may have no seq (-1)
  for (const auto& h : heard) {
    ASSERT_TRUE(h.payload.is_object()) << "every frame whole";
    const auto seq = h.payload.value("seq", std::int64_t{-1});
    EXPECT_GT(seq, before) << "in order";
    before = seq;
  }
  EXPECT_EQ(before, kStates);
  // 40 frames when the first one has a "seq", or 41 when the stream opened with a state from
  // before the first publication.
  EXPECT_EQ(heard.size(), static_cast<std::size_t>(kStates) + (heard.front().payload.contains("seq") ? 0 : 1))
      << "nothing lost (the first may be the state before any was published)";
}

}  // namespace
