// The endpoint's transport over real sockets, in process: methods the HTTP
// parser does not know, the body cap while reading, read time-outs, clients
// that send half a request, keep-alive and chunked bodies.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agents/http.hpp"
#include "support/scoped_env.hpp"

namespace vaskel::agents::http {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// One parsed response as Raw::answer() hands it out. Headers keep the order they arrived in, and
// repeated names stay as separate entries.
struct Answer {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;
  // Compares exactly, so the caller must pass the name in lower case. With a repeated header the
  // first one wins, and an absent header gives nullopt, which differs from one with an empty
  // value.
  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [n, v] : headers)
      if (n == name) return v;
    return std::nullopt;
  }
};

// How long a wait for something that must come may take: a guard against a
// hang, not a timing check, so generous enough for a sanitizer's slowness.
constexpr std::chrono::milliseconds kHangGuard = 60s;

// A bare client socket. Every wait is bounded, so a server that never
// answers fails the test instead of hanging it.
class Raw {
 public:
  // Does not fail the test by itself, since a constructor cannot return a result: the outcome of
  // the connect is kept for connected(). The address is fixed to IPv4 loopback.
  explicit Raw(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Raw() { ::close(fd_); }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  bool connected() const { return connected_; }

  // The kernel may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL
  // turns a write to a connection the server has closed into a false return; without it SIGPIPE
  // would end the whole test program.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // The next response, or none when the connection ends or nothing whole
  // arrives within `limit`.
  std::optional<Answer> answer(std::chrono::milliseconds limit = kHangGuard) {
    // One deadline covers the head and the body together, so a server that trickles single bytes
    // cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t end;
    // The head may already be in buf_ from an earlier read, and then the socket is not touched at
    // all. That is how the second of two responses sent back to back is found.
    while ((end = buf_.find("\r\n\r\n")) == std::string::npos)
      if (!fill(deadline)) return std::nullopt;
    Answer a;
    std::string_view head(buf_.data(), end);
    const auto line_end = head.find("\r\n");
    const std::string_view status_line = head.substr(0, line_end);
    // The shortest usable status line is "HTTP/1.1 200": 9 characters up to the code and 3 digits,
    // 12 in all. The code is then read from offset 9.
    if (status_line.size() < 12) return std::nullopt;
    a.status = std::stoi(std::string(status_line.substr(9, 3)));
    // Stays 0 when there is no Content-Length, so such a response gets an empty body at once.
    // Chunked responses are not decoded.
    std::size_t length = 0;
    // Here `at` is the offset of the line break before the next header, hence the + 2. With a
    // status line alone line_end is npos and the loop is skipped; after the last header `next` is
    // npos and ends it.
    for (std::size_t at = line_end; at != std::string_view::npos && at < head.size();) {
      const std::size_t start = at + 2;
      const std::size_t next = head.find("\r\n", start);
      const std::string_view h =
          head.substr(start, next == std::string_view::npos ? head.size() - start : next - start);
      const auto colon = h.find(':');
      if (colon != std::string_view::npos) {
        std::string name(h.substr(0, colon));
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value(h.substr(colon + 1));
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        if (name == "content-length") length = std::stoul(value);
        a.headers.emplace_back(std::move(name), std::move(value));
      }
      at = next;
    }
    // The views into buf_ (head, status_line) are invalid from here on, so all that is needed from
    // them has been copied before. The + 4 also removes the blank line.
    buf_.erase(0, end + 4);
    while (buf_.size() < length)
      if (!fill(deadline)) return std::nullopt;
    a.body = buf_.substr(0, length);
    // Only this response is removed. Bytes after it belong to the next one and stay for the next
    // call.
    buf_.erase(0, length);
    return a;
  }

  // True when the server closed the connection within `limit`.
  bool closed_within(std::chrono::milliseconds limit) {
    // Reads straight from the socket and throws the bytes away, without looking at buf_. Use it
    // last on a connection, since a response that arrives during the wait is lost to answer(). A
    // reset counts as closed just like an orderly end.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char chunk[4096];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return true;
    }
  }

 private:
  // Makes one wait and one read, then returns, so callers loop until they have enough. False
  // covers the deadline, the end of the connection and a socket error alike.
  bool fill(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // poll() takes a negative time as "wait for ever", so a passed deadline has to be caught
    // before the call. Less than a millisecond left is cut to 0 and counts as passed.
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  std::string buf_;
};

// The id 7 is the one is_pong() looks for; change both together.
constexpr std::string_view kPing = R"({"jsonrpc":"2.0","id":7,"method":"ping"})";

// Each test gets its own home, vault and server. The server is declared last and so destroyed
// first, while the vault its provider refers to still exists.
class HttpServer : public ::testing::Test {
 protected:
  testing::ScopedHome home;
  testing::TempVault vault;
  std::unique_ptr<ServerHandle> server;

