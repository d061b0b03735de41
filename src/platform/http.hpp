// The HTTP client the core calls (usage reports, images fetched by URL).
// The real one is libcurl; tests point it at a loopback server of their own
// or hand in their own client.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace vaskel::platform {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string user_agent;
  // For the whole exchange, from connecting to the last byte of the body.
  std::chrono::milliseconds timeout{30'000};
  // The transfer stops as soon as the declared length or the bytes received
  // pass this, and the response comes back marked too large.
  std::uint64_t max_body = std::numeric_limits<std::uint64_t>::max();
  // Redirects, when followed, stay on http and https too.
  bool follow_redirects = false;
  // Only https, for redirects too: nothing goes over plain http.
  bool https_only = false;
  // For making the connection alone; none leaves the library's own limit.
  std::optional<std::chrono::milliseconds> connect_timeout;
  // The transfer is given up when no byte arrives for this long (counted
  // in whole seconds).
  std::optional<std::chrono::milliseconds> stall_timeout;
  // Told of a successful response's body as it arrives, from the thread
  // that sends: once with the length the server declared (none when it
  // declared none) when the head is in, then with the size of each piece.
  // The body is gathered in the response all the same.
  std::function<void(std::optional<std::uint64_t> length)> on_body_start;
  std::function<void(std::size_t bytes)> on_body_bytes;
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
  // Only http and https. Any answer of the server is a response, whatever
  // its status; network with the client's description when the request
  // cannot be made or does not finish.
  virtual Result<HttpResponse> send(const HttpRequest& request) = 0;
};

// The libcurl client (one easy handle per request, so calls may overlap).
HttpClient& curl_client();

}  // namespace vaskel::platform
