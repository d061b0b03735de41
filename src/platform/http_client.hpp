// The HTTP client the core calls for downloads. The real one is libcurl;
// tests may hand in their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "error.hpp"

namespace vaskel::platform {

struct HttpGet {
  std::string url;
  std::string user_agent;
  // For the whole request, from connecting to the last byte of the body.
  std::chrono::milliseconds timeout{30'000};
  // The transfer stops as soon as the declared length or the bytes received
  // pass this, and the response comes back marked too large.
  std::uint64_t max_body = std::numeric_limits<std::uint64_t>::max();
};

struct HttpResponse {
  long status = 0;
  // The Content-Type header's value as sent, when there was one.
  std::optional<std::string> content_type;
  // Empty for a status of 400 or more: such a body is not read.
  std::string body;
  bool too_large = false;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Only http and https, also after redirects. network with the client's
  // description when the request cannot be made or does not finish.
  virtual Result<HttpResponse> get(const HttpGet& request) = 0;
};

// The libcurl client (one easy handle per request, so calls may overlap).
HttpClient& curl_client();

}  // namespace vaskel::platform
