#include "platform/http.hpp"

#include "platform/platform.hpp"

#include <curl/curl.h>

#include <memory>

#include <fmt/format.h>

namespace vaskel::platform {

namespace {

struct Transfer {
  CURL* curl = nullptr;
  std::uint64_t max_body = 0;
  bool checked_head = false;
  bool error_status = false;
  bool too_large = false;
  std::string body;
};

// The first call sees the final response's head: an error status is not
// read, an announced oversize body is not fetched; later calls stop as soon
// as more arrives than allowed, whatever was declared.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (!t->checked_head) {
    t->checked_head = true;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
      t->error_status = true;
      return 0;
    }
    curl_off_t declared = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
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
  return n;
}

class CurlClient : public HttpClient {
 public:
  CurlClient() { curl_global_init(CURL_GLOBAL_DEFAULT); }

  Result<HttpResponse> send(const HttpRequest& request) override {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) return fail(AppError::network("could not create an HTTP client"));
    CURL* c = handle.get();
    Transfer t;
    t.curl = c;
    t.max_body = request.max_body;
    char errbuf[CURL_ERROR_SIZE] = {0};
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
    for (const auto& [name, value] : request.headers)
      headers.reset(curl_slist_append(headers.release(), (name + ": " + value).c_str()));
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    if (request.method == "GET") {
      curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (!request.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // A pasted URL must not reach local files or other services, neither
    // directly nor through a redirect.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

    const CURLcode rc = curl_easy_perform(c);
    HttpResponse r;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    if (t.too_large) {
      r.too_large = true;
      return r;
    }
    if (rc != CURLE_OK && !t.error_status) {
      const std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
      return fail(AppError::network(fmt::format("error sending request for url ({}): {}", request.url, detail)));
    }
    if (r.status >= 400) return r;
    char* type = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) r.content_type = type;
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
