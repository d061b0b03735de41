// The dev host's HTTP mode. Loopback only:
//   POST /invoke/<command>[?window=LABEL]  JSON arguments in; {"ok":...} out
//   GET  /events                           server-sent events, one JSON
//                                          {"event","window","payload"} each
//   POST /dialog                           queues the next dialog's answer
//   GET  /asset/<absolute path>            a file the web views' asset scope
//                                          allows (the vault's images)
//   GET  anything else                     the built front end (--web)
// Requests must name this server in Host, and a browser's Origin must be
// this server, so that no other web page can drive the commands.
#include "devhost/serve.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/core.h>
#include <httplib.h>

#include "app/asset_scope.hpp"
#include "app/context.hpp"
#include "app/web_assets.hpp"
#include "base/fileio.hpp"
#include "base/paths.hpp"
#include "commands/dispatcher.hpp"
#include "devhost/session.hpp"
#include "session/open_guard.hpp"

namespace vaskel::devhost {

namespace {

namespace fs = std::filesystem;
using commands::Json;

// Every open event stream has its own queue.
class EventHub {
 public:
  struct Client {
    std::deque<std::string> queue;
  };

  Client* connect() {
    std::lock_guard lock(mu_);
    return &clients_.emplace_back();
  }
  void disconnect(Client* c) {
    std::lock_guard lock(mu_);
    clients_.remove_if([c](const Client& x) { return &x == c; });
  }
  void publish(const std::string& data) {
    std::lock_guard lock(mu_);
    for (auto& c : clients_) c.queue.push_back(data);
    cv_.notify_all();
  }
  void stop() {
    std::lock_guard lock(mu_);
    stopping_ = true;
    cv_.notify_all();
  }
  // The next message for the client; none after a quiet spell (a keep-alive
  // is due) or when the server stops.
  std::optional<std::string> next(Client* c, std::chrono::milliseconds wait, bool& stopping) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, wait, [&] { return stopping_ || !c->queue.empty(); });
    stopping = stopping_;
    if (c->queue.empty()) return std::nullopt;
    auto s = std::move(c->queue.front());
    c->queue.pop_front();
    return s;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::list<Client> clients_;
  bool stopping_ = false;
};

// The policy of the pages served here: ours, with this server's own origin
// allowed to connect, since here the bridge is HTTP.
std::string web_policy(const fs::path& web) {
  std::vector<std::string> hashes;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(web, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file() || !app::is_script(it->path().string())) continue;
    if (auto bytes = fileio::read_file(it->path())) hashes.push_back(app::script_hash(*bytes));
  }
  std::sort(hashes.begin(), hashes.end());
  std::vector<std::string_view> views(hashes.begin(), hashes.end());
  return app::page_policy(views, "'self'");
}

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Through a provider of known length, which the HTTP library sends as it
// is: it would otherwise compress every large reply or script at Brotli's
// highest level, over a second for a 1 MB note, which the desktop bridge
// never pays.
void send_uncompressed(httplib::Response& res, std::string body, const std::string& type) {
  if (body.empty()) {
    res.set_content(body, type);
    return;
  }
  auto kept = std::make_shared<std::string>(std::move(body));
  res.set_content_provider(kept->size(), type, [kept](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    return sink.write(kept->data() + offset, length);
  });
}

// Only this server's own names, so a page elsewhere (or a rebound DNS name)
// cannot reach the commands.
struct OwnNames {
  const int& port;
  bool host(const std::string& h) const {
    return h == fmt::format("127.0.0.1:{}", port) || h == fmt::format("localhost:{}", port);
  }
  bool origin(const std::string& o) const {
    return o == fmt::format("http://127.0.0.1:{}", port) || o == fmt::format("http://localhost:{}", port);
  }
};

