// The endpoint's HTTP/1.1 transport: one thread watches the listening socket
// and every idle connection; a connection with bytes to read goes to a
// worker, which reads one request within the read time-out, answers it and
// hands the connection back. A client that sends half a request holds one
// worker until its time-out, never the others; tool calls still run one at
// a time (see `serial`).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <thread>

#include <fmt/core.h>

#include "agents/http.hpp"
#include "base/thread_pool.hpp"
#include "base/util.hpp"

namespace vaskel::agents::http {

namespace {

using Clock = std::chrono::steady_clock;

// The request line and headers together; more is refused.
constexpr std::size_t kMaxHead = 64 * 1024;
// A reply must leave within this time, or the connection is dropped.
constexpr std::chrono::milliseconds kWriteTimeout{10000};
// After a reply that left part of a body unread, what the client still
// sends is discarded for at most this long before the socket closes, so the
// reply is not lost to a reset.
constexpr std::chrono::milliseconds kLinger{1000};
constexpr std::chrono::milliseconds kLingerQuiet{100};

struct Conn {
  int fd = -1;
  std::string buf;  // bytes read past the last request
  Clock::time_point idle_since;
};

}  // namespace

struct ServerHandle::State {
  SharedSessions shared;
  TokenSource token;
  VaultProvider provider;
  Options options;
  std::uint16_t port = 0;
  int listen_fd = -1;
  int wake_fd = -1;
  // Requests are answered one at a time: the agent name of a tool call is a
  // per-thread value, and tool calls never overlap.
  std::mutex serial;
  std::atomic<bool> stopped{false};
  std::thread thread;

  // Between the watching thread and the workers.
  std::mutex mutex;
  std::condition_variable work;
  std::deque<Conn*> ready;    // to be read by a worker
  std::vector<Conn*> handed;  // back from a worker, to be watched again
  std::vector<std::thread> workers;
  std::vector<int> busy;  // connections a worker holds
  std::size_t idle_workers = 0;
  bool quitting = false;

  ~State() {
    if (listen_fd >= 0) ::close(listen_fd);
    if (wake_fd >= 0) ::close(wake_fd);
  }
  void wake() const {
    const std::uint64_t one = 1;
    (void)!::write(wake_fd, &one, sizeof one);
  }
};

namespace {

using State = ServerHandle::State;

using util::ascii_lower;
constexpr auto iequals = util::ascii_iequals;

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

enum class Got { data, closed, timed_out };

// Appends what the socket has, waiting until the deadline.
Got receive(Conn& c, Clock::time_point deadline) {
  for (;;) {
    char chunk[65536];
    const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      c.buf.append(chunk, static_cast<std::size_t>(n));
      return Got::data;
    }
    if (n == 0) return Got::closed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Got::closed;
    const int wait = remaining_ms(deadline);
    if (wait == 0) return Got::timed_out;
    pollfd p{c.fd, POLLIN, 0};
    const int r = ::poll(&p, 1, wait);
    if (r == 0) return Got::timed_out;
    if (r < 0 && errno != EINTR) return Got::closed;
  }
}

bool send_all(int fd, std::string_view bytes) {
  const auto deadline = Clock::now() + kWriteTimeout;
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const int wait = remaining_ms(deadline);
    pollfd p{fd, POLLOUT, 0};
    if (wait == 0 || ::poll(&p, 1, wait) <= 0) return false;
  }
  return true;
}

std::string_view reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    default: return "Unknown";
  }
}

std::string wire(const Reply& r, bool closing) {
  std::string out = fmt::format("HTTP/1.1 {} {}\r\n", r.status, reason(r.status));
  if (r.body) out += fmt::format("Content-Type: {}\r\n", r.content_type);
  if (r.status != 204) out += fmt::format("Content-Length: {}\r\n", r.body ? r.body->size() : 0);
  if (r.session_id) out += fmt::format("Mcp-Session-Id: {}\r\n", *r.session_id);
  for (const auto& [name, value] : r.headers) out += fmt::format("{}: {}\r\n", name, value);
  if (closing) out += "Connection: close\r\n";
  out += "\r\n";
  if (r.body) out += *r.body;
  return out;
}

Reply bare(int status) {
  Reply r;
  r.status = status;
  return r;
}

