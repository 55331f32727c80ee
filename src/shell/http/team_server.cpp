#include "shell/http/team_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <qrencode.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "app/app_state.h"
#include "core/errors.h"
#include "core/log.h"
#include "shell/http/event_hub.h"
#include "shell/http/guarded_server.h"
#include "shell/http/page_answers.h"
#include "shell/web.h"
#include "shell/web_policy.h"
#include "util/files.h"

namespace shell {

namespace {

// Devices that may be joined at once. A cap, so that a join code that got around cannot
// grow the kept file and the open streams without end; a large church's band, choir and
// crew with a phone or tablet each stay under it. An idle device costs the program a few
// kilobytes (bench/team), and a state for all of them is made once (EventHub::push_each).
constexpr std::size_t kMaxDevices = 256;
constexpr int kMaxWrongTries = 5;
constexpr auto kLockout = std::chrono::minutes(1);
// The program files the views are made of; nothing else of ui/ is served here. The Stage
// view draws with the output windows' renderer (stage/, which imports only core/dom.js)
// and its style sheet; the rest of live/ and core/ (the command bridge above all) stays out.
constexpr std::string_view kPageFiles[] = {"/css/team.css",   "/css/fonts.css", "/css/stage.css",     "/fonts/",
                                           "/js/team/",       "/js/translit/",  "/js/stage/",         "/js/core/dom.js",
                                           "/js/live/columns.js"};
// The parts of a state that are large and change seldom: every slide of the live song with
// its chords (a long song is a hundred kilobytes, sent with every slide change), the run
// sheet, the live item's slides, the stage screen's theme. A device that has the state
// before gets each only when it differs from that one's (see push_hellos).
struct Part {
  const char* key;
  const char* member;  // within the key's object, or null for the whole value
  const char* name;    // as a frame's "kept" lists it
};
constexpr Part kKeptParts[] = {
    {"slides", nullptr, "slides"},
    {"sheet", nullptr, "sheet"},
    {"itemSlides", nullptr, "itemSlides"},
    {"stage", "theme", "stage.theme"},
};

// Whether the part is in both states and the same (a null is never worth keeping).
bool same_part(const ordered_json& now, const ordered_json& before, const Part& part) {
  if (!now.is_object() || !before.is_object()) return false;
  const auto a = now.find(part.key), b = before.find(part.key);
  if (a == now.end() || b == before.end()) return false;
  if (part.member == nullptr) return !a->is_null() && *a == *b;
  if (!a->is_object() || !b->is_object()) return false;
  const auto x = a->find(part.member), y = b->find(part.member);
  return x != a->end() && y != b->end() && !x->is_null() && *x == *y;
}

constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

void common_headers(httplib::Response& res) { http_answers::set_common_headers(res, kPolicy); }

void refuse(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  common_headers(res);
  res.set_content(ordered_json{{"error", text}}.dump(), "application/json");
}

void answer(httplib::Response& res, const ordered_json& j) {
  common_headers(res);
  res.set_content(j.dump(), "application/json");
}

std::string six_digits() {
  std::random_device rd;
  std::uniform_int_distribution<int> d(0, 999'999);
  std::string s = std::to_string(d(rd));
  return std::string(6 - s.size(), '0') + s;
}

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::int64_t wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The join address as rows of dark ('1') and light ('0') modules, for the Settings page to draw.
ordered_json qr_rows(const std::string& text) {
  QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (code == nullptr) return nullptr;
  ordered_json rows = ordered_json::array();
  for (int y = 0; y < code->width; ++y) {
    std::string row(static_cast<std::size_t>(code->width), '0');
    for (int x = 0; x < code->width; ++x)
      if (code->data[y * code->width + x] & 1) row[static_cast<std::size_t>(x)] = '1';
    rows.push_back(row);
  }
  QRcode_free(code);
  return rows;
}

// Wrong codes or PINs from one client (an address or a device): five, and it waits a minute.
struct Tries {
  int wrong = 0;
  TeamServer::Clock::time_point locked_until{};
};

}  // namespace

int team_port_option() {
  const char* v = std::getenv("CANDLEWICK_TEAM_PORT");
  if (v == nullptr || *v == 0 || std::string_view(v).size() > 5 || !all_digits(v)) return kDefaultTeamPort;
  const int p = std::stoi(v);
  return p <= 65535 ? p : kDefaultTeamPort;
}

std::string team_bind_option() {
  const char* v = std::getenv("CANDLEWICK_TEAM_HOST");
  return v != nullptr && std::string_view(v) == "127.0.0.1" ? "127.0.0.1" : "0.0.0.0";
}

std::vector<InterfaceAddress> local_interfaces() {
  std::vector<InterfaceAddress> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr) continue;
    const int family = i->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = family == AF_INET ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr)
                                        : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr);
    if (::inet_ntop(family, raw, text, sizeof text) == nullptr) continue;
    out.push_back({i->ifa_name ? i->ifa_name : "", text, family == AF_INET6, (i->ifa_flags & IFF_UP) != 0,
                   (i->ifa_flags & IFF_LOOPBACK) != 0});
  }
  ::freeifaddrs(list);
  return out;
}

