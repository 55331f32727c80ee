// What the browser shell answers: the guard every request passes first (Host, Origin,
// token), the event stream, the command bridge, page-sent events, media and the pages.
#include <fstream>
#include <future>
#include <memory>

#include "shell/http/browser_shell.h"
#include "shell/http/media_files.h"
#include "shell/http/page_answers.h"

namespace shell {

namespace {

// Splits the header at each semicolon, drops leading spaces and returns what follows the name and
// its equals sign. With "a=1; b=22" and the name "b", the first item ends at 3, the second is
// trimmed to "b=22" and the result is "22". Requiring the equals sign right after the name keeps
// "ab" from matching "abc=1". The first match wins; a missing cookie gives an empty string.
std::string cookie_value(const std::string& header, const std::string& name) {
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string item = header.substr(pos, end - pos);
    const std::size_t first = item.find_first_not_of(' ');
    item = first == std::string::npos ? "" : item.substr(first);
    if (item.size() > name.size() && item.compare(0, name.size(), name) == 0 && item[name.size()] == '=')
      return item.substr(name.size() + 1);
    pos = end + 1;
  }
  return {};
}

void set_common_headers(httplib::Response& res) {
  http_answers::set_common_headers(res, web::content_policy(web::ShellKind::browser));
}

void refuse(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  set_common_headers(res);
  res.set_content(text, "text/plain; charset=utf-8");
}

}  // namespace

// The server tries routes in the order they are added, so the narrow patterns come before the wide
// ones: a command name with a hyphen or more than 64 characters falls through to the "command not
// found" route, and the page route, which matches any path, is the last GET added here.
void HttpShell::add_routes(GuardedServer& server, Host& host) {
  server.set_pre_routing_handler([this](const auto& req, auto& res) { return guard(req, res); });
  server.Get(std::string(web::kEventsPath), [this](const auto& req, auto& res) { serve_events(req, res); });
  // Bodies are read through the server's reader: never past its limit, in one buffer.
  server.Post(std::string(web::kIpcPrefix) + "([A-Za-z0-9_]{1,64})",
              [this, &host, &server](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader) {
                std::string body;
                // When the body could not be read the command is not run; the response only gains
                // the common headers.
                if (!server.read_body(req, res, reader, body)) return set_common_headers(res);
                serve_invoke(req, res, host, std::move(body));
              });
  server.Post(std::string(web::kIpcPrefix) + ".*",
              [&server](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                std::string body;
                set_common_headers(res);
                if (!server.read_body(req, res, reader, body)) return;
                res.set_content(bridge::error_envelope("command not found"), "application/json; charset=utf-8");
              });
  server.Post(std::string(web::kEmitPath),
              [&host, &server](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) {
                std::string body;
                set_common_headers(res);
                if (!server.read_body(req, res, reader, body)) return;
                res.set_content(host.page_emit(body), "application/json; charset=utf-8");
              });
  if (m_uploads) add_upload_routes(server, *m_uploads, set_common_headers);
  server.Get(std::string(web::kAssetPrefix) + ".*", [this](const auto& req, auto& res) { serve_asset(req, res); });
  server.Get(R"(/.*)", [this](const auto& req, auto& res) { serve_page(req, res); });
  server.refuse_other_bodies();
}

// Handled ends the request with the response as filled in here, and Unhandled lets it go on to its
// route. Host and Origin are checked before any token. A token in the address takes precedence
// over the cookie, so a wrong one is refused even when the cookie is right.
httplib::Server::HandlerResponse HttpShell::guard(const httplib::Request& req, httplib::Response& res) {
  using HR = httplib::Server::HandlerResponse;
  if (!web::host_allowed(req.get_header_value("Host"), m_port)) {
    refuse(res, 403, "Forbidden: this address is only for this computer.");
    return HR::Handled;
  }
  if (http_answers::from_another_origin(req, req.get_header_value("Host"))) {
    refuse(res, 403, "Forbidden");
    return HR::Handled;
  }
  if (req.has_param("token")) {
    if (!web::same_token(req.get_param_value("token"), m_token)) {
      refuse(res, 403, "Forbidden: the address is not valid (it changes every time the program starts).");
      return HR::Handled;
    }
    GuardedServer::trust_connection();
    // Only a GET can be redirected without loss: after a 303 the browser asks again with GET,
    // which would drop a posted body.
    if (req.method != "GET") return HR::Unhandled;
    // Swap the token in the address for a cookie, so it does not stay in the address
    // bar, the history or a copied link.
    const std::string path = req.target.substr(0, req.target.find('?'));
    // "/?token=T&label=main" becomes "/index.html?label=main". Other parameters are dropped, and
    // the label is added unescaped, which is why it must pass is_valid_label first.
    std::string location = path == "/" ? "/index.html" : path;
    if (req.has_param("label") && is_valid_label(req.get_param_value("label")))
      location += "?label=" + req.get_param_value("label");
    res.status = 303;
    res.set_header("Set-Cookie", m_cookie + "=" + m_token + "; Path=/; HttpOnly; SameSite=Strict");
    res.set_header("Location", location);
    set_common_headers(res);
    return HR::Handled;
  }
  if (!web::same_token(cookie_value(req.get_header_value("Cookie"), m_cookie), m_token)) {
    refuse(res, 403, "Forbidden: open the address the program printed when it started.");
    return HR::Handled;
  }
  GuardedServer::trust_connection();
  return HR::Unhandled;
}