// The request line and headers of `head` (without the blank line).
bool parse_head(std::string_view head, Request& req, bool& http10) {
  const auto line_end = head.find("\r\n");
  const std::string_view line = head.substr(0, line_end);
  const auto sp1 = line.find(' ');
  const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp1 == 0 || sp2 == std::string_view::npos || sp2 == sp1 + 1) return false;
  req.method = std::string(line.substr(0, sp1));
  req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  const std::string_view version = line.substr(sp2 + 1);
  if (version == "HTTP/1.0") http10 = true;
  else if (version != "HTTP/1.1") return false;
  for (const char c : req.method)
    if (c <= ' ' || c >= 127) return false;
  std::size_t at = line_end;
  while (at != std::string_view::npos && at < head.size()) {
    const std::size_t start = at + 2;
    const std::size_t next = head.find("\r\n", start);
    const std::string_view h = head.substr(start, next == std::string_view::npos ? head.size() - start : next - start);
    const auto colon = h.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    const std::string_view name = h.substr(0, colon);
    if (name.find_first_of(" \t") != std::string_view::npos) return false;
    req.headers.emplace_back(std::string(name), std::string(util::trim(h.substr(colon + 1))));
    at = next;
  }
  return true;
}

// How the body is framed.
struct Framing {
  bool chunked = false;
  std::uint64_t length = 0;
};

bool framing_of(const Request& req, Framing& f) {
  const auto te = req.header("Transfer-Encoding");
  const auto cl = req.header("Content-Length");
  // Both at once is how requests are smuggled past a proxy: refused.
  if (te && cl) return false;
  if (te) {
    f.chunked = iequals(*te, "chunked");
    return f.chunked;
  }
  if (cl) {
    const auto [end, ec] = std::from_chars(cl->data(), cl->data() + cl->size(), f.length);
    return ec == std::errc() && end == cl->data() + cl->size() && !cl->empty();
  }
  return true;
}

enum class Body { whole, cut, failed, malformed };

// Reads the body into req.body, at most kMaxBody bytes of it.
Body read_body(Conn& c, const Framing& f, Request& req, Clock::time_point deadline) {
  auto take = [&](std::uint64_t n) -> Got {
    while (c.buf.size() < n)
      if (const Got g = receive(c, deadline); g != Got::data) return g;
    return Got::data;
  };
  if (!f.chunked) {
    const std::uint64_t want = std::min<std::uint64_t>(f.length, kMaxBody);
    if (take(want) != Got::data) return Body::failed;
    req.body.assign(c.buf, 0, want);
    c.buf.erase(0, want);
    return want < f.length ? Body::cut : Body::whole;
  }
  for (;;) {
    std::size_t eol;
    while ((eol = c.buf.find("\r\n")) == std::string::npos) {
      if (c.buf.size() > 1024) return Body::malformed;
      if (receive(c, deadline) != Got::data) return Body::failed;
    }
    std::string_view line(c.buf.data(), eol);
    line = line.substr(0, line.find(';'));
    std::uint64_t size = 0;
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), size, 16);
    if (ec != std::errc() || end != line.data() + line.size() || line.empty()) return Body::malformed;
    c.buf.erase(0, eol + 2);
    if (size == 0) {
      // Trailers, up to the blank line.
      for (;;) {
        while ((eol = c.buf.find("\r\n")) == std::string::npos) {
          if (c.buf.size() > kMaxHead) return Body::malformed;
          if (receive(c, deadline) != Got::data) return Body::failed;
        }
        c.buf.erase(0, eol + 2);
        if (eol == 0) return Body::whole;
      }
    }
    const std::uint64_t room = kMaxBody - req.body.size();
    if (size > room) {
      if (take(room) != Got::data) return Body::failed;
      req.body.append(c.buf, 0, room);
      c.buf.erase(0, room);
      return Body::cut;
    }
    if (take(size + 2) != Got::data) return Body::failed;
    if (c.buf.compare(size, 2, "\r\n") != 0) return Body::malformed;
    req.body.append(c.buf, 0, size);
    c.buf.erase(0, size + 2);
  }
}

// Sends the reply and stops reading: what the client still sends is dropped
// for a moment so that it sees the reply rather than a reset.
void close_after(Conn& c, const Reply& r) {
  if (!send_all(c.fd, wire(r, true))) return;
  ::shutdown(c.fd, SHUT_WR);
  const auto deadline = Clock::now() + kLinger;
  for (;;) {
    c.buf.clear();
    // A client that has gone quiet has nothing more in flight.
    if (receive(c, std::min(deadline, Clock::now() + kLingerQuiet)) != Got::data) return;
  }
}

