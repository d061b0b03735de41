// The HTTPS client the core calls (usage reports, images fetched by URL).
// The desktop build and tests share the libcurl one; tests point it at a
// loopback server of their own.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "error.hpp"

namespace vaskel::platform {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string user_agent;
  // For the whole exchange, connecting included.
  std::chrono::milliseconds timeout{30'000};
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Any answer of the server is a response, whatever its status; a transport
  // failure or time-out is a network error.
  virtual Result<HttpResponse> send(const HttpRequest& request) = 0;
};

// The process's libcurl client: http and https only, no redirects followed.
HttpClient& curl_client();

}  // namespace vaskel::platform