void HttpShell::serve_events(const httplib::Request& req, httplib::Response& res) {
  const std::string label = req.has_param("label") ? req.get_param_value("label") : "main";
  if (!is_valid_label(label)) {
    refuse(res, 400, "Invalid window label.");
    return;
  }
  // Registered before the response starts, so once the page sees the stream open,
  // every event addressed to it reaches it.
  auto stream = m_hub.open(label);
  // The hub gives no stream when it is stopping or already holds its maximum.
  if (!stream) {
    refuse(res, 503, "Too many pages are open.");
    return;
  }
  // The hub's own thread writes the stream from here on: an open page holds no server
  // thread.
  const int fd = GuardedServer::take_connection();
  // The stream is already registered by now. Without discard it would go on collecting events and
  // count against the hub's limit, since the writer skips a stream that has no socket.
  if (fd < 0) {
    m_hub.discard(stream);
    refuse(res, 500, "The event stream could not be opened.");
    return;
  }
  // Queued before attach, so that it stands ahead of the stream_closed task for the same stream.
  // The other way round, stream_closed would find nothing to count down and the window would keep
  // a stream that is gone.
  run_on_main([this, label, stream] { stream_opened(label, stream); });
  set_common_headers(res);
  // attach copies res.headers into the response head it writes itself, so the common headers must
  // be set before this call. The callback comes from the hub's writer thread and therefore only
  // posts to the main thread, which owns m_windows.
  m_hub.attach(fd, res.headers, std::move(stream), [this](const std::string& closed) {
    run_on_main([this, closed] { stream_closed(closed); });
  });
}

// Holds this server thread until the worker has answered, then adds what the main thread knows
// about new windows.
void HttpShell::serve_invoke(const httplib::Request& req, httplib::Response& res, Host& host, std::string body) {
  set_common_headers(res);
  bridge::Call call;
  call.command = req.matches[1];
  call.content_type = req.get_header_value("Content-Type");
  // An import that names files a page brought in: their copies go once it has used them.
  const std::string args = m_uploads && req.matches[1].str().starts_with("import_") ? body : std::string();
  // Moved only after args has taken its copy, which is made for import commands alone because a
  // body can be large.
  call.body = std::move(body);
  for (const auto& [name, value] : req.headers) call.headers.emplace(name, value);
  // Shared because std::function needs a callable it can copy, and a promise can only be moved.
  auto promise = std::make_shared<std::promise<std::string>>();
  auto answer = promise->get_future();
  host.invoke(std::move(call), [promise](std::string envelope) { promise->set_value(std::move(envelope)); });
  std::string answer_body;
  try {
    // If the job is destroyed without being run, the promise goes with it and get() throws
    // future_error instead of waiting forever.
    answer_body = answer.get();
  } catch (const std::future_error&) {
    answer_body = bridge::error_envelope("The program is shutting down.");
  }
  if (!args.empty()) m_uploads->release_after(req.matches[1].str(), args, answer_body);
  // Windows this command opened: the calling page opens their pages itself.
  try {
    // The window list belongs to the main thread, so it is read there, after the command has
    // finished. take_pending marks what it returns as handed out, so no second caller is told to
    // open the same window. If the main loop has stopped, this throws and the answer goes out
    // without the header.
    const ordered_json opens = call_on_main(*this, [this] { return take_pending(); });
    if (!opens.empty()) res.set_header("X-Candlewick-Open", opens.dump(-1, ' ', true));
  } catch (const std::exception&) {
  }
  res.set_content(answer_body, "application/json; charset=utf-8");
}

void HttpShell::serve_asset(const httplib::Request& req, httplib::Response& res) {
  const std::string target = req.target.substr(0, req.target.find('?'));
  set_common_headers(res);
  // On ok the response has been filled in by serve_media_file, so only the other results are
  // handled below.
  const auto access = serve_media_file(m_media, std::string_view(target).substr(web::kAssetPrefix.size()), req, res);
  if (access == web::Access::not_found) return refuse(res, 404, "Not found");
  if (access != web::Access::ok) return refuse(res, 403, "Forbidden");
}

void HttpShell::serve_page(const httplib::Request& req, httplib::Response& res) {
  const std::string path = req.target.substr(0, req.target.find('?'));
  // Answered before the lookup in m_ui, because this script is generated for each request and not
  // read from a file.
  if (path == web::kConfigPath) {
    set_common_headers(res);
    res.set_content(web::config_script(web::ShellKind::browser, web::trace_enabled()), "text/javascript; charset=utf-8");
    return;
  }
  if (path == "/") {
    res.status = 303;
    res.set_header("Location", "/index.html");
    return;
  }
  const auto r = web::resolve_page(m_ui, path);
  if (r.access == web::Access::not_found) return refuse(res, 404, "Not found");
  if (r.access != web::Access::ok) return refuse(res, 403, "Forbidden");
  std::ifstream in(r.file, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  set_common_headers(res);
  res.set_content(content, web::mime_type(r.file));
}

}  // namespace shell
