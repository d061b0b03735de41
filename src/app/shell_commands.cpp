/*
 * Carries out shell commands for the web views, starting with the capability check that each call
 * must pass. The prefix is then cut from the name and a chain of comparisons picks the branch,
 * which answers from constants or hands the work to the ShellHost. Updater commands have their own
 * function, since they share a handle and progress reporting. Successes answer with JSON, often
 * null, and refusals travel as plain strings in the error side of Answer.
 */
#include "app/shell_commands.hpp"

#include <fmt/core.h>

#include "app/capability.hpp"
#include "app/context.hpp"
#include "app/web_policy.hpp"
#include "base/paths.hpp"

namespace vaskel::app {

namespace {

using commands::Answer;
using commands::Json;

Answer refuse(std::string text) { return std::unexpected(Json(std::move(text))); }

// Gives none alike for arguments that are not an object, an absent key and a value that is not a
// string, so callers report all three as a missing key.
std::optional<std::string> text_arg(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Answer missing(std::string_view name, const char* key) {
  return refuse(
      fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key, name, name, key));
}

Answer status_answer(const Status& s) {
  if (!s) return refuse(s.error().message());
  return Json(nullptr);
}

// The date and body keys are present even without a value, as null, so the page can read them
// without testing for the key.
Json offer_json(const updater::Offer& o) {
  Json j;
  j["rid"] = o.rid;
  j["version"] = o.version;
  j["currentVersion"] = o.current_version;
  j["date"] = o.date ? Json(*o.date) : Json(nullptr);
  j["body"] = o.body ? Json(*o.body) : Json(nullptr);
  return j;
}

// An unknown content length is left out rather than sent as null. For handle 3 and a chunk of 4096
// bytes the result holds rid 3, event "Progress" and data {"chunkLength": 4096}.
Json progress_json(std::uint64_t rid, const updater::ProgressEvent& e) {
  Json j;
  j["rid"] = rid;
  Json data = Json::object();
  switch (e.kind) {
    case updater::ProgressEvent::Kind::started:
      j["event"] = "Started";
      if (e.content_length) data["contentLength"] = *e.content_length;
      break;
    case updater::ProgressEvent::Kind::progress:
      j["event"] = "Progress";
      data["chunkLength"] = e.chunk_length;
      break;
    case updater::ProgressEvent::Kind::finished: j["event"] = "Finished"; break;
  }
  j["data"] = std::move(data);
  return j;
}

// The updater's commands: check, then download and install by the handle
// check gave. Progress goes only to the window that downloads.
Answer run_updater(ShellHost& host, std::string_view name, std::string_view cmd, const nlohmann::json& args,
                   std::string_view window) {
  updater::Updater* up = host.updater();
  if (!up) return refuse(fmt::format("{} is not available in this shell", name));
  if (cmd == "updater.check") {
    // Three outcomes: a failed check is refused with its message, no update answers null, and an
    // update answers with its offer.
    auto offer = up->check();
    if (!offer) return refuse(offer.error().message());
    return *offer ? offer_json(**offer) : Json(nullptr);
  }
  auto rid_it = args.is_object() ? args.find("rid") : args.end();
  // A negative, fractional or textual rid is reported as missing. A value of 2^63 or more turns
  // negative in the signed read and is refused too.
  if (rid_it == args.end() || !rid_it->is_number_integer() || rid_it->get<std::int64_t>() < 0)
    return missing(name, "rid");
  const auto rid = rid_it->get<std::uint64_t>();
  const std::optional<std::string> to{std::string(window)};
  // Both lambdas capture locals by reference, so the progress callback must not be called after
  // run_updater has returned.
  auto download = [&] {
    return up->download(rid, [&](const updater::ProgressEvent& e) {
      host.events().emit(kUpdateProgressEvent, progress_json(rid, e), to);
    });
  };
  if (cmd == "updater.download") return status_answer(download());
  if (cmd == "updater.install") return status_answer(up->install(rid));
  if (cmd == "updater.download_and_install") {
    // Install runs only after a download that succeeded; otherwise the download's error is the
    // answer.
    if (auto fetched = download(); !fetched) return status_answer(fetched);
    return status_answer(up->install(rid));
  }
  return refuse(fmt::format("{} is not available in this shell", name));
}

}  // namespace

Answer run_shell_command(ShellHost& host, std::string_view name, const std::optional<nlohmann::json>& payload,
                         std::string_view window, bool local_page) {
  // Must stay first: no argument is read and no host method runs for a refused call.
  if (auto refusal = refuse_shell_call(name, window, local_page)) return refuse(std::move(*refusal));
  const nlohmann::json args = payload.value_or(nlohmann::json::object());
  // Cutting is sound because the check above let through only table names, which all carry the
  // prefix: "shell:updater.check" becomes "updater.check".
  const std::string_view cmd = name.substr(kShellPrefix.size());

  if (cmd == "app.name") return Json(kProductName);
  if (cmd == "app.version") return Json(kVersion);
  if (cmd == "app.identifier") return Json(kIdentifier);

  if (cmd == "event.emit" || cmd == "event.emit_to") {
    auto event = text_arg(args, "event");
    if (!event || event->empty()) return missing(name, "event");
    std::optional<std::string> target;
    if (cmd == "event.emit_to") {
      target = text_arg(args, "target");
      if (!target) return missing(name, "target");
    }
    // Here args is known to be an object, since text_arg found the event in it. An absent payload
    // is sent as null.
    const auto it = args.find("payload");
    const Json payload_json = it == args.end() ? Json(nullptr) : Json::parse(it->dump());
    host.events().emit(*event, payload_json, target);
    return Json(nullptr);
  }
  // The page keeps its own listeners; the shell has nothing to record.
  if (cmd == "event.listen" || cmd == "event.unlisten") return Json(nullptr);

  if (cmd == "opener.open_url") {
    auto url = text_arg(args, "url");
    if (!url) return missing(name, "url");
    // Tested before the opener is asked, so a refused address never reaches the host.
    if (!opener_scheme_allowed(*url))
      return refuse(fmt::format("opening `{}` is not allowed: only http, https, mailto and tel addresses open",
                                paths::url_scheme(*url)));
    return status_answer(host.opener().open_url(*url));
  }
  if (cmd == "opener.reveal_item_in_dir") {
    auto path = text_arg(args, "path");
    if (!path) return missing(name, "path");
    return status_answer(host.opener().reveal(*path));
  }

  // The window is the caller's own, not one named in the arguments, so a page can act only on
  // itself. The action is the name after "window.", such as "set_theme".
  if (cmd == "window.start_dragging" || cmd == "window.internal_toggle_maximize" || cmd == "window.set_theme")
    return host.window_action(window, cmd.substr(std::string_view("window.").size()), args);

  if (cmd == "process.exit") {
    int code = 0;
    // A missing or non-integer code leaves the exit status at 0.
    if (args.is_object() && args.contains("code") && args["code"].is_number_integer()) code = args["code"].get<int>();
    return host.exit(code);
  }
  if (cmd == "process.restart") return host.restart();

  if (cmd.starts_with("updater.")) return run_updater(host, name, cmd, args, window);

  // Reached by commands that are granted but have no branch above, such as "shell:tray.new".
  return refuse(fmt::format("{} is not available in this shell", name));
}

}  // namespace vaskel::app
