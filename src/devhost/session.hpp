// What the dev host's two modes share: the state, the scripted shell and the
// command context of one run, the event lines, and the handling of a request,
// so that `run` and `serve` answer the same call the same way.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/asset_scope.hpp"
#include "commands/dispatcher.hpp"
#include "platform/scripted.hpp"
#include "platform/text_pdf.hpp"
#include "session/app_state.hpp"
#include "session/deep_link.hpp"
#include "session/print_export.hpp"
#include "session/reveal.hpp"
#include "session/self_writes.hpp"

namespace vaskel::devhost {

// The updater of a dev host: a test's own update server (plain http on the
// loopback address is taken here, as the shipped program never does), the
// public key its updates are signed for, and the copy of a program that an
// install replaces. Without a server, checks fail; without a program, so do
// downloads and installs.
struct UpdaterOptions {
  std::string host;
  std::string public_key;
  std::filesystem::path program;
};

class Session {
 public:
  // Receives each back-end event as one JSON line
  // {"event":NAME,"window":LABEL|null,"payload":...}, from any thread.
  using EventSink = std::function<void(const std::string& line)>;

  explicit Session(EventSink sink, UpdaterOptions updates = {});
  // Waits for running commands and stops the vault's watcher and schedulers.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Opens the folder through the real vault activation.
  Status open_vault(const std::filesystem::path& dir);

  // One call as a local page of `window` makes it: a shell command (checked
  // against the capability) or a command of the dispatcher. Waits for the
  // answer, so that answers come in request order.
  commands::Answer invoke(const std::string& name, std::optional<nlohmann::json> payload, const std::string& window);

  // The answer of the next native dialog: a path, a list of paths, or null.
  void queue_dialog(nlohmann::json answer);
  // Stand-ins for the system: files and vaskel: links to open (as URLs),
  // links received, an export just written.
  void system_open(const std::vector<std::string>& urls);
  void receive_links(const std::vector<std::string>& urls);
  void remember_export(const std::string& path);
  // What the web views' asset scheme answers for a request path (200, 403,
  // 404), with the folders the commands have widened it to.
  int asset_status(std::string_view path) const;
  // An HTML export takes the fonts it carries from the served front end.
  void take_fonts_from(const std::filesystem::path& web);
  // The file that scheme serves for a request path.
  Result<std::filesystem::path> asset_file(std::string_view path) const;

  // One request line of `run`: the reply line to print, or none for a line
  // that gets no reply (a dialog answer or a system stand-in).
  std::optional<std::string> handle_line(std::string_view line);
  // The same reply as an answer, for a transport that writes it out itself.
  std::optional<commands::Answer> answer_line(std::string_view line);

 private:
  class ShellHost;

  // The scripted shell with the web views' asset scope, so that what a
  // request widens can be asked of it, and the text printer in place of the
  // print window's native PDF step.
  class DevShell final : public platform::ScriptedShell, public platform::AssetAccess, public platform::TextPdfPrinter {
   public:
    using ScriptedShell::ScriptedShell;
    void allow_assets(const std::filesystem::path& folder, const std::filesystem::path& within) override {
      scope.allow(folder, within);
    }
    app::AssetScope scope;
  };

  AppState state_;
  SelfWrites self_writes_;
  PendingLinks pending_links_;
  ExportedFiles exported_files_;
  print_export::PrintState print_state_;
  DevShell shell_;
  commands::Context ctx_;
  std::unique_ptr<ShellHost> host_;
};

// The strings of a JSON array; anything else in it is passed over.
std::vector<std::string> strings_of(const nlohmann::json& array);

}  // namespace vaskel::devhost
