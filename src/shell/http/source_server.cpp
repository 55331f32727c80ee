#include "shell/http/source_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app/app_state.h"
#include "core/errors.h"
#include "core/log.h"
#include "shell/http/event_hub.h"
#include "shell/http/guarded_server.h"
#include "shell/http/media_files.h"
#include "shell/http/page_answers.h"
#include "shell/web_policy.h"
#include "util/files.h"

namespace shell {

namespace {

// Both url_locked() and rewrite() build addresses with this prefix and serve() takes them apart
// with it, so page and server must agree on it.
constexpr std::string_view kSourcePrefix = "/source/";
// Holds for stored and newly added source-only screens alike; out- screens have keys but are not
// counted.
constexpr std::size_t kMaxSources = 32;
// The program files the page is made of; nothing else of ui/ is served here.
constexpr std::string_view kPageFiles[] = {"/css/", "/fonts/", "/js/stage/", "/js/core/dom.js", "/js/app/source.js"};

// The page draws only what its own server sends; it may show pictures and video from
// here, and load styles and scripts of its own.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
    "img-src 'self' data: blob:; media-src 'self' blob:; connect-src 'self'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

void common_headers(httplib::Response& res) { http_answers::set_common_headers(res, kPolicy); }

void refuse(httplib::Response& res, int status, const char* text) {
  res.status = status;
  common_headers(res);
  res.set_content(text, "text/plain; charset=utf-8");
}

// Labels go into addresses unescaped, so what passes here must need no escaping.
bool is_source_label(std::string_view label) {
  // The screens: out-<n>, out-stream and the source-only ones.
  if (is_source_only_label(label)) return true;
  if (label == "out-stream") return true;
  constexpr std::string_view kOut = "out-";
  // One to eight digits after the prefix: out-1 and out-12345678 (12 characters) pass, a bare
  // "out-" and out-123456789 do not.
  return label.size() > kOut.size() && label.size() <= 12 && label.substr(0, kOut.size()) == kOut &&
         std::all_of(label.begin() + kOut.size(), label.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A source-only screen. The default size stays when a stored entry has no width or height; out-
// screens are never listed here.
struct SourceScreen {
  std::string label;
  std::int64_t width = 1920, height = 1080;
};

}  // namespace

struct SourceServer::Impl {
  Options opts;
  ServerLimits limits;

  // Not recursive: load(), save(), key_of(), url_locked() and rewrite() expect the caller to hold
  // it and must not lock it themselves.
  mutable std::mutex mutex;
  // Kept in the state file; guarded by mutex.
  int wanted_port = 0;
  // By label. A label with no entry was never given an address or was removed: key_ok() refuses it
  // and deliver() drops its events.
  std::map<std::string, std::string> keys;
  std::vector<SourceScreen> sources;
  // The media files each screen shows now and showed just before (a transition still
  // plays the old one); guarded by mutex.
  std::map<std::string, std::pair<std::set<std::string>, std::set<std::string>>> shown_media;
  std::string problem;  // why nothing listens; guarded by mutex

  EventHub hub{64};
  // Its handlers hold a bare pointer to this Impl, so it must be stopped and its listener joined
  // before any member goes.
  std::unique_ptr<GuardedServer> server;
  std::thread listener;
  // 0 while nothing listens; wanted_port then still says which port the addresses are meant for.
  int port = 0;  // guarded by mutex

  explicit Impl(Options o, const ServerLimits& l) : opts(std::move(o)), limits(l) {}

  // ---- the kept state (mutex held) ----

  void load() {
    // Set first, so that a missing, damaged or out-of-range entry leaves the default in place: a
    // stored port of 70000 is simply passed over.
    wanted_port = opts.default_port;
    std::error_code ec;
    if (!std::filesystem::exists(opts.state_file, ec)) return;
    try {
      const auto j = ordered_json::parse(files::read_all(opts.state_file));
      // Every entry is checked by itself, so one bad value costs only itself. A text that does not
      // parse throws before anything was taken from it.
      if (j.contains("port") && j["port"].is_number_integer()) {
        const auto p = j["port"].get<std::int64_t>();
        if (p > 0 && p < 65536) wanted_port = static_cast<int>(p);
      }
      if (j.contains("keys") && j["keys"].is_object())
        for (const auto& [label, key] : j["keys"].items())
          if (is_source_label(label) && key.is_string() && key.get<std::string>().size() == 64)
            keys[label] = key.get<std::string>();
      if (j.contains("sources") && j["sources"].is_array())
        for (const auto& s : j["sources"]) {
          if (!s.is_object() || !s.contains("label") || !s["label"].is_string()) continue;
          SourceScreen screen;
          screen.label = s["label"].get<std::string>();
          // For two entries with the same label the first wins; entries past kMaxSources are
          // dropped.
          if (!is_source_only_label(screen.label) || find_source(screen.label) || sources.size() >= kMaxSources) continue;
          if (s.contains("width") && s["width"].is_number_integer()) screen.width = s["width"].get<std::int64_t>();
          if (s.contains("height") && s["height"].is_number_integer()) screen.height = s["height"].get<std::int64_t>();
          // The same bounds as in add_source(), so a file edited by hand cannot bring in a size
          // the console could not have made.
          if (screen.width < 16 || screen.width > 7680 || screen.height < 16 || screen.height > 4320) continue;
          sources.push_back(screen);
        }
    } catch (const std::exception&) {
      // A damaged file costs the kept addresses, never the start: new keys are made.
      applog::write(applog::kError, "The browser source settings in " + opts.state_file.string() +
                                       " could not be read; new addresses will be made.");
    }
  }

  // Writes the whole state each time. A failure is logged and not thrown, so the change still
  // holds in memory for this run and the caller goes on.
  void save() const {
    ordered_json j;
    j["port"] = wanted_port;
    j["keys"] = ordered_json::object();
    for (const auto& [label, key] : keys) j["keys"][label] = key;
    j["sources"] = ordered_json::array();
    for (const auto& s : sources) j["sources"].push_back({{"label", s.label}, {"width", s.width}, {"height", s.height}});
    try {
      files::write_atomic(opts.state_file, j.dump(2));
      // The file holds the keys, so only its owner may read it. With ec, a file system that cannot
      // set permissions causes no exception.
      std::error_code ec;
      std::filesystem::permissions(opts.state_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                   ec);
    } catch (const std::exception& e) {
      applog::write(applog::kError, std::string("The browser source settings could not be saved: ") + e.what());
    }
  }

  // The pointer is good only while mutex is held and sources is unchanged: adding or erasing an
  // element can move the others.
  const SourceScreen* find_source(const std::string& label) const {
    for (const auto& s : sources)
      if (s.label == label) return &s;
    return nullptr;
  }

  // The first question for a label makes its key and saves it, so later calls, and runs after a
  // restart, give the same address.
  std::string key_of(const std::string& label) {
    auto it = keys.find(label);
    if (it != keys.end()) return it->second;
    const std::string key = web::new_token();
    keys[label] = key;
    save();
    return key;
  }

  std::string url_locked(const std::string& label) {
    const std::string key = key_of(label);
    // With no server running, the address names the port it is meant to have: port 0 and
    // wanted_port 8123 give 8123.
    return "http://127.0.0.1:" + std::to_string(port > 0 ? port : wanted_port) + std::string(kSourcePrefix) + label +
           "?key=" + key;
  }

  // ---- requests ----

  // The key shown by the request, checked against the label's in constant time. A label
  // without a key is compared against a fresh token, so the answer takes as long.
  bool key_ok(const std::string& label, const httplib::Request& req) {
    const std::string given = req.has_param("key") ? req.get_param_value("key") : std::string();
    std::string wanted;
    {
      // The key is copied out, so the comparison runs without holding up the others that need
      // mutex.
      std::lock_guard lock(mutex);
      const auto it = keys.find(label);
      wanted = it == keys.end() ? std::string() : it->second;
    }
    const bool match = web::same_token(given, wanted.empty() ? web::new_token() : wanted);
    // The second test is what refuses a label without a key: its comparison was only made for the
    // time it takes.
    return match && !wanted.empty();
  }

  // Runs before routing on every request. Handled ends the request with the refusal already in
  // res; Unhandled lets it go on to serve().
  httplib::Server::HandlerResponse guard(const httplib::Request& req, httplib::Response& res) const {
    using HR = httplib::Server::HandlerResponse;
    int p;
    {
      std::lock_guard lock(mutex);
      p = port;
    }
    if (!web::host_allowed(req.get_header_value("Host"), p)) {
      refuse(res, 403, "Forbidden: this address is only for this computer.");
      return HR::Handled;
    }
    if (http_answers::from_another_origin(req, req.get_header_value("Host"))) {
      refuse(res, 403, "Forbidden");
      return HR::Handled;
    }
    return HR::Unhandled;
  }

  void serve(const httplib::Request& req, httplib::Response& res) {
    // Uses the raw target, not httplib's decoded path, because media names are compared in their
    // percent-encoded form. For /source/out-1/media/a%20b.png?key=K the label is out-1 and
    // serve_media() gets a%20b.png.
    const std::string path = req.target.substr(0, req.target.find_first_of("?#"));
    if (!path.starts_with(kSourcePrefix)) return serve_file(path, res);
    const std::string rest = path.substr(kSourcePrefix.size());
    const std::size_t slash = rest.find('/');
    const std::string label = rest.substr(0, slash);
    // An unknown label and a wrong key get the same answer, so it does not tell which labels
    // exist.
    if (!is_source_label(label) || !key_ok(label, req))
      return refuse(res, 403, "Forbidden: this browser source address is not valid (its key may have been replaced).");
    // Only after the key has matched: from here the connection is kept for more requests and no
    // longer counts among the few untrusted ones.
    GuardedServer::trust_connection();
    if (slash == std::string::npos) return send_file("/source.html", res);
    const std::string what = rest.substr(slash + 1);
    if (what == "events") return serve_events(label, res);
    if (what.starts_with("media/")) return serve_media(label, what.substr(6), req, res);
    refuse(res, 404, "Not found");
  }

  void serve_file(const std::string& path, httplib::Response& res) const {
    // An entry ending in a slash covers all below it, any other only itself: /css/a.css is listed,
    // while of /js/core/ only dom.js is. The path is still as the client sent it, and
    // resolve_page() decides afterwards what file it names.
    const bool listed = std::any_of(std::begin(kPageFiles), std::end(kPageFiles), [&](std::string_view f) {
      return f.back() == '/' ? path.starts_with(f) : path == f;
    });
    if (!listed) return refuse(res, 404, "Not found");
    send_file(path, res);
  }

  void send_file(const std::string& path, httplib::Response& res) const {
    const auto r = web::resolve_page(opts.ui, path);
    if (r.access == web::Access::not_found) return refuse(res, 404, "Not found");
    if (r.access != web::Access::ok) return refuse(res, 403, "Forbidden");
    // Read whole into memory, which suits small program files; media goes through
    // serve_media_file(), which streams.
    std::ifstream in(r.file, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    common_headers(res);
    res.set_content(content, web::mime_type(r.file));
  }

  void serve_media(const std::string& label, const std::string& encoded, const httplib::Request& req,
                   httplib::Response& res) {
    {
      // The name must match, character for character, what rewrite() stored: a%20b.png is found,
      // another spelling of the same file is not. The lock covers this lookup only, so sending a
      // long video does not block the console.
      std::lock_guard lock(mutex);
      const auto it = shown_media.find(label);
      if (it == shown_media.end() || (!it->second.first.count(encoded) && !it->second.second.count(encoded)))
        return refuse(res, 403, "Forbidden: this screen does not show that file.");
    }
    common_headers(res);
    const auto access = serve_media_file(opts.media, encoded, req, res);
    if (access == web::Access::not_found) return refuse(res, 404, "Not found");
    if (access != web::Access::ok) return refuse(res, 403, "Forbidden");
  }

  void serve_events(const std::string& label, httplib::Response& res) {
    // Room in the hub is claimed before the connection is taken: once it is taken the server drops
    // res, and a refusal would never reach the page.
    auto stream = hub.open(label);
    if (!stream) return refuse(res, 503, "Too many browser source pages are open.");
    const int fd = GuardedServer::take_connection();
    if (fd < 0) {
      // Gives back the stream claimed above. The connection still belongs to the server here, so
      // the refusal can be sent.
      hub.discard(stream);
      return refuse(res, 500, "The event stream could not be opened.");
    }
    // The server no longer sends res; its headers are filled in only for attach(), which receives
    // them with the socket.
    common_headers(res);
    // mutex is not held here, so a receiver that calls deliver() or url() in turn does not lock
    // up.
    if (opts.tell_console) opts.tell_console("source:ready", ordered_json{{"label", label}});
    hub.attach(fd, res.headers, std::move(stream), [this](const std::string& gone) {
      if (opts.tell_console) opts.tell_console("source:gone", ordered_json{{"label", gone}});
    });
  }

  // ---- what the console sends (mutex held) ----

  // Media addresses of the console become this server's, for this screen and its key;
  // the files they name are the ones the page may read.
  void rewrite(ordered_json& j, const std::string& label, const std::string& key, std::set<std::string>& media) const {
    // Walks the whole payload in place; object values are changed, object names are not.
    if (j.is_string()) {
      std::string s = j.get<std::string>();
      bool changed = false;
      for (const auto& base : opts.asset_bases) {
        if (base.empty()) continue;
        std::size_t at = 0;
        while ((at = s.find(base, at)) != std::string::npos) {
          const std::size_t start = at + base.size();
          // A name ends at a query, fragment, quote, bracket or space, so addresses inside CSS
          // work too. With base B, url("Ba.png") for out-1 becomes
          // url("/source/out-1/media/a.png?key=K") and a.png is noted as readable.
          const std::size_t end = s.find_first_of("?#\"') ", start);
          const std::string file = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
          media.insert(file);
          const std::string ours = std::string(kSourcePrefix) + label + "/media/" + file + "?key=" + key;
          s.replace(at, (end == std::string::npos ? s.size() : end) - at, ours);
          // Goes on behind the inserted text, so that it is not searched for the same base again.
          at += ours.size();
          changed = true;
        }
      }
      if (changed) j = s;
    } else if (j.is_array() || j.is_object()) {
      for (auto& v : j) rewrite(v, label, key, media);
    }
  }

  // ---- the server (server_mutex held, mutex not: stopping a server waits for its
  // handlers, which take mutex) ----

  // A server listening on `wanted` (0: any free port), or null with why in `why`.
  std::unique_ptr<GuardedServer> bind(int wanted, int& got, std::string& why) {
    // Nothing is answered yet: the routes are complete before the port is bound, and serving
    // starts in install(). refuse_other_bodies() has to come after every route.
    auto s = std::make_unique<GuardedServer>(limits);
    s->set_pre_routing_handler([this](const auto& req, auto& res) { return guard(req, res); });
    s->Get(".*", [this](const auto& req, auto& res) { serve(req, res); });
    s->refuse_other_bodies();
    got = s->bind_alone("127.0.0.1", wanted);
    if (got > 0) return s;
    why = wanted == 0 ? "No port on 127.0.0.1 is free for the browser sources."
                      : "Port " + std::to_string(wanted) +
                            " on 127.0.0.1 is in use by another program, so the browser sources cannot be served "
                            "there. Choose another port.";
    return nullptr;
  }

  // Puts the new server in place of the old one (which stops) and starts it.
  void install(std::unique_ptr<GuardedServer> s, int at) {
    std::unique_ptr<GuardedServer> old;
    std::thread old_listener;
    {
      std::lock_guard lock(mutex);
      // The old server is only moved out under the lock and stopped after it. Stopping waits for
      // handlers that may themselves be waiting for mutex, so doing it inside would lock up.
      old = std::exchange(server, std::move(s));
      old_listener = std::exchange(listener, std::thread());
      // Set before the new server runs, because guard() checks the Host of its very first request
      // against this port.
      port = at;
      problem.clear();
    }
    if (old) {
      old->stop();
      if (old_listener.joinable()) old_listener.join();
    }
    listener = server->serve_in_thread();
    applog::write(applog::kInfo, "browser sources listening on 127.0.0.1:" + std::to_string(at));
  }

  void stop_server() {
    // Does nothing when no server was ever bound. As in install(), the stop happens with mutex
    // released.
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

  // Where both are needed this one is locked before mutex; the opposite order in one place could
  // leave two threads waiting for each other.
  std::mutex server_mutex;  // one change of server at a time
};

ServerLimits SourceServer::default_limits() {
  ServerLimits limits;
  limits.max_body = 0;  // nothing here takes a body
  limits.connections_per_client = 64;
  // An open event stream does not use one of these, since serve_events() takes its connection
  // away; they serve pages, files and media.
  limits.max_threads = 96;
  // Each page shows its key in every request.
  limits.untrusted_connections = 8;
  return limits;
}

SourceServer::SourceServer(Options options) : SourceServer(std::move(options), default_limits()) {}

SourceServer::SourceServer(Options options, const ServerLimits& limits)
    : m(std::make_unique<Impl>(std::move(options), limits)) {
  // A port that cannot be had does not throw: the program starts anyway, status() reports the
  // problem, and set_port() can bring the server up later.
  std::lock_guard server_lock(m->server_mutex);
  int wanted;
  {
    // Released again before install(), which locks mutex itself.
    std::lock_guard lock(m->mutex);
    m->load();
    wanted = m->wanted_port;
  }
  std::string why;
  int at = 0;
  if (auto s = m->bind(wanted, at, why)) {
    m->install(std::move(s), at);
    std::lock_guard lock(m->mutex);
    // A port taken for the first time is kept, so the addresses work after a restart.
    if (m->wanted_port != at || !std::filesystem::exists(m->opts.state_file)) {
      // With a default port of 0 the system picks one, say 50123, and that number is what the next
      // run asks for.
      m->wanted_port = at;
      m->save();
    }
  } else {
    applog::write(applog::kError, why);
    std::lock_guard lock(m->mutex);
    m->problem = why;
  }
}

SourceServer::~SourceServer() {
  // Streams taken from the server are not ended by stopping it, so the hub has to end them, while
  // the Impl their callbacks use still exists.
  m->hub.shut_down();
  std::lock_guard server_lock(m->server_mutex);
  m->stop_server();
}

int SourceServer::port() const {
  std::lock_guard lock(m->mutex);
  return m->port;
}

void SourceServer::deliver(const std::string& label, const std::string& event, const ordered_json& payload) {
  // A source page hears what its screen shows, nothing else of the console; it hears it
  // under the names an output window does.
  if (event != "source:state" && event != "source:video") return;
  if (!is_source_label(label)) return;
  const bool is_state = event == "source:state";
  // Each screen needs its own addresses and key in the text, so the caller's payload stays as it
  // is.
  ordered_json copy = payload;
  {
    std::lock_guard lock(m->mutex);
    const auto key = m->keys.find(label);
    if (key == m->keys.end()) return;  // never given an address: no page can be listening
    if (is_state) {
      std::set<std::string> media;
      m->rewrite(copy, label, key->second, media);
      auto& shown = m->shown_media[label];
      // What was current becomes the previous set. After states showing a.png, b.png and c.png in
      // turn, b and c may be read and a is refused.
      shown.second = std::move(shown.first);
      shown.first = std::move(media);
    } else {
      // A video event does not widen what may be read: a file it names is served only if one of
      // the last two states named it too.
      std::set<std::string> unused;
      m->rewrite(copy, label, key->second, unused);
    }
  }
  // Pushed last, so a page that asks for a new file the moment it hears of it already finds it
  // allowed.
  m->hub.push(&label, is_state ? "output:state" : "output:video", copy);
}

// May write the state file, since the first address of a label makes its key. A source-only label
// must have been added; an out- label needs no entry.
std::string SourceServer::url(const std::string& label) {
  if (!is_source_label(label)) throw core::CommandError("\"" + label + "\" is not a screen.");
  std::lock_guard lock(m->mutex);
  if (is_source_only_label(label) && !m->find_source(label))
    throw core::CommandError("There is no browser source \"" + label + "\".");
  return m->url_locked(label);
}

std::string SourceServer::new_key(const std::string& label) {
  if (!is_source_label(label)) throw core::CommandError("\"" + label + "\" is not a screen.");
  std::string out;
  {
    std::lock_guard lock(m->mutex);
    if (is_source_only_label(label) && !m->find_source(label))
      throw core::CommandError("There is no browser source \"" + label + "\".");
    // key_ok() looks the key up on every request, so the old one also stops working for media of a
    // page that is already loaded.
    m->keys[label] = web::new_token();
    m->save();
    out = m->url_locked(label);
  }
  // Pages open with the old key stop now; when they try again their key is refused.
  m->hub.end_streams(label);
  return out;
}

ordered_json SourceServer::status() {
  std::lock_guard lock(m->mutex);
  ordered_json j;
  // With port 0 and wanted_port 8123 this reports 8123 with listening false, so the console can
  // name the port that failed.
  j["port"] = m->port > 0 ? m->port : m->wanted_port;
  j["listening"] = m->port > 0;
  j["problem"] = m->problem.empty() ? ordered_json(nullptr) : ordered_json(m->problem);
  j["sources"] = ordered_json::array();
  for (const auto& s : m->sources) j["sources"].push_back({{"label", s.label}, {"width", s.width}, {"height", s.height}});
  return j;
}

ordered_json SourceServer::add_source(std::int64_t width, std::int64_t height) {
  if (width < 16 || width > 7680 || height < 16 || height > 4320)
    throw core::CommandError("A browser source is between 16×16 and 7680×4320 pixels.");
  std::lock_guard lock(m->mutex);
  if (m->sources.size() >= kMaxSources)
    throw core::CommandError("There are already " + std::to_string(kMaxSources) + " browser sources.");
  // Takes the lowest free number: beside src-1 and src-3 the new one is src-2. Numbers of removed
  // sources are therefore used again.
  int n = 1;
  while (m->find_source("src-" + std::to_string(n))) ++n;
  SourceScreen s{"src-" + std::to_string(n), width, height};
  m->sources.push_back(s);
  m->keys[s.label] = web::new_token();  // never an old key of a removed one
  m->save();
  return {{"label", s.label}, {"width", s.width}, {"height", s.height}};
}

void SourceServer::remove_source(const std::string& label) {
  {
    std::lock_guard lock(m->mutex);
    const auto before = m->sources.size();
    std::erase_if(m->sources, [&](const SourceScreen& s) { return s.label == label; });
    // Thrown before the key is touched, so naming an out- screen here, which is never in the list,
    // leaves its address working.
    if (m->sources.size() == before) throw core::CommandError("There is no browser source \"" + label + "\".");
    // Without its key the label is refused by key_ok() and skipped by deliver(), so no page can
    // come back once its stream is ended below.
    m->keys.erase(label);
    m->shown_media.erase(label);
    m->save();
  }
  m->hub.end_streams(label);
}

ordered_json SourceServer::set_port(int port) {
  if (port < 0 || port > 65535) throw core::CommandError("A port is a number from 1 to 65535.");
  {
    std::lock_guard server_lock(m->server_mutex);
    int now;
    {
      std::lock_guard lock(m->mutex);
      now = m->port;
    }
    // 0 always moves to a fresh port. The port already in use is not bound again, as this
    // program's own server would make it look taken.
    if (port == 0 || port != now) {
      // The old server goes on serving until the new one has its port. Pages open at the
      // old address keep their streams; a new page needs the new address.
      std::string why;
      int at = 0;
      auto s = m->bind(port, at, why);
      // Nothing has been changed yet, so after a refusal the old server and the saved port stay as
      // they were.
      if (!s) throw core::CommandError(why);
      m->install(std::move(s), at);
    }
    std::lock_guard lock(m->mutex);
    // Stores the port really obtained, so a request for 0 is saved as a fixed number.
    m->wanted_port = m->port;
    m->save();
  }
  // Outside the block because status() locks mutex itself.
  return status();
}

// Lends the app a bare pointer for as long as this object lives, so it must be destroyed before
// the sources: declare it after them.
SourcesInUse::SourcesInUse(app::AppState& app, ScreenSources& sources) : m_app(app) { m_app.sources = &sources; }

SourcesInUse::~SourcesInUse() { m_app.sources = nullptr; }

}  // namespace shell
