#include "util/http_get.h"

#include <curl/curl.h>

#include <cctype>
#include <exception>
#include <memory>
#include <mutex>
#include "util/strings.h"

namespace net {
namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const noexcept { curl_url_cleanup(u); }
};

std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

// A Location header resolved against the URL it came from; relative forms are allowed by
// HTTP. Unresolvable text stays as it is, and the callers' base checks refuse it.
std::string resolve(const std::string& base, const std::string& location) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return location;
  if (curl_url_set(u.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) return location;
  char* out = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK || !out) return location;
  std::string resolved(out);
  curl_free(out);
  return resolved;
}

struct Transfer {
  CURL* curl = nullptr;
  std::string url;
  const std::function<bool(const Head&)>* on_head = nullptr;
  const std::function<void(std::string_view)>* on_body = nullptr;
  Head head;
  bool head_seen = false;
  bool stopped = false;             // the callbacks asked to stop: not a failure
  std::optional<std::chrono::steady_clock::time_point> deadline;
  bool late = false;                // stopped at the deadline
  std::exception_ptr error;         // thrown by a callback

  // Called with the head once: before the first body byte, or after a bodiless answer.
  bool deliver_head() {
    head_seen = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
    if (head.location) head.redirect_url = resolve(url, *head.location);
    return (*on_head)(head);
  }
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    t->head = Head{};  // a new response (after an interim 1xx): forget the earlier headers
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    const std::string name = strings::ascii_lower(trim(line.substr(0, colon)));
    std::string value = trim(line.substr(colon + 1));
    if (name == "location") t->head.location = std::move(value);
    else if (name == "content-length") t->head.content_length = std::move(value);
  }
  return size * count;
}

size_t on_body_bytes(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  try {
    if (!t->head_seen && !t->deliver_head()) {
      t->stopped = true;
      return 0;  // stops the transfer
    }
    (*t->on_body)(std::string_view(data, size * count));
    return size * count;
  } catch (...) {
    // Exceptions must not cross libcurl's C frames: keep it and stop the transfer.
    t->error = std::current_exception();
    return 0;
  }
}

// libcurl calls this often while bytes flow, and about once a second while none do.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->deadline && std::chrono::steady_clock::now() >= *t->deadline) {
    t->late = true;
    return 1;  // stops the transfer
  }
  return 0;
}

}  // namespace

void get_once(const std::string& url, const GetOptions& options, const std::function<bool(const Head&)>& on_head,
              const std::function<void(std::string_view)>& on_body) {
  global_init();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) throw TransportError("the HTTP client could not be started", false);
  CURL* c = easy.get();

  Transfer t;
  t.curl = c;
  t.url = url;
  t.on_head = &on_head;
  t.on_body = &on_body;

  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const auto& h : options.headers) {
    curl_slist* next = curl_slist_append(headers.get(), h.c_str());
    if (!next) throw TransportError("out of memory", false);
    headers.release();
    headers.reset(next);
  }

  long backstop_ms = 0;  // none
  if (options.deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*options.deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) throw TransportError("the time allowed for it has passed", false, true);
    // The progress callback ends the transfer at the deadline; libcurl's own limit, a
    // second later, only for a phase in which it calls nothing.
    backstop_ms = static_cast<long>(left) + 1000;
  }
  t.deadline = options.deadline;

  char errbuf[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM: we run on worker threads
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_s);
  // No byte for read_timeout_s seconds ends the transfer: a read time-out per read.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.read_timeout_s);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, backstop_ms);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 65536L);
  // The local servers never go through a proxy someone configured for the internet.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (options.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file->c_str());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header_line);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body_bytes);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

  const CURLcode rc = curl_easy_perform(c);
  if (t.error) std::rethrow_exception(t.error);
  if (t.stopped) return;
  if (rc != CURLE_OK) {
    std::string reason = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    const bool late =
        t.late || (rc == CURLE_OPERATION_TIMEDOUT && t.deadline && std::chrono::steady_clock::now() >= *t.deadline);
    if (t.late) reason = "the time allowed for it has passed";
    throw TransportError(reason, t.head_seen, late);
  }
  if (!t.head_seen) t.deliver_head();  // an answer without a body
}

}  // namespace net
