#pragma once
// The few GTK and WebKitGTK calls whose spelling differs between versions, and the RAII
// owners for the GLib objects the desktop shell holds. Private to shell/gtk.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <utility>

namespace shell::gtk {

// Owns one reference to a GObject.
template <class T>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller owns (a "transfer full" return value).
  static Ref adopt(T* p) {
    Ref r;
    r.m_p = p;
    return r;
  }
  // Adds a reference of its own.
  static Ref share(T* p) {
    Ref r;
    r.m_p = p ? static_cast<T*>(g_object_ref(p)) : nullptr;
    return r;
  }
  Ref(Ref&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      reset();
      m_p = std::exchange(o.m_p, nullptr);
    }
    return *this;
  }
  Ref(const Ref& o) : m_p(o.m_p ? static_cast<T*>(g_object_ref(o.m_p)) : nullptr) {}
  Ref& operator=(const Ref& o) {
    if (this != &o) *this = Ref::share(o.m_p);
    return *this;
  }
  ~Ref() { reset(); }
  void reset() {
    if (m_p) g_object_unref(std::exchange(m_p, nullptr));
  }
  T* get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};

// Runs a script in the page's main world without waiting for its result.
inline void run_script(WebKitWebView* view, const std::string& script) {
#if WEBKIT_CHECK_VERSION(2, 40, 0)
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
#else
  webkit_web_view_run_javascript(view, script.c_str(), nullptr, nullptr, nullptr);
#endif
}

// Reads the request body of a custom-scheme request (POST) without blocking: the bytes
// come from the web process through this same main loop, so a blocking read could wait
// for ever. Calls done(body, too_large) on the main thread.
class BodyReader {
 public:
  using Done = std::function<void(std::string body, bool too_large)>;
  static void start(WebKitURISchemeRequest* request, std::size_t limit, Done done) {
    GInputStream* raw = nullptr;
#if WEBKIT_CHECK_VERSION(2, 40, 0)
    raw = webkit_uri_scheme_request_get_http_body(request);
#endif
    if (raw == nullptr) {
      done({}, false);
      return;
    }
    auto* reader = new BodyReader{Ref<GInputStream>::adopt(raw), limit, std::move(done), {}};
    reader->next();
  }

 private:
  BodyReader(Ref<GInputStream> s, std::size_t l, Done d, std::string b)
      : stream(std::move(s)), limit(l), done(std::move(d)), body(std::move(b)) {}
  void next() {
    g_input_stream_read_bytes_async(stream.get(), 65536, G_PRIORITY_DEFAULT, nullptr, &BodyReader::on_read, this);
  }
  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<BodyReader*>(data);
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
    gsize n = 0;
    const auto* p = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &n)) : nullptr;
    if (n > 0) self->body.append(p, n);
    if (bytes) g_bytes_unref(bytes);
    const bool too_large = self->body.size() > self->limit;
    if (n > 0 && !too_large) {
      self->next();
      return;
    }
    Done done = std::move(self->done);
    std::string body = std::move(self->body);
    delete self;
    done(std::move(body), too_large);
  }

  Ref<GInputStream> stream;
  std::size_t limit;
  Done done;
  std::string body;
};

}  // namespace shell::gtk