  // Port 0 lets the system choose a free port, so tests can run side by side; port() tells which
  // one it became. Without options the shorter overload is called, which leaves the server's
  // defaults in force.
  void start(std::optional<Options> options = std::nullopt) {
    auto token = [] { return std::string("tok"); };
    auto provider = [this]() -> std::optional<vault_path::Target> {
      return vault_path::Target{vault.root().string(), Level::read};
    };
    auto started = options ? http::start(0, token, provider, *options) : http::start(0, token, provider);
    ASSERT_TRUE(started) << started.error().message();
    server = std::move(*started);
  }
  void TearDown() override {
    if (server) server->stop();
  }
  std::uint16_t port() const { return server->port(); }
  // Leaves out the blank line that ends the head, so that callers can add headers; they must then
  // write the last "\r\n" themselves. An empty `auth` drops the Authorization header altogether
  // instead of sending it empty.
  std::string head(std::string_view method, std::string_view target, std::string_view auth = "Bearer tok") const {
    std::string h = fmt::format("{} {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n", method, target, port());
    if (!auth.empty()) h += fmt::format("Authorization: {}\r\n", auth);
    return h;
  }
  std::string post(std::string_view body) const {
    return head("POST", "/mcp") +
           fmt::format("Content-Type: application/json\r\nContent-Length: {}\r\n\r\n", body.size()) + std::string(body);
  }
  // Compares exact bytes, so the order of the keys counts too: nlohmann::json writes object keys
  // sorted, "id" before "jsonrpc".
  static bool is_pong(const std::optional<Answer>& a) {
    return a && a->status == 200 && a->body == R"({"id":7,"jsonrpc":"2.0","result":{}})";
  }
};

TEST_F(HttpServer, AnyOtherMethodIsUsePostAfterHostTokenAndPath) {
  start();
  struct Case {
    std::string request;
    int status;
    std::string body;
  };
  const std::string P = std::to_string(port());
  // Each of the last three requests has one fault besides its method: no token, an unknown path or
  // a foreign host. That fault must win over the 405. The second case shows that a query does not
  // change the path.
  const std::vector<Case> cases = {
      {head("BREW", "/mcp") + "\r\n", 405, error_body(-32000, "use POST")},
      {head("PATCH", "/mcp?x=1") + "\r\n", 405, error_body(-32000, "use POST")},
      {head("BREW", "/mcp", "") + "\r\n", 401,
       error_body(-32001, "missing or wrong token — copy the setup command from Vaskel's MCP settings")},
      {head("BREW", "/tea") + "\r\n", 404, error_body(-32000, "not found")},
      {"BREW /mcp HTTP/1.1\r\nHost: evil.example:" + P + "\r\nAuthorization: Bearer tok\r\n\r\n", 403,
       error_body(-32000, "forbidden")},
  };
  // A new connection for each case, so that how the server leaves one after a refusal cannot
  // affect the next.
  for (const auto& c : cases) {
    Raw raw(port());
    ASSERT_TRUE(raw.connected());
    ASSERT_TRUE(raw.send(c.request));
    const auto a = raw.answer();
    ASSERT_TRUE(a) << c.request;
    EXPECT_EQ(a->status, c.status) << c.request;
    EXPECT_EQ(a->body, c.body) << c.request;
    if (c.status == 405) {
      EXPECT_EQ(a->header("allow"), "POST, DELETE");
      EXPECT_EQ(a->header("content-type"), "text/plain; charset=UTF-8");
    }
  }
}

TEST_F(HttpServer, BodyIsReadOnlyUpToTheCap) {
  start();
  Raw raw(port());
  ASSERT_TRUE(raw.connected());
  // Announces 100 MiB and sends a little more than the cap: the answer must
  // come without the rest ever being sent.
  const std::string opening = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":")";
  ASSERT_TRUE(raw.send(head("POST", "/mcp") + "Content-Length: 104857600\r\n\r\n" + opening));
  // The opening is part of the body, so it is subtracted: the body bytes sent come to exactly
  // kMaxBody + 65536. The padding string is never closed, so the text is invalid JSON wherever
  // reading stops, which gives the parse error below.
  ASSERT_TRUE(raw.send(std::string(kMaxBody + 65536 - opening.size(), 'x')));
  const auto a = raw.answer();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 400);
  EXPECT_EQ(a->body, error_body(-32700, "parse error"));
  // The announced length was never reached, so a later request on this connection could not be
  // told from the rest of the body.
  EXPECT_TRUE(raw.closed_within(kHangGuard));

  // The refusal must cost only that one connection; a new one is served as usual.
  Raw next(port());
  ASSERT_TRUE(next.send(post(kPing)));
  EXPECT_TRUE(is_pong(next.answer()));
}