// Answers the requests waiting on the connection. True when it stays open.
bool serve_connection(State& s, Conn& c) {
  for (;;) {
    const auto deadline = Clock::now() + s.options.read_timeout;
    std::size_t head_end;
    while ((head_end = c.buf.find("\r\n\r\n")) == std::string::npos) {
      if (c.buf.size() > kMaxHead) {
        close_after(c, bare(431));
        return false;
      }
      // Nothing yet of a new request: the client is done, or idles.
      if (receive(c, deadline) != Got::data) return false;
    }
    if (head_end > kMaxHead) {
      close_after(c, bare(431));
      return false;
    }
    Request req;
    bool http10 = false;
    Framing framing;
    if (!parse_head(std::string_view(c.buf).substr(0, head_end), req, http10) || !framing_of(req, framing)) {
      close_after(c, bare(400));
      return false;
    }
    c.buf.erase(0, head_end + 4);
    const auto connection = req.header("Connection");
    const bool keep =
        http10 ? connection && iequals(*connection, "keep-alive") : !(connection && iequals(*connection, "close"));
    const bool has_body = framing.chunked || framing.length > 0;

    std::optional<Reply> early;
    {
      std::lock_guard serial(s.serial);
      early = precheck(req, s.port, s.token, s.shared);
    }
    if (early) {
      // The body of a refused request is never read.
      if (has_body || !keep) {
        close_after(c, *early);
        return false;
      }
      if (!send_all(c.fd, wire(*early, false))) return false;
      // Idle again: the connection goes back to be watched.
      if (c.buf.empty()) return true;
      continue;
    }

    if (const auto expect = req.header("Expect"); expect && iequals(*expect, "100-continue") && c.buf.empty())
      if (!send_all(c.fd, "HTTP/1.1 100 Continue\r\n\r\n")) return false;
    const Body body = has_body ? read_body(c, framing, req, deadline) : Body::whole;
    if (body == Body::malformed) {
      close_after(c, bare(400));
      return false;
    }
    req.read_failed = body == Body::failed;
    req.over_cap = body == Body::cut;
    Reply reply;
    bool large = false;
    {
      std::lock_guard serial(s.serial);
      const auto t0 = Clock::now();
      reply = answer_post(req, s.provider, s.shared);
      large = Clock::now() - t0 >= kLargeJob;
    }

    const bool open = body == Body::whole && keep;
    const bool sent = open ? send_all(c.fd, wire(reply, false)) : (close_after(c, reply), false);
    // After a vault-wide call the desktop keeps running: its memory goes back.
    if (large) release_free_memory();
    if (!sent) return false;
    if (c.buf.empty()) return true;
  }
}

void worker(State& s) {
  std::unique_lock lock(s.mutex);
  for (;;) {
    ++s.idle_workers;
    s.work.wait(lock, [&] { return s.quitting || !s.ready.empty(); });
    --s.idle_workers;
    if (s.quitting) return;
    Conn* c = s.ready.front();
    s.ready.pop_front();
    s.busy.push_back(c->fd);
    lock.unlock();
    const bool open = serve_connection(s, *c);
    lock.lock();
    s.busy.erase(std::find(s.busy.begin(), s.busy.end(), c->fd));
    if (open) {
      c->idle_since = Clock::now();
      s.handed.push_back(c);
      s.wake();
    } else {
      ::close(c->fd);
      delete c;
    }
  }
}

void hand_to_worker(State& s, Conn* c) {
  std::lock_guard lock(s.mutex);
  s.ready.push_back(c);
  if (s.ready.size() > s.idle_workers && s.workers.size() < s.options.max_workers)
    s.workers.emplace_back([&s] { worker(s); });
  s.work.notify_one();
}

void close_conn(Conn* c) {
  ::close(c->fd);
  delete c;
}