void refuse_foreign_requests(httplib::Server& server, OwnNames names) {
  server.set_pre_routing_handler([names](const httplib::Request& req, httplib::Response& res) {
    const bool ok = names.host(req.get_header_value("Host")) &&
                    (!req.has_header("Origin") || names.origin(req.get_header_value("Origin")));
    if (ok) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("Forbidden", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
}

void route_commands(httplib::Server& server, Session& session) {
  server.Post(R"(/invoke/(.+))", [&session](const httplib::Request& req, httplib::Response& res) {
    // The match comes from the path httplib has already decoded.
    const std::string name = req.matches[1];
    const std::string window = req.has_param("window") ? req.get_param_value("window") : "main";
    std::optional<nlohmann::json> payload =
        nlohmann::json::parse(req.body.empty() ? std::string("{}") : req.body, nullptr, false);
    if (payload->is_discarded()) payload.reset();
    const auto answer = session.invoke(name, std::move(payload), window);
    res.set_header("Cache-Control", "no-store");
    send_uncompressed(res, commands::reply_text(answer), "application/json");
  });

  server.Post("/dialog", [&session](const httplib::Request& req, httplib::Response& res) {
    auto answer = nlohmann::json::parse(req.body, nullptr, false);
    if (answer.is_discarded()) {
      res.status = 400;
      res.set_content("dialog answer is not JSON", "text/plain");
      return;
    }
    session.queue_dialog(std::move(answer));
    res.set_content("null", "application/json");
  });

  // Stands in for the system asking us to open files and vaskel: links: a
  // JSON array of URLs.
  server.Post("/system-open", [&session](const httplib::Request& req, httplib::Response& res) {
    auto urls = nlohmann::json::parse(req.body, nullptr, false);
    if (!urls.is_array()) {
      res.status = 400;
      res.set_content("expected a JSON array of URLs", "text/plain");
      return;
    }
    session.system_open(strings_of(urls));
    res.set_content("null", "application/json");
  });
}

void route_events(httplib::Server& server, EventHub& hub) {
  server.Get("/events", [&hub](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    auto* client = hub.connect();
    res.set_chunked_content_provider(
        "text/event-stream",
        [&hub, client, first = true](std::size_t, httplib::DataSink& sink) mutable {
          if (first) {
            first = false;
            const std::string hello = ": connected\n\n";
            return sink.write(hello.data(), hello.size());
          }
          bool stopping = false;
          auto msg = hub.next(client, std::chrono::seconds(15), stopping);
          if (stopping) return false;
          const std::string frame = msg ? "data: " + *msg + "\n\n" : std::string(": keep-alive\n\n");
          return sink.write(frame.data(), frame.size());
        },
        [&hub, client](bool) { hub.disconnect(client); });
  });
}

// The files the web views' asset scope allows, as the desktop's asset
// scheme serves them. The raw target, still percent-encoded, is what the
// scope reads.
void route_assets(httplib::Server& server, const Session& session) {
  server.Get(R"(/asset/.*)", [&session](const httplib::Request& req, httplib::Response& res) {
    std::string_view target = app::strip_query(req.target);
    target.remove_prefix(std::string_view("/asset").size());
    auto file = session.asset_file(target);
    auto bytes = file ? fileio::read_file(*file) : fail(file.error());
    if (!bytes) {
      const bool missing = bytes.error().kind() == ErrorKind::not_found;
      res.status = missing ? 404 : 403;
      res.set_content(missing ? "Not Found" : "Forbidden", "text/plain");
      return;
    }
    res.set_header("X-Content-Type-Options", "nosniff");
    send_uncompressed(res, std::move(*bytes), std::string(app::content_type(file->filename().string())));
  });
}

// The built front end, when one is given; its pages carry the policy.
void route_front_end(httplib::Server& server, const std::optional<fs::path>& web, const std::string& policy) {
  server.Get(R"(/.*)", [&web, &policy](const httplib::Request& req, httplib::Response& res) {
    if (!web) {
      res.status = 404;
      res.set_content("no front end is served (--web)", "text/plain");
      return;
    }
    // The raw target: resolve_inside decodes it once, as the desktop's
    // scheme does.
    std::optional<Result<fs::path>> file;
    const std::string key = app::resolve_key(app::strip_query(req.target), [&](std::string_view k) {
      file = app::resolve_inside(*web, k.substr(1));
      return file->has_value();
    });
    if (!file || !*file) file = app::resolve_inside(*web, std::string_view(key).substr(1));
    auto bytes = *file ? fileio::read_file(**file) : fail(file->error());
    if (!bytes) {
      res.status = 404;
      res.set_content("Not Found", "text/plain");
      return;
    }
    if (app::is_page(key)) res.set_header("Content-Security-Policy", policy);
    res.set_header("X-Content-Type-Options", "nosniff");
    send_uncompressed(res, std::move(*bytes), std::string(app::content_type(key)));
  });
}

// The port bound on the loopback address (any free one for 0); none when
// it cannot be had.
std::optional<int> bind_loopback(httplib::Server& server, int port) {
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
    if (port >= 0) return port;
    std::fprintf(stderr, "vaskel-devhost: cannot listen on 127.0.0.1\n");
    return std::nullopt;
  }
  if (server.bind_to_port("127.0.0.1", port)) return port;
  std::fprintf(stderr, "vaskel-devhost: cannot listen on 127.0.0.1:%d\n", port);
  return std::nullopt;
}

}  // namespace

int serve(const ServeOptions& options) {
  // Signals are taken by one thread, so the server stops cleanly.
  sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  EventHub hub;
  Session session([&hub](const std::string& line) { hub.publish(line); }, options.updates);
  if (options.vault) {
    if (auto opened = session.open_vault(*options.vault); !opened) {
      std::fprintf(stderr, "vaskel-devhost: %s\n", opened.error().message().c_str());
      return 1;
    }
  }

  std::optional<fs::path> web;
  std::string policy;
  if (options.web) {
    std::error_code ec;
    web = fs::canonical(*options.web, ec);
    if (ec || !fileio::is_dir(*web)) {
      std::fprintf(stderr, "vaskel-devhost: no front end at %s\n", options.web->c_str());
      return 1;
    }
    policy = web_policy(*web);
    session.take_fonts_from(*web);
  }

  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  // A reply goes out as headers, then body: with Nagle's wait the body of a
  // small reply sat behind the browser's delayed ACK, some 40 ms.
  server.set_tcp_nodelay(true);
  int port = options.port;
  refuse_foreign_requests(server, OwnNames{port});
  route_commands(server, session);
  route_events(server, hub);
  route_assets(server, session);
  route_front_end(server, web, policy);
  const auto bound = bind_loopback(server, port);
  if (!bound) return 1;
  port = *bound;

  std::atomic<bool> listen_ended{false};
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    hub.stop();
    // A stop that lands before the accept loop runs is lost and the loop
    // would then serve forever: wait for the loop before stopping it.
    while (!listen_ended.load()) {
      if (server.is_running()) {
        server.stop();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::printf("vaskel-devhost: serving http://127.0.0.1:%d/\n", port);
  std::fflush(stdout);
  server.listen_after_bind();
  listen_ended = true;
  hub.stop();
  // Ends the stopper when the server ended on its own.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  // A stop by signal is the program's normal exit, as quitting the desktop
  // program is; only a kill leaves the crash guard behind.
  if (auto dir = paths::config_dir()) open_guard::close(*dir);
  return 0;
}

}  // namespace vaskel::devhost