std::vector<std::string> join_addresses(const std::vector<InterfaceAddress>& interfaces) {
  std::vector<std::string> out;
  for (const auto& i : interfaces) {
    // A phone types or scans these: IPv4 only, and none a phone cannot reach (loopback,
    // link-local 169.254/16, an interface that is down).
    if (i.ipv6 || !i.up || i.loopback) continue;
    in_addr a{};
    if (::inet_pton(AF_INET, i.address.c_str(), &a) != 1) continue;
    const std::uint32_t host = ntohl(a.s_addr);
    if ((host >> 24) == 127 || (host >> 16) == 0xA9FE || host == 0) continue;
    if (std::find(out.begin(), out.end(), i.address) == out.end()) out.push_back(i.address);
  }
  std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    // Private networks (a church's Wi-Fi) before others.
    auto rank = [](const std::string& s) {
      return s.starts_with("192.168.") || s.starts_with("10.") || s.starts_with("172.") ? 0 : 1;
    };
    return rank(a) < rank(b);
  });
  return out;
}

struct TeamServer::Impl {
  struct Device {
    std::string id, name, view, token;
    std::int64_t last_seen = 0;
    bool control = false;  // entered the PIN
    Tries pin_tries;
  };

  Options opts;
  mutable std::mutex mutex;
  // Kept in the state file; guarded by mutex.
  bool enabled = false;
  int wanted_port = 0;
  std::string join_code;
  std::string pin;
  std::vector<Device> devices;
  // Not kept.
  std::map<std::string, Tries> join_tries;  // by client address
  ordered_json state = nullptr;             // the latest the console published
  std::int64_t state_epoch = 0;
  std::int64_t state_seq = -1;
  // The server's own number of what the devices were last sent (a state, or the same one
  // with other device members): a frame that leaves parts out names the number whose parts
  // it reuses, so a page that does not hold that one knows to ask for the whole state.
  std::int64_t version = 0;
  std::string problem;
  int port = 0;
  int next_id = 1;

  EventHub hub{2 * kMaxDevices};  // a second page of a device, or one reloading, has its own stream
  std::mutex server_mutex;  // one change of server at a time
  std::unique_ptr<GuardedServer> server;
  std::thread listener;

  explicit Impl(Options o) : opts(std::move(o)) {}

  // ---- the kept state (mutex held) ----

