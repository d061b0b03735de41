/*
 * Answers one JSON request at a time against a single in-process session. A line enters at
 * handle_line, answer_line picks what it asks for by its keys, and invoke passes a command either
 * to the windowless shell host or to the dispatcher, then blocks until its answer is there. Events
 * leave by another path: the scripted shell hands each one to the sink as a finished line of text.
 * Commands reach the session's state through the pointers in ctx_, so the members must outlive
 * every running command.
 */
#include "devhost/session.hpp"

#include <future>

#include <cstdio>

#include "app/capability.hpp"
#include "app/shell_commands.hpp"
#include "base/fileio.hpp"
#include "base/process.hpp"
#include "commands/runtime.hpp"
#include "commands/vault_commands.hpp"
#include "session/opened_files.hpp"

namespace vaskel::devhost {

namespace {

using commands::Json;

std::string event_line(std::string_view name, const Json& payload, const std::optional<std::string>& window) {
  Json line;
  line["event"] = std::string(name);
  line["window"] = window ? Json(*window) : Json(nullptr);
  line["payload"] = payload;
  // An indent of -1 keeps the event on one line. The replace handler writes U+FFFD for invalid
  // UTF-8 in a string, where the default handler would throw.
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

commands::Answer refusal(std::string message) { return std::unexpected(Json(std::move(message))); }

// Starts from the build's own settings, so a field not set here keeps its built value. Host, key
// and program are overwritten even when the options leave them empty.
updater::Settings updater_settings(const UpdaterOptions& o) {
  updater::Settings s = updater::build_settings();
  s.host = o.host;
  s.public_key = o.public_key;
  s.program = o.program;
  s.allow_loopback_http = true;
  return s;
}

}  // namespace

// The shell's own commands as a host without windows answers them.
class Session::ShellHost final : public app::ShellHost {
 public:
  ShellHost(platform::ScriptedShell& shell, const UpdaterOptions& updates)
      : shell_(shell), updater_(updater_settings(updates), shell.http()) {}
  platform::Events& events() override { return shell_.events(); }
  platform::Opener& opener() override { return shell_.opener(); }
  commands::Answer window_action(std::string_view, std::string_view, const nlohmann::json&) override {
    return Json(nullptr);  // no windows to move here
  }
  commands::Answer exit(int) override { return std::unexpected(Json("process.exit is not available in the dev host")); }
  // The dev host itself goes on serving. After an install it starts the
  // program that now stands at the updated path, as a restart would (as
  // `PROGRAM version`, so that a real copy of vaskel opens no window).
  commands::Answer restart() override {
    if (!updater_.installed()) return std::unexpected(Json("process.restart is not available in the dev host"));
    const auto& program = updater_.settings().program;
    auto ran = process::run({program.string(), "version"});
    // Only a failure to run the program is answered as an error. A non-zero exit status is just
    // printed, and the call still answers null.
    if (!ran) return std::unexpected(Json(ran.error().message()));
    std::fprintf(stderr, "vaskel-devhost: restarted %s (status %d)\n", program.c_str(), ran->status);
    return Json(nullptr);
  }
  updater::Updater* updater() override { return &updater_; }

