#include "platform/http.hpp"

#include "platform/platform.hpp"

// The types and constants only: the library itself is loaded on the first
// request (see Curl), so a command that never fetches never pays for the
// network and TLS stack it brings (some thirty shared libraries).
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <fmt/format.h>

namespace vaskel::platform {

namespace {

// The libcurl functions used here, looked up once.
struct Curl {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  std::string error;  // why loading failed; empty when it worked
};

template <class F>
bool bind(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(::dlsym(lib, name));
  return fn != nullptr;
}

const Curl& curl_lib() {
  static const Curl lib = [] {
    Curl c{};
    void* h = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* why = ::dlerror();
      c.error = why ? why : "libcurl.so.4 cannot be loaded";
      return c;
    }
    const bool all = bind(h, "curl_global_init", c.global_init) && bind(h, "curl_easy_init", c.easy_init) &&
                     bind(h, "curl_easy_cleanup", c.easy_cleanup) && bind(h, "curl_easy_setopt", c.easy_setopt) &&
                     bind(h, "curl_easy_perform", c.easy_perform) && bind(h, "curl_easy_getinfo", c.easy_getinfo) &&
                     bind(h, "curl_easy_strerror", c.easy_strerror) && bind(h, "curl_slist_append", c.slist_append) &&
                     bind(h, "curl_slist_free_all", c.slist_free_all);
    if (!all) {
      c.error = "libcurl.so.4 lacks a function this client needs";
      return c;
    }
    c.global_init(CURL_GLOBAL_DEFAULT);
    return c;
  }();
  return lib;
}

struct Transfer {
  CURL* curl = nullptr;
  const HttpRequest* request = nullptr;
  std::uint64_t max_body = 0;
  bool checked_head = false;
  bool error_status = false;
  bool too_large = false;
  std::string body;
  // The head being received: its status and its declared length.
  long head_status = 0;
  std::optional<std::uint64_t> head_length;
};

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Each line of each head that arrives (redirects, "100 Continue" and the
// final response alike). A successful head that announces a body over the
// limit ends the transfer at its blank line, before any of the body is
// waited for: a server that declares too much and then sends slowly, or
// nothing, is refused at once instead of at the time-out.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 200 OK", "HTTP/2 200"
    t->head_status = 0;
    t->head_length.reset();
    const std::size_t sp = line.find(' ');
    if (sp != std::string_view::npos)
      for (std::size_t i = sp + 1; i < line.size() && i < sp + 4 && line[i] >= '0' && line[i] <= '9'; ++i)
        t->head_status = t->head_status * 10 + (line[i] - '0');
    return n;
  }
  if (line.empty()) {
    if (t->head_status >= 200 && t->head_status < 300 && t->head_length && *t->head_length > t->max_body) {
      t->too_large = true;
      return 0;
    }
    if (t->head_status >= 200 && t->head_status < 300 && t->request->on_body_start)
      t->request->on_body_start(t->head_length);
    return n;
  }
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos && ascii_iequals(line.substr(0, colon), "content-length")) {
    std::string_view v = line.substr(colon + 1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    std::uint64_t value = 0;
    bool digits = !v.empty();
    for (char c : v) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      // Past the limit is all that matters; stop counting before overflow.
      value = value > (std::uint64_t{1} << 60) ? value : value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (digits) t->head_length = value;
  }
  return n;
}

// The first call sees the final response's head: an error status is not
// read, an announced oversize body is not fetched; later calls stop as soon
// as more arrives than allowed, whatever was declared.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (!t->checked_head) {
    t->checked_head = true;
    long status = 0;
    curl_lib().easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
      t->error_status = true;
      return 0;
    }
    curl_off_t declared = -1;
    curl_lib().easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    if (declared >= 0 && static_cast<std::uint64_t>(declared) > t->max_body) {
      t->too_large = true;
      return 0;
    }
  }
  if (t->body.size() + n > t->max_body) {
    t->too_large = true;
    return 0;
  }
  t->body.append(data, n);
  if (t->request->on_body_bytes) t->request->on_body_bytes(n);
  return n;
}

class CurlClient : public HttpClient {
 public:
  Result<HttpResponse> send(const HttpRequest& request) override {
    const Curl& lib = curl_lib();
    if (!lib.error.empty())
      return fail(AppError::network(fmt::format("could not create an HTTP client: {}", lib.error)));
    std::unique_ptr<CURL, void (*)(CURL*)> handle(lib.easy_init(), lib.easy_cleanup);
    if (!handle) return fail(AppError::network("could not create an HTTP client"));
    CURL* c = handle.get();
    Transfer t;
    t.curl = c;
    t.request = &request;
    t.max_body = request.max_body;
    char errbuf[CURL_ERROR_SIZE] = {0};
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, lib.slist_free_all);
    for (const auto& [name, value] : request.headers) {
      std::string line = name;
      line.append(": ").append(value);
      headers.reset(lib.slist_append(headers.release(), line.c_str()));
    }
    lib.easy_setopt(c, CURLOPT_URL, request.url.c_str());
    if (request.method == "GET") {
      lib.easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
      lib.easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      lib.easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
      lib.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    lib.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (!request.user_agent.empty()) lib.easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
    lib.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    lib.easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // A pasted URL must not reach local files or other services, neither
    // directly nor through a redirect.
    // The library's defaults, said outright: a certificate that does not
    // chain to a trusted root or does not name the host is refused.
    lib.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    lib.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const char* protocols = request.https_only ? "https" : "http,https";
    lib.easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    lib.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    if (request.connect_timeout)
      lib.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout->count()));
    if (request.stall_timeout) {
      const long seconds = std::max<long>(1, static_cast<long>(request.stall_timeout->count() / 1000));
      lib.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
      lib.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, seconds);
    }
    lib.easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    lib.easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    lib.easy_setopt(c, CURLOPT_WRITEDATA, &t);
    lib.easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    lib.easy_setopt(c, CURLOPT_HEADERDATA, &t);

    const CURLcode rc = lib.easy_perform(c);
    HttpResponse r;
    lib.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    if (t.too_large) {
      r.too_large = true;
      return r;
    }
    if (rc != CURLE_OK && !t.error_status) {
      const std::string detail = errbuf[0] ? errbuf : lib.easy_strerror(rc);
      return fail(AppError::network(fmt::format("error sending request for url ({}): {}", request.url, detail)));
    }
    if (r.status >= 400) return r;
    char* type = nullptr;
    if (lib.easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) r.content_type = type;
    r.body = std::move(t.body);
    return r;
  }
};

}  // namespace

HttpClient& curl_client() {
  static CurlClient client;
  return client;
}

HttpClient& Shell::http() { return curl_client(); }

}  // namespace vaskel::platform
