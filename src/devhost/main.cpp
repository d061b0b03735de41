// vaskel-devhost: the real dispatcher and shared state with recorded events
// and scripted dialogs, driven one JSON line at a time. It is how the front
// end's commands are exercised from outside the process.
//
//   run [--vault DIR]   requests on stdin, answers and events on stdout
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "app/asset_scope.hpp"
#include "commands/dispatcher.hpp"
#include "commands/runtime.hpp"
#include "commands/vault_commands.hpp"
#include "devhost/serve.hpp"
#include "platform/scripted.hpp"
#include "session/app_state.hpp"
#include "session/opened_files.hpp"
#include "session/reveal.hpp"
#include "session/self_writes.hpp"

namespace {

using vaskel::commands::Json;

std::mutex out_mu;

void print_text(const std::string& s) {
  std::lock_guard lock(out_mu);
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void print_line(const Json& j) { print_text(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)); }

// The scripted shell with the web views' asset scope, so that what a
// request widens can be asked of it.
class DevShell final : public vaskel::platform::ScriptedShell, public vaskel::platform::AssetAccess {
 public:
  using ScriptedShell::ScriptedShell;
  void allow_assets(const std::filesystem::path& folder) override { scope.allow(folder); }
  vaskel::app::AssetScope scope;
};

// The status the web views' asset scheme gives a request path.
int asset_status(const vaskel::app::AssetScope& scope, std::string_view path) {
  auto file = scope.resolve(path);
  if (file) return 200;
  return file.error().kind() == vaskel::ErrorKind::not_found ? 404 : 403;
}

int usage() {
  std::fputs(
      "usage: vaskel-devhost run [--vault DIR]\n"
      "       vaskel-devhost serve --port N [--vault DIR] [--web DIR]\n",
      stderr);
  return 2;
}

int run(const char* vault_dir) {
  vaskel::AppState state;
  vaskel::SelfWrites self_writes;
  vaskel::PendingLinks pending_links;
  vaskel::ExportedFiles exported_files;
  DevShell shell(
      [](std::string_view name, const Json& payload, const std::optional<std::string>& window) {
        Json line;
        line["event"] = std::string(name);
        line["window"] = window ? Json(*window) : Json(nullptr);
        line["payload"] = payload;
        print_line(line);
      });
  vaskel::commands::Context ctx{&state, &self_writes, &shell, &pending_links, &exported_files};

  if (vault_dir) {
    auto opened = vaskel::commands::activate_vault(ctx, vault_dir);
    if (!opened) {
      std::fprintf(stderr, "vaskel-devhost: %s\n", opened.error().message().c_str());
      return 1;
    }
  }

  // Kept in step with C stdio, std::cin reads one byte per call: a 1 MiB
  // request would cost a million reads. Nothing else here reads stdin.
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty() || line.find_first_not_of(" \t\r") == std::string::npos) continue;
    nlohmann::json req;
    try {
      req = nlohmann::json::parse(line);
    } catch (const std::exception& e) {
      print_line(Json{{"ok", false}, {"error", std::string("request is not JSON: ") + e.what()}});
      continue;
    }
    if (!req.is_object()) {
      print_line(Json{{"ok", false}, {"error", "request is not a JSON object"}});
      continue;
    }
    if (req.contains("dialog")) {
      shell.scripted_dialogs().queue(req["dialog"]);
      continue;
    }
    // Stands in for the system handing us vaskel: links.
    if (req.contains("receive_links") && req["receive_links"].is_array()) {
      std::vector<std::string> urls;
      for (const auto& u : req["receive_links"])
        if (u.is_string()) urls.push_back(u.get<std::string>());
      vaskel::deep_link::receive(pending_links, shell, urls);
      continue;
    }
    // Stands in for the system asking us to open files and links, as URLs.
    if (req.contains("system_open") && req["system_open"].is_array()) {
      std::vector<std::string> urls;
      for (const auto& u : req["system_open"])
        if (u.is_string()) urls.push_back(u.get<std::string>());
      vaskel::opened_files::system_open(shell, state, pending_links, urls);
      continue;
    }
    // What the web views' asset scheme answers for a path (200, 403, 404).
    if (req.contains("asset") && req["asset"].is_string()) {
      print_line(Json{{"ok", true}, {"value", asset_status(shell.scope, req["asset"].get<std::string>())}});
      continue;
    }
    // Stands in for an export the application just wrote.
    if (req.contains("exported") && req["exported"].is_string()) {
      vaskel::reveal::remember_export(&exported_files, req["exported"].get<std::string>());
      continue;
    }
    if (!req.contains("command") || !req["command"].is_string()) {
      print_line(Json{{"ok", false}, {"error", "request has no command"}});
      continue;
    }
    vaskel::commands::Call call;
    call.name = req["command"].get<std::string>();
    call.payload = req.contains("args") ? req["args"] : nlohmann::json::object();
    if (req.contains("window") && req["window"].is_string()) call.window = req["window"].get<std::string>();

    // Answers come in request order: wait for each, also for tasks.
    std::promise<vaskel::commands::Answer> done;
    auto fut = done.get_future();
    call.reply = [&done](vaskel::commands::Answer a) { done.set_value(std::move(a)); };
    const std::string name = call.name;
    if (!vaskel::commands::dispatch_command(ctx, std::move(call))) {
      print_line(Json{{"ok", false}, {"error", vaskel::commands::not_found_answer(name)}});
      continue;
    }
    print_text(vaskel::commands::reply_text(fut.get()));
  }
  vaskel::commands::drain();
  vaskel::commands::stop_vault_services();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (std::strcmp(argv[1], "run") == 0) {
    const char* vault = nullptr;
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--vault") == 0 && i + 1 < argc) vault = argv[++i];
      else return usage();
    }
    return run(vault);
  }
  if (std::strcmp(argv[1], "serve") == 0) {
    vaskel::devhost::ServeOptions options;
    bool has_port = false;
    for (int i = 2; i < argc; ++i) {
      const bool has_value = i + 1 < argc;
      if (std::strcmp(argv[i], "--port") == 0 && has_value) {
        char* end = nullptr;
        const long port = std::strtol(argv[++i], &end, 10);
        if (*end != '\0' || port < 0 || port > 65535) return usage();
        options.port = static_cast<int>(port);
        has_port = true;
      } else if (std::strcmp(argv[i], "--vault") == 0 && has_value) {
        options.vault = argv[++i];
      } else if (std::strcmp(argv[i], "--web") == 0 && has_value) {
        options.web = argv[++i];
      } else {
        return usage();
      }
    }
    if (!has_port) return usage();
    return vaskel::devhost::serve(options);
  }
  return usage();
}