void watch_loop(State& s) {
  std::list<Conn*> idle;  // watched for the next request, longest idle first
  std::vector<pollfd> fds;
  std::vector<std::list<Conn*>::iterator> polled;
  while (!s.stopped.load()) {
    fds.clear();
    polled.clear();
    fds.push_back({s.wake_fd, POLLIN, 0});
    fds.push_back({s.listen_fd, POLLIN, 0});
    for (auto it = idle.begin(); it != idle.end(); ++it) {
      fds.push_back({(*it)->fd, POLLIN, 0});
      polled.push_back(it);
    }
    // A bounded wait, so that a stop is noticed even without a wake-up.
    const int r = ::poll(fds.data(), fds.size(), 200);
    if (r < 0 && errno != EINTR) break;
    if (s.stopped.load()) break;
    if (fds[0].revents & POLLIN) {
      std::uint64_t n = 0;
      (void)!::read(s.wake_fd, &n, sizeof n);
      std::lock_guard lock(s.mutex);
      for (Conn* c : s.handed) idle.push_back(c);
      s.handed.clear();
    }
    for (std::size_t i = 0; i < polled.size(); ++i) {
      if (!fds[i + 2].revents) continue;
      Conn* c = *polled[i];
      idle.erase(polled[i]);
      hand_to_worker(s, c);
    }
    if (fds[1].revents & POLLIN) {
      for (;;) {
        const int fd = ::accept4(s.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto* c = new Conn{fd, {}, Clock::now()};
        idle.push_back(c);
      }
    }
    // Too many idle sockets: the longest idle make room for new clients.
    while (idle.size() > s.options.max_connections) {
      close_conn(idle.front());
      idle.pop_front();
    }
  }
  {
    std::lock_guard lock(s.mutex);
    s.quitting = true;
    // A worker waiting for the rest of a request stops waiting; one inside
    // a tool call finishes it and can still send its reply.
    for (const int fd : s.busy) ::shutdown(fd, SHUT_RD);
  }
  s.work.notify_all();
  for (auto& t : s.workers) t.join();
  for (Conn* c : idle) close_conn(c);
  for (Conn* c : s.ready) close_conn(c);
  for (Conn* c : s.handed) close_conn(c);
  s.ready.clear();
  s.handed.clear();
}

int bind_listener(std::uint16_t port, std::string& error) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

Result<std::unique_ptr<ServerHandle>> start(std::uint16_t port, TokenSource token, VaultProvider provider,
                                            Options options) {
  auto state = std::make_shared<State>();
  state->token = std::move(token);
  state->provider = std::move(provider);
  state->options = options;
  state->options.max_workers = std::max<std::size_t>(1, state->options.max_workers);

  std::string last_error = "no port to try";
  const int tries = port == 0 ? 1 : 11;
  for (int i = 0; i < tries && state->listen_fd < 0; ++i) {
    const int candidate = static_cast<int>(port) + i;
    if (candidate > 65535) break;
    state->listen_fd = bind_listener(static_cast<std::uint16_t>(candidate), last_error);
  }
  if (state->listen_fd < 0) return fail(AppError::other(fmt::format("could not start the MCP server: {}", last_error)));
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  ::getsockname(state->listen_fd, reinterpret_cast<sockaddr*>(&bound), &len);
  state->port = ntohs(bound.sin_port);
  state->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (state->wake_fd < 0)
    return fail(AppError::other(fmt::format("could not start the MCP server: {}", std::strerror(errno))));

  // The thread keeps the state alive until it ends, also after a handle
  // released without stop().
  state->thread = std::thread([state] { watch_loop(*state); });
  return std::make_unique<ServerHandle>(state);
}

ServerHandle::~ServerHandle() {
  if (!state_ || state_->stopped.exchange(true)) return;
  state_->wake();
  if (state_->thread.joinable()) state_->thread.detach();
}

void ServerHandle::stop() {
  if (!state_ || state_->stopped.exchange(true)) return;
  state_->wake();
  if (state_->thread.joinable()) state_->thread.join();
}

std::uint16_t ServerHandle::port() const { return state_->port; }

std::optional<Activity> ServerHandle::activity() const {
  std::lock_guard lock(state_->shared.mutex);
  const Sessions& s = state_->shared.sessions;
  return Activity{s.last_client, s.last_seen_ms, s.sessions};
}

std::vector<std::string> ServerHandle::clients_since(std::uint64_t since_ms) const {
  std::lock_guard lock(state_->shared.mutex);
  std::vector<std::string> out;
  for (const auto& [name, at] : state_->shared.sessions.seen)
    if (at >= since_ms) out.push_back(name);
  return out;
}

}  // namespace vaskel::agents::http
