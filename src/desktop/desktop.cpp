#include "desktop/desktop.hpp"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "agents/app_api.hpp"
#include "app/context.hpp"
#include "app/startup.hpp"
#include "base/paths.hpp"
#include "commands/dispatcher.hpp"
#include "commands/vault_commands.hpp"
#include "desktop/shell.hpp"
#include "platform/http.hpp"
#include "session/app_state.hpp"
#include "session/backup_schedule.hpp"
#include "session/deep_link.hpp"
#include "session/open_guard.hpp"
#include "session/opened_files.hpp"
#include "session/print_export.hpp"
#include "session/reveal.hpp"
#include "session/self_writes.hpp"
#include "settings/usage_report.hpp"
#include "updater/updater.hpp"

namespace vaskel::desktop {

namespace {

struct Desktop {
  app::StateStore state;
  std::optional<app::AppContext> context;
  std::unique_ptr<GtkShell> shell;
  commands::Context commands;
  bool ready = false;
};

Desktop* desktop = nullptr;

// Runs once, when the loop is ready: the declared windows, then the setup
// step. Deep links need no listener of their own: they arrive as the
// application's open requests (on_open), at start and later.
void ensure_ready(GtkApplication*) {
  if (desktop->ready) return;
  desktop->ready = true;
  for (const auto& spec : desktop->context->windows) desktop->shell->open_window(spec);
  agents::app_api::autostart(agents::app_api::server_slot());
  usage_report::start(platform::curl_client());
}

void on_activate(GtkApplication* app, gpointer) {
  const bool first = !desktop->ready;
  ensure_ready(app);
  // A later launch forwarded to this instance brings the main window up.
  if (!first) desktop->shell->raise("main");
}

// Files and vaskel: links the system asked us to open, also when that
// request is what started us. Links are queued for the front end, file URLs
// become paths, and the rest are dropped.
void on_open(GtkApplication* app, GFile** files, gint count, gchar*, gpointer) {
  ensure_ready(app);
  std::vector<std::string> uris;
  for (gint i = 0; i < count; ++i) {
    char* uri = g_file_get_uri(files[i]);
    if (uri) uris.emplace_back(uri);
    g_free(uri);
  }
  opened_files::system_open(*desktop->shell, *desktop->commands.state, *desktop->commands.pending_links, uris);
}

// The loop is about to end, whatever the cause: the crash guard of notes
// being opened goes, so the next start reopens them, and a write of the
// page's still on its way is dropped.
void on_shutdown(GtkApplication*, gpointer) {
  if (auto dir = paths::config_dir()) open_guard::close(*dir);
}

// GApplication's option parser never sees an argument that starts with
// "-": those belong to launchers, not to us.
std::vector<char*> loop_arguments(int argc, char** argv) {
  std::vector<char*> out;
  out.push_back(argv[0]);
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') out.push_back(argv[i]);
  out.push_back(nullptr);
  return out;
}

bool session_bus_available() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  g_clear_error(&error);
  if (!bus) return false;
  g_object_unref(bus);
  return true;
}

}  // namespace

int run(int argc, char** argv) {
  // Never destroyed: worker threads may still hold on to the state when the
  // process ends, and GTK is not torn down behind a finished loop.
  desktop = new Desktop();
  Desktop& d = *desktop;
  // Read before an update can replace the file: the restart runs what is
  // then at this path.
  const auto& program = updater::running_program();

  // The shell's default builder: GtkApplication with the default menu of
  // the desktop; we add none. Without a session bus every launch is its own
  // instance.
  GApplicationFlags flags = G_APPLICATION_HANDLES_OPEN;
  if (!session_bus_available()) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  GtkApplication* application = gtk_application_new(std::string(app::kIdentifier).c_str(), flags);

  // Shared state, each built empty, in this order.
  auto& state = d.state.manage(std::make_unique<AppState>());
  auto& pending_links = d.state.manage(std::make_unique<PendingLinks>());
  auto& self_writes = d.state.manage(std::make_unique<SelfWrites>());
  d.state.share(backup_schedule::shared_guard());
  auto& print_state = d.state.manage(std::make_unique<print_export::PrintState>());
  // An HTML export carries the fonts it uses, from the front end compiled in.
  print_state.set_fonts([](std::string_view key) -> std::optional<std::string> {
    const auto* file = app::find_file(app::embedded_assets(), key);
    if (!file) return std::nullopt;
    auto bytes = app::decompress(*file);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
  });
  auto& exported_files = d.state.manage(std::make_unique<ExportedFiles>());

  // The context is large generated data: built on a thread of its own with
  // an 8 MiB stack, joined at once.
  app::run_on_large_stack("vaskel-context", [&] { d.context = app::build_context(app::embedded_assets()); });

  d.shell = std::make_unique<GtkShell>(application, *d.context);
  d.commands = commands::Context{&state, &self_writes, d.shell.get(), &pending_links, &exported_files, &print_state};
  d.shell->set_commands(&d.commands);

  g_signal_connect(application, "activate", G_CALLBACK(on_activate), nullptr);
  g_signal_connect(application, "open", G_CALLBACK(on_open), nullptr);
  g_signal_connect(application, "shutdown", G_CALLBACK(on_shutdown), nullptr);

  auto args = loop_arguments(argc, argv);
  const int loop_status = g_application_run(G_APPLICATION(application), static_cast<int>(args.size()) - 1, args.data());
  // Background threads were handed this frame's state and shell.
  commands::stop_vault_services();
  const int status = loop_status != 0 ? loop_status : d.shell->exit_code();
  if (d.shell->restart_requested()) {
    // Not /proc/self/exe: after an update that still names the replaced
    // program this process runs.
    execv(program.empty() ? "/proc/self/exe" : program.c_str(), argv);
    std::perror("vaskel: restart");
  }
  return status;
}

}  // namespace vaskel::desktop

// The entry the program looks up after loading this module.
extern "C" __attribute__((visibility("default"))) int vaskel_desktop_run(int argc, char** argv) {
  return vaskel::desktop::run(argc, argv);
}