 private:
  // Borrowed from the Session, which declares host_ after shell_ and therefore destroys this host
  // first.
  platform::ScriptedShell& shell_;
  updater::Updater updater_;
};

std::vector<std::string> strings_of(const nlohmann::json& array) {
  std::vector<std::string> out;
  for (const auto& u : array)
    if (u.is_string()) out.push_back(u.get<std::string>());
  return out;
}

// Members are built in the order the class declares them, so shell_ is complete before the host is
// built on it and its http(). ctx_ holds addresses of sibling members, so it is valid only inside
// this one object.
Session::Session(EventSink sink, UpdaterOptions updates)
    : shell_([sink = std::move(sink)](std::string_view name, const Json& payload,
                                      const std::optional<std::string>& window) {
        sink(event_line(name, payload, window));
      }),
      ctx_{&state_, &self_writes_, &shell_, &pending_links_, &exported_files_, &print_state_},
      host_(std::make_unique<ShellHost>(shell_, updates)) {}

// The body runs before any member is destroyed, so a command still in flight finds the pointers in
// ctx_ valid while drain waits for it.
Session::~Session() {
  commands::drain();
  commands::stop_vault_services();
}

Status Session::open_vault(const std::filesystem::path& dir) {
  VCHECK(commands::activate_vault(ctx_, dir));
  return {};
}

commands::Answer Session::invoke(const std::string& name, std::optional<nlohmann::json> payload,
                                 const std::string& window) {
  if (app::is_shell_command(name)) return app::run_shell_command(*host_, name, payload, window, true);
  // The callback holds a reference to this local promise, which is sound because get() below does
  // not return before the callback has set the value. A command that never answers blocks the
  // caller for good.
  std::promise<commands::Answer> done;
  auto answer = done.get_future();
  commands::Call call{name, std::move(payload), window, [&done](commands::Answer a) { done.set_value(std::move(a)); }};
  if (!commands::dispatch_command(ctx_, std::move(call))) return std::unexpected(commands::not_found_answer(name));
  return answer.get();
}

void Session::queue_dialog(nlohmann::json answer) { shell_.scripted_dialogs().queue(std::move(answer)); }

void Session::system_open(const std::vector<std::string>& urls) {
  opened_files::system_open(shell_, state_, pending_links_, urls);
}

void Session::receive_links(const std::vector<std::string>& urls) { deep_link::receive(pending_links_, shell_, urls); }

void Session::remember_export(const std::string& path) { reveal::remember_export(&exported_files_, path); }

Result<std::filesystem::path> Session::asset_file(std::string_view path) const { return shell_.scope.resolve(path); }

void Session::take_fonts_from(const std::filesystem::path& web) {
  // The folder is captured by value because print_state_ keeps the function after this call has
  // returned.
  print_state_.set_fonts([web](std::string_view key) -> std::optional<std::string> {
    if (!key.starts_with('/') || key.find("..") != std::string_view::npos) return std::nullopt;
    // The leading slash goes because joining a path with an absolute one drops the left side:
    // "/fonts/a.woff2" is read as "fonts/a.woff2" under web.
    auto bytes = fileio::read_file(web / std::string(key.substr(1)));
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
  });
}

int Session::asset_status(std::string_view path) const {
  auto file = asset_file(path);
  if (file) return 200;
  // Every error kind other than not_found ends up as 403.
  return file.error().kind() == ErrorKind::not_found ? 404 : 403;
}

std::optional<std::string> Session::handle_line(std::string_view line) {
  auto answer = answer_line(line);
  if (!answer) return std::nullopt;
  return commands::reply_text(*answer);
}

// The keys are tried in order and the first match decides, so a line with both "dialog" and
// "command" only queues the dialog. A key of the wrong type is passed over: {"asset":5} falls
// through to the refusal for a missing command.
std::optional<commands::Answer> Session::answer_line(std::string_view line) {
  nlohmann::json req;
  try {
    req = nlohmann::json::parse(line);
  } catch (const std::exception& e) {
    return refusal(std::string("request is not JSON: ") + e.what());
  }
  if (!req.is_object()) return refusal("request is not a JSON object");
  if (req.contains("dialog")) {
    queue_dialog(req["dialog"]);
    return std::nullopt;
  }
  if (req.contains("receive_links") && req["receive_links"].is_array()) {
    receive_links(strings_of(req["receive_links"]));
    return std::nullopt;
  }
  if (req.contains("system_open") && req["system_open"].is_array()) {
    system_open(strings_of(req["system_open"]));
    return std::nullopt;
  }
  if (req.contains("asset") && req["asset"].is_string()) return Json(asset_status(req["asset"].get<std::string>()));
  if (req.contains("exported") && req["exported"].is_string()) {
    remember_export(req["exported"].get<std::string>());
    return std::nullopt;
  }
  if (!req.contains("command") || !req["command"].is_string()) return refusal("request has no command");
  // A missing window and one that is not a string both count as "main". Missing args become an
  // empty object, while an explicit null is passed on as null.
  const std::string window =
      req.contains("window") && req["window"].is_string() ? req["window"].get<std::string>() : "main";
  return invoke(req["command"].get<std::string>(), req.contains("args") ? req["args"] : nlohmann::json::object(),
                window);
}

}  // namespace vaskel::devhost