  void load() {
    wanted_port = opts.default_port;
    std::error_code ec;
    if (!std::filesystem::exists(opts.state_file, ec)) return;
    try {
      const auto j = ordered_json::parse(files::read_all(opts.state_file));
      enabled = j.value("enabled", false);
      const auto p = j.value("port", std::int64_t{0});
      if (p > 0 && p < 65536) wanted_port = static_cast<int>(p);
      join_code = j.value("join_code", std::string());
      if (join_code.size() != 6 || !all_digits(join_code)) join_code = six_digits();
      pin = j.value("pin", std::string());
      if (!pin.empty() && (pin.size() < 4 || pin.size() > 12 || !all_digits(pin))) pin.clear();
      if (j.contains("devices") && j["devices"].is_array())
        for (const auto& d : j["devices"]) {
          if (!d.is_object() || devices.size() >= kMaxDevices) continue;
          Device dev;
          dev.id = d.value("id", std::string());
          dev.token = d.value("token", std::string());
          if (dev.id.empty() || dev.token.size() != 64) continue;
          dev.name = d.value("name", std::string()).substr(0, 60);
          dev.view = d.value("view", std::string()).substr(0, 20);
          dev.last_seen = d.value("last_seen", std::int64_t{0});
          dev.control = d.value("control", false);
          devices.push_back(std::move(dev));
        }
      for (const auto& d : devices)
        if (d.id.starts_with("d") && all_digits(d.id.substr(1)) && d.id.size() < 10)
          next_id = std::max(next_id, std::stoi(d.id.substr(1)) + 1);
    } catch (const std::exception&) {
      // A damaged file costs the joined devices, never the start: sharing stays off.
      enabled = false;
      devices.clear();
      applog::write(applog::kError, "The team device settings in " + opts.state_file.string() +
                                       " could not be read; sharing is off and devices must join again.");
    }
  }

  void save() const {
    ordered_json j;
    j["enabled"] = enabled;
    j["port"] = wanted_port;
    j["join_code"] = join_code;
    j["pin"] = pin;
    j["devices"] = ordered_json::array();
    for (const auto& d : devices)
      j["devices"].push_back({{"id", d.id},
                              {"name", d.name},
                              {"view", d.view},
                              {"token", d.token},
                              {"last_seen", d.last_seen},
                              {"control", d.control}});
    try {
      files::write_atomic(opts.state_file, j.dump(2));
      std::error_code ec;
      std::filesystem::permissions(opts.state_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                   ec);
    } catch (const std::exception& e) {
      applog::write(applog::kError, std::string("The team device settings could not be saved: ") + e.what());
    }
  }

  // The device whose token this is; every device's token is compared, each in constant time.
  Device* device_of(const std::string& token) {
    Device* found = nullptr;
    for (auto& d : devices)
      if (web::same_token(token, d.token) && !token.empty()) found = &d;
    return found;
  }

  // ---- requests ----

  httplib::Server::HandlerResponse guard(const httplib::Request& req, httplib::Response& res) {
    using HR = httplib::Server::HandlerResponse;
    const std::string host = req.get_header_value("Host");
    int p;
    {
      std::lock_guard lock(mutex);
      p = port;
    }
    if (!host_ok(host, p)) {
      refuse(res, 403, "Forbidden: this address does not name this computer.");
      return HR::Handled;
    }
    if (http_answers::from_another_origin(req, host)) {
      refuse(res, 403, "Forbidden");
      return HR::Handled;
    }
    return HR::Unhandled;
  }

  bool host_ok(const std::string& host, int p) const {
    const std::string suffix = ":" + std::to_string(p);
    if (p <= 0 || !host.ends_with(suffix)) return false;
    const std::string name = host.substr(0, host.size() - suffix.size());
    if (name == "127.0.0.1" || name == "localhost") return true;
    const auto own = join_addresses(opts.interfaces());
    return std::find(own.begin(), own.end(), name) != own.end();
  }

  void serve_get(const httplib::Request& req, httplib::Response& res) {
    const std::string path = req.target.substr(0, req.target.find_first_of("?#"));
    if (path == "/team/" || path == "/team") return send_file("/team.html", res);
    if (path == "/team/events") return serve_events(req, res);
    if (path == "/team/hello") return serve_hello(req, res);
    const bool listed = std::any_of(std::begin(kPageFiles), std::end(kPageFiles), [&](std::string_view f) {
      return f.back() == '/' ? path.starts_with(f) : path == f;
    });
    if (!listed) return refuse(res, 404, "Not found");
    send_file(path, res);
  }

