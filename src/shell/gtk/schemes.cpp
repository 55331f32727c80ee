/*
 * Answers the requests pages make through the app scheme. serve_app reduces the URI to a local
 * path and routes it: bridge, emit and dialog paths need a POST and go on once their body has been
 * read, while the config script and UI files are answered directly. Commands go through invoke to
 * the host and come back to the main thread. Answers are sent by respond, which adds the common
 * headers.
 */
#include "shell/gtk/desktop_shell.h"

namespace shell {

namespace {

// The largest request body a page may send (a thumbnail is at most 600 kB).
constexpr std::size_t kMaxBody = 64u << 20;

}  // namespace

void respond(WebKitURISchemeRequest* request, int status, const std::string& type, std::string body,
             const std::vector<std::pair<std::string, std::string>>& headers) {
  const gsize size = body.size();
  // The stream may be read after this function returns, so it gets its own copy of the body, freed
  // with g_free. g_malloc(0) returns null, hence at least one byte.
  gchar* copy = static_cast<gchar*>(g_malloc(size ? size : 1));
  if (size) memcpy(copy, body.data(), size);
  Ref<GInputStream> stream = Ref<GInputStream>::adopt(g_memory_input_stream_new_from_data(copy, size, g_free));
  Ref<WebKitURISchemeResponse> response =
      Ref<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // The header list replaces the response's headers, so it repeats the content type.
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Content-Type", type.c_str());
  soup_message_headers_append(h, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(h, "Cache-Control", "no-store");
  for (const auto& [k, v] : headers) soup_message_headers_append(h, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), h);  // takes h
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void respond_text(WebKitURISchemeRequest* request, int status, const std::string& text) {
  respond(request, status, "text/plain; charset=utf-8", text);
}

namespace {

// The URI's path (still percent-encoded) for our host, or nullopt for any other host.
std::optional<std::string> local_path(WebKitURISchemeRequest* request, const char* scheme) {
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string prefix = std::string(scheme) + "://localhost";
  if (uri.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  uri = uri.substr(prefix.size());
  // Query and fragment are cut off: "/a.js?v=2#t" becomes "/a.js".
  uri = uri.substr(0, uri.find_first_of("?#"));
  if (uri.empty()) uri = "/";
  // The prefix test alone would accept a longer host name or a port, as in "localhost:80/x";
  // requiring a slash next rejects both.
  if (uri.front() != '/') return std::nullopt;
  return uri;
}

// Names are lowered so that lookups such as "content-type" work however the header was spelled. A
// repeated header keeps its last value.
std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request) {
  std::map<std::string, std::string> out;
  SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request);
  if (h == nullptr) return out;
  soup_message_headers_foreach(
      h,
      [](const char* name, const char* value, gpointer data) {
        (*static_cast<std::map<std::string, std::string>*>(data))[strings::ascii_lower(name)] = value;
      },
      &out);
  return out;
}

}  // namespace

void GtkShell::on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<GtkShell*>(data)->serve_app(request);
}

void GtkShell::invoke(const Ref<WebKitURISchemeRequest>& request, const std::string& path, std::string body) {
  bridge::Call call;
  // The command name is what follows the prefix, decoded; if decoding fails it is the empty
  // string.
  call.command = web::percent_decode(path.substr(web::kIpcPrefix.size())).value_or("");
  call.headers = request_headers(request.get());
  call.content_type = call.headers.count("content-type") ? call.headers.at("content-type") : "";
  call.body = std::move(body);
  // The command runs on a worker; the answer is sent from the main thread. The request
  // reference moves into the main-thread closure, so the last unref (which may finalize
  // the request) happens there, not on the worker.
  m_host->invoke(std::move(call), [this, held = request](std::string envelope) mutable {
    run_on_main([held = std::move(held), envelope = std::move(envelope)] {
      respond(held.get(), 200, "application/json; charset=utf-8", envelope);
    });
  });
}

void GtkShell::serve_app(WebKitURISchemeRequest* request) {
  const auto path = local_path(request, web::kAppScheme);
  if (!path) return respond_text(request, 403, "Forbidden");
  // A missing method counts as GET, so it is refused on the paths that need POST.
  const char* m = webkit_uri_scheme_request_get_http_method(request);
  const std::string method = m ? m : "GET";

  const bool ipc = path->rfind(web::kIpcPrefix, 0) == 0;
  if (ipc || *path == web::kEmitPath || *path == web::kDialogPath) {
    if (method != "POST") return respond_text(request, 405, "Method Not Allowed");
    // The callback may run after serve_app has returned, so it holds a reference to the request
    // and its own copies of path and ipc.
    Ref<WebKitURISchemeRequest> held = Ref<WebKitURISchemeRequest>::share(request);
    gtk::BodyReader::start(request, kMaxBody, [this, held, path = *path, ipc](std::string body, bool too_large) {
      // An oversized body is reported as status 200 with an error envelope, the same form in which
      // serve_dialog reports a bad request.
      if (too_large)
        return respond(held.get(), 200, "application/json; charset=utf-8",
                       bridge::error_envelope("The request is too large."));
      // The order matters: whatever is neither a command nor an emit must be the dialog path, as
      // the outer condition admits nothing else.
      if (ipc) return invoke(held, path, std::move(body));
      if (path == web::kEmitPath)
        return respond(held.get(), 200, "application/json; charset=utf-8", m_host->page_emit(body));
      serve_dialog(held.get(), body);
    });
    return;
  }
  // The script is generated for each request, since it carries the media server's base URL. It is
  // matched before the page lookup, so a UI file at the same path would not be served.
  if (*path == web::kConfigPath)
    return respond(request, 200, "text/javascript; charset=utf-8", web::config_script(web::ShellKind::desktop, web::trace_enabled(), m_media_server->base_url()));

  const auto r = web::resolve_page(m_ui, *path);
  if (r.access == web::Access::not_found) return respond_text(request, 404, "Not found");
  // Any other refusal from resolve_page becomes 403, so the file is opened only when access is ok.
  if (r.access != web::Access::ok) return respond_text(request, 403, "Forbidden");
  std::ifstream in(r.file, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The content policy goes out with each UI file, whatever its type; the generated script and the
  // bridge answers do not carry it.
  respond(request, 200, web::mime_type(r.file), std::move(content), {{"Content-Security-Policy", m_content_policy}});
}

}  // namespace shell