TEST_F(HttpServer, HalfSentRequestsDoNotStallOthers) {
  start();
  // More idle half-requests than a small pool of workers would hold.
  std::vector<std::unique_ptr<Raw>> stalled;
  // Raw cannot be copied or moved, hence the pointers. The vector keeps all twelve sockets open
  // until the test ends; destroying them earlier would close them and free whatever they hold up.
  for (int i = 0; i < 12; ++i) {
    auto r = std::make_unique<Raw>(port());
    ASSERT_TRUE(r->connected());
    ASSERT_TRUE(r->send(head("POST", "/mcp") + "Content-Length: 100\r\n\r\n{\"jsonrpc\":"));
    stalled.push_back(std::move(r));
  }
  Raw raw(port());
  ASSERT_TRUE(raw.send(post(kPing)));
  // The short limit is the point here. With the usual 60 s guard, a ping that had to wait for the
  // stalled requests could still pass.
  EXPECT_TRUE(is_pong(raw.answer(3000ms)));
}

TEST_F(HttpServer, ReadTimeOutEndsAHalfSentRequest) {
  Options o;
  o.read_timeout = 150ms;
  start(o);
  Raw half(port());
  // Stops inside the Host line, so not even the head is complete and the server has no length to
  // go by.
  ASSERT_TRUE(half.send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1"));
  EXPECT_TRUE(half.closed_within(kHangGuard));
  // A request whose body stops halfway is ended too.
  Raw body(port());
  ASSERT_TRUE(body.send(head("POST", "/mcp") + "Content-Length: 100\r\n\r\n{\"jsonrpc\":"));
  EXPECT_TRUE(body.closed_within(kHangGuard));
}

TEST_F(HttpServer, OneConnectionServesManyRequests) {
  start();
  Raw raw(port());
  for (int i = 0; i < 25; ++i) {
    ASSERT_TRUE(raw.send(post(kPing))) << i;
    const auto a = raw.answer();
    ASSERT_TRUE(is_pong(a)) << i;
    // A missing Connection header passes as well, since keep-alive is the default in HTTP/1.1.
    EXPECT_NE(a->header("connection"), "close") << i;
  }
  // Two requests sent at once come back in order.
  ASSERT_TRUE(raw.send(post(kPing) + post(R"({"jsonrpc":"2.0","id":8,"method":"ping"})")));
  // This one has id 7 and the next id 8, so swapped answers would fail both checks.
  EXPECT_TRUE(is_pong(raw.answer()));
  const auto second = raw.answer();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->body, R"({"id":8,"jsonrpc":"2.0","result":{}})");
}

TEST_F(HttpServer, ChunkedBodiesAndExpectContinue) {
  start();
  {
    Raw raw(port());
    const std::string body(kPing);
    // Chunk sizes are hexadecimal. The ping has 40 bytes, so it goes out as a chunk of 5 and one
    // of 23 hex (35), and the chunk of size 0 ends the body. The split falls inside the first key,
    // so the parts must be joined before parsing.
    ASSERT_TRUE(raw.send(
        head("POST", "/mcp") + "Transfer-Encoding: chunked\r\n\r\n" +
        fmt::format("{:x}\r\n{}\r\n{:x}\r\n{}\r\n0\r\n\r\n", 5, body.substr(0, 5), body.size() - 5, body.substr(5))));
    EXPECT_TRUE(is_pong(raw.answer()));
  }
  {
    Raw raw(port());
    ASSERT_TRUE(raw.send(head("POST", "/mcp") +
                         fmt::format("Expect: 100-continue\r\nContent-Length: {}\r\n\r\n", kPing.size())));
    // The body is held back until the interim answer has come. That answer carries no length, so
    // answer() takes just its head and leaves the buffer ready for the real response.
    const auto go_on = raw.answer();
    ASSERT_TRUE(go_on);
    EXPECT_EQ(go_on->status, 100);
    ASSERT_TRUE(raw.send(kPing));
    EXPECT_TRUE(is_pong(raw.answer()));
  }
  {
    // Malformed framing is refused and the connection ends.
    Raw raw(port());
    // The digits at the start must not be taken as a length of 12. Without a valid length the end
    // of the body is unknown, and so is the start of a next request, which is why the connection
    // has to end.
    ASSERT_TRUE(raw.send(head("POST", "/mcp") + "Content-Length: 12x\r\n\r\n"));
    const auto a = raw.answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 400);
    EXPECT_TRUE(raw.closed_within(kHangGuard));
  }
}

}  // namespace
}  // namespace vaskel::agents::http