  // Whether the device is still joined: its page asks when its stream could not be had, to
  // tell "removed" from "the program is not there".
  void serve_hello(const httplib::Request& req, httplib::Response& res) {
    const std::string token = req.has_param("token") ? req.get_param_value("token") : std::string();
    std::lock_guard lock(mutex);
    Device* d = device_of(token);
    if (d == nullptr) return refuse(res, 403, "This device is not joined (it may have been removed). Enter the join code.");
    answer(res, hello(*d));
  }

  void send_file(const std::string& path, httplib::Response& res) const {
    const auto r = web::resolve_page(opts.ui, path);
    if (r.access == web::Access::not_found) return refuse(res, 404, "Not found");
    if (r.access != web::Access::ok) return refuse(res, 403, "Forbidden");
    std::ifstream in(r.file, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    common_headers(res);
    res.set_content(content, web::mime_type(r.file));
  }

  void serve_events(const httplib::Request& req, httplib::Response& res) {
    const std::string token = req.has_param("token") ? req.get_param_value("token") : std::string();
    std::string view = req.has_param("view") ? req.get_param_value("view") : std::string();
    if (view.size() > 20 || !std::all_of(view.begin(), view.end(), [](char c) { return c >= 'a' && c <= 'z'; })) view.clear();
    std::shared_ptr<EventHub::Stream> stream;
    {
      std::lock_guard lock(mutex);
      Device* d = device_of(token);
      if (d == nullptr) return refuse(res, 403, "This device is not joined (it may have been removed). Enter the join code.");
      d->last_seen = wall_ms();
      if (!view.empty()) d->view = view;
      // What is live now, so a device that joins (or comes back) shows it at once: whole, and
      // queued as the stream's first frame under the lock that publishing holds. A state
      // published later is sent after it, never before, so it is never overtaken by an older
      // one, and every frame that leaves parts out refers to a state this stream was sent.
      stream = hub.open(d->id);
      if (!stream) return refuse(res, 503, "Too many team devices are connected.");
      hub.push_to(stream, "team:state", hello(*d));
    }
    GuardedServer::trust_connection();
    const int fd = GuardedServer::take_connection();
    if (fd < 0) {
      hub.discard(stream);
      return refuse(res, 500, "The event stream could not be opened.");
    }
    common_headers(res);
    hub.attach(fd, res.headers, std::move(stream), [this](const std::string& gone) {
      std::lock_guard lock(mutex);
      for (auto& d : devices)
        if (d.id == gone) d.last_seen = wall_ms();
    });
  }

  // The state as a device hears it whole (mutex held): with the number of what the devices
  // were last sent and whether it may step the service.
  ordered_json hello(const Device& d) const {
    ordered_json j = state.is_object() ? state : ordered_json::object();
    j["version"] = version;
    j["device"] = device_member(d);
    return j;
  }
  ordered_json device_member(const Device& d) const {
    return {{"id", d.id}, {"control", d.control && !pin.empty()}, {"remote", !pin.empty()}};
  }

  // hello() of every device, as the hub sends it: the state made into text once (the head,
  // an object left open), each device's own member closing it. A state of a whole song's
  // slides is some hundred kilobytes; made once per device it cost more than the network.
  static std::string head_of(const ordered_json& state) {
    std::string text = state.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    text.pop_back();  // the closing brace
    if (text.size() > 1) text += ',';
    return text;
  }
  // Pushes every device the state (mutex held, so that a newer state never goes out before
  // an older one; the hub never calls back into this class while holding its own lock).
  // `before` is what the devices were sent last: every open stream has had it (a stream's
  // first state is queued under this lock), so the parts of kKeptParts that are the same in
  // it are left out, and the frame says which ("kept") and whose they are ("base"). With a
  // long song that is most of every frame: 200 devices were sent its 111 kB at each press.
  void push_hellos(const ordered_json& before) {
    const std::int64_t base = version++;
    const ordered_json empty = ordered_json::object();
    const ordered_json& now = state.is_object() ? state : empty;
    std::vector<const Part*> kept;
    for (const auto& part : kKeptParts)
      if (same_part(now, before, part)) kept.push_back(&part);
    std::string head;
    if (kept.empty()) {
      head = head_of(now);
    } else {
      ordered_json frame = ordered_json::object();
      ordered_json names = ordered_json::array();
      for (const Part* part : kept) names.push_back(part->name);
      for (const auto& [key, value] : now.items()) {
        const auto it = std::find_if(kept.begin(), kept.end(), [&](const Part* p) { return key == p->key; });
        if (it == kept.end()) {
          frame[key] = value;
        } else if ((*it)->member != nullptr) {
          ordered_json& rest = frame[key] = ordered_json::object();
          for (const auto& [k, v] : value.items())
            if (k != (*it)->member) rest[k] = v;
        }
      }
      frame["kept"] = std::move(names);
      frame["base"] = base;
      head = head_of(frame);
    }
    head += "\"version\":" + std::to_string(version) + ",";
    std::map<std::string, std::string> tails;
    for (const auto& d : devices)
      tails.emplace(d.id, "\"device\":" + device_member(d).dump() + "}");
    if (!tails.empty()) hub.push_each("team:state", head, tails);
  }

  bool read_json(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
                 ordered_json& out) {
    std::string body;
    if (!server->read_body(req, res, reader, body)) return false;
    if (!json_depth_within(body)) {
      refuse(res, 400, "The request nests too deep.");
      return false;
    }
    try {
      out = ordered_json::parse(body);
    } catch (const ordered_json::exception&) {
      refuse(res, 400, "The request is not valid JSON.");
      return false;
    }
    if (!out.is_object()) {
      refuse(res, 400, "The request is not a JSON object.");
      return false;
    }
    return true;
  }

  static std::string str(const ordered_json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  }

  // A wrong try counted; true while locked out (mutex held).
  bool locked(Tries& t) const { return opts.now() < t.locked_until; }
  void wrong(Tries& t) const {
    if (++t.wrong >= kMaxWrongTries) {
      t.wrong = 0;
      t.locked_until = opts.now() + kLockout;
    }
  }

  void join(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    ordered_json j;
    if (!read_json(req, res, reader, j)) return;
    const std::string code = str(j, "code");
    std::string name = str(j, "name").substr(0, 60);
    if (name.empty()) name = "Device";
    std::lock_guard lock(mutex);
    Tries& tries = join_tries[req.remote_addr];
    if (locked(tries))
      return refuse(res, 429, "Too many wrong join codes from this device. Wait a minute, then try again.");
    if (!enabled || join_code.empty() || !web::same_token(code, join_code)) {
      wrong(tries);
      return refuse(res, 403, "That join code is not right. It is shown in the program's Settings under Team devices.");
    }
    tries = {};
    if (devices.size() >= kMaxDevices)
      return refuse(res, 503, "There are already " + std::to_string(kMaxDevices) + " team devices. Remove one first.");
    Device d;
    d.id = "d" + std::to_string(next_id++);
    d.name = name;
    d.token = web::new_token();
    d.last_seen = wall_ms();
    devices.push_back(d);
    save();
    answer(res, {{"id", d.id}, {"token", d.token}});
  }

  void enter_pin(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    ordered_json j;
    if (!read_json(req, res, reader, j)) return;
    {
      std::lock_guard lock(mutex);
      Device* d = device_of(str(j, "token"));
      if (d == nullptr) return refuse(res, 403, "This device is not joined (it may have been removed).");
      if (pin.empty()) return refuse(res, 403, "Remote control is off in the program's Settings.");
      if (locked(d->pin_tries)) return refuse(res, 429, "Too many wrong PINs. Wait a minute, then try again.");
      if (!web::same_token(str(j, "pin"), pin)) {
        wrong(d->pin_tries);
        return refuse(res, 403, "That PIN is not right.");
      }
      d->pin_tries = {};
      d->control = true;
      save();
      // Every page open with this device's token (a second tab, a reload under way) hears it
      // too: the whole state, in order with the publications (under the same lock).
      hub.push(&d->id, "team:state", hello(*d));
    }
    answer(res, {{"control", true}});
  }

  void control(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    ordered_json j;
    if (!read_json(req, res, reader, j)) return;
    const std::string action = str(j, "action");
    static const std::set<std::string> kActions = {"next", "previous", "black", "clear", "logo", "item", "slide"};
    if (!kActions.count(action)) return refuse(res, 400, "\"" + action.substr(0, 40) + "\" is not a remote action.");
    ordered_json told = {{"action", action}};
    for (const char* key : {"item", "slide"})
      if (j.contains(key) && j[key].is_number_integer()) told[key] = j[key].get<std::int64_t>();
    {
      std::lock_guard lock(mutex);
      Device* d = device_of(str(j, "token"));
      if (d == nullptr) return refuse(res, 403, "This device is not joined (it may have been removed).");
      if (pin.empty() || !d->control) return refuse(res, 403, "Remote control needs the PIN on this device.");
      d->last_seen = wall_ms();
      told["device"] = d->name;
    }
    if (opts.tell_console) opts.tell_console("team:control", told);
    answer(res, {{"ok", true}});
  }

  // ---- the server (server_mutex held, mutex not) ----

  bool start(int wanted, std::string& why) {
    auto s = std::make_unique<GuardedServer>(limits());
    s->set_pre_routing_handler([this](const auto& req, auto& res) { return guard(req, res); });
    s->Get(".*", [this](const auto& req, auto& res) { serve_get(req, res); });
    s->Post("/team/join", [this](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) { join(req, res, reader); });
    s->Post("/team/pin", [this](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& reader) { enter_pin(req, res, reader); });
    s->Post("/team/control", [this](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) { control(req, res, reader); });
    s->refuse_other_bodies();
    const int got = s->bind_alone(opts.bind_host, wanted);
    if (got <= 0) {
      why = "Port " + std::to_string(wanted) +
            " is in use by another program, so the team devices cannot be served there.";
      return false;
    }
    {
      std::lock_guard lock(mutex);
      server = std::move(s);
      port = got;
      wanted_port = got;
      problem.clear();
    }
    listener = server->serve_in_thread();
    applog::write(applog::kInfo, "team devices served on " + opts.bind_host + ":" + std::to_string(got));
    return true;
  }

  void stop() {
    std::unique_ptr<GuardedServer> old;
    {
      std::lock_guard lock(mutex);
      old = std::move(server);
      port = 0;
    }
    if (!old) return;
    old->stop();
    if (listener.joinable()) listener.join();
  }

  static ServerLimits limits() {
    ServerLimits l;
    l.max_body = 4096;  // a join code, a PIN, an action
    l.connections_per_client = 16;
    l.max_threads = 64;
    l.untrusted_connections = 16;
    return l;
  }
};

TeamServer::TeamServer(Options options) : m(std::make_unique<Impl>(std::move(options))) {
  bool on;
  int wanted;
  {
    std::lock_guard lock(m->mutex);
    m->load();
    on = m->enabled;
    wanted = m->wanted_port;
  }
  if (!on) return;
  std::lock_guard server_lock(m->server_mutex);
  std::string why;
  if (!m->start(wanted, why)) {
    applog::write(applog::kError, why);
    std::lock_guard lock(m->mutex);
    m->problem = why;
  }
}

TeamServer::~TeamServer() {
  m->hub.shut_down();
  std::lock_guard server_lock(m->server_mutex);
  m->stop();
}

int TeamServer::port() const {
  std::lock_guard lock(m->mutex);
  return m->port;
}

ordered_json TeamServer::status() {
  const auto addresses = join_addresses(m->opts.interfaces());
  std::lock_guard lock(m->mutex);
  ordered_json j;
  j["enabled"] = m->enabled;
  j["listening"] = m->port > 0;
  j["port"] = m->port > 0 ? m->port : m->wanted_port;
  j["addresses"] = addresses;
  j["join_code"] = m->enabled ? ordered_json(m->join_code) : ordered_json(nullptr);
  j["join_urls"] = ordered_json::array();
  if (m->enabled)
    for (const auto& a : addresses) j["join_urls"].push_back("http://" + a + ":" + std::to_string(j["port"].get<int>()) + "/team/");
  j["qr"] = m->enabled && !addresses.empty() ? qr_rows(j["join_urls"][0].get<std::string>()) : ordered_json(nullptr);
  j["remote"] = !m->pin.empty();
  j["devices"] = ordered_json::array();
  for (const auto& d : m->devices)
    j["devices"].push_back({{"id", d.id}, {"name", d.name}, {"view", d.view}, {"last_seen", d.last_seen}});
  j["problem"] = m->problem.empty() ? ordered_json(nullptr) : ordered_json(m->problem);
  return j;
}

ordered_json TeamServer::set_enabled(bool enabled) {
  std::vector<std::string> gone;
  {
    std::lock_guard server_lock(m->server_mutex);
    int wanted;
    bool running;
    {
      std::lock_guard lock(m->mutex);
      wanted = m->wanted_port;
      running = m->server != nullptr;
    }
    if (enabled && !running) {
      std::string why;
      if (!m->start(wanted, why)) {
        std::lock_guard lock(m->mutex);
        m->problem = why;
        throw core::CommandError(why);
      }
    } else if (!enabled) {
      m->stop();
    }
    std::lock_guard lock(m->mutex);
    if (enabled && !m->enabled) m->join_code = six_digits();
    if (!enabled) {
      // Stopping revokes every device: sharing again needs the (new) join code.
      for (const auto& d : m->devices) gone.push_back(d.id);
      m->devices.clear();
      m->join_code.clear();
    }
    m->enabled = enabled;
    m->save();
  }
  for (const auto& id : gone) m->hub.end_streams(id);
  return status();
}

void TeamServer::remove_device(const std::string& id) {
  {
    std::lock_guard lock(m->mutex);
    const auto before = m->devices.size();
    std::erase_if(m->devices, [&](const Impl::Device& d) { return d.id == id; });
    if (m->devices.size() == before) throw core::CommandError("There is no team device \"" + id + "\".");
    m->save();
  }
  m->hub.end_streams(id);
}

void TeamServer::set_pin(const std::string& pin) {
  if (!pin.empty() && (pin.size() < 4 || pin.size() > 12 || !all_digits(pin)))
    throw core::CommandError("A remote control PIN is 4 to 12 digits.");
  std::lock_guard lock(m->mutex);
  m->pin = pin;
  // A new PIN (or none) takes control from every device until it is entered again.
  for (auto& d : m->devices) d.control = false;
  m->save();
  m->push_hellos(m->state);  // the same state: only the device members are new
}

void TeamServer::publish(const ordered_json& state) {
  if (!state.is_object()) throw core::CommandError("What the console shows the team devices is an object.");
  ordered_json kept = state;
  // The server's own members of what a device hears.
  for (const char* key : {"device", "version", "kept", "base"}) kept.erase(key);
  std::lock_guard lock(m->mutex);
  // Publications travel through worker threads and may arrive out of order; an older
  // one never replaces a newer one. Each console page counts from its own start (`epoch`,
  // when it was loaded): a page loaded again counts from 1 and is still the newer one.
  const auto epoch = kept.value("epoch", std::int64_t{0});
  const auto seq = kept.value("seq", std::int64_t{0});
  if (epoch < m->state_epoch || (epoch == m->state_epoch && seq < m->state_seq)) return;
  m->state_epoch = epoch;
  m->state_seq = seq;
  const ordered_json before = std::exchange(m->state, std::move(kept));
  m->push_hellos(before);
}

TeamInUse::TeamInUse(app::AppState& app, TeamShare& team) : m_app(app) { m_app.team = &team; }

TeamInUse::~TeamInUse() { m_app.team = nullptr; }

}  // namespace shell
