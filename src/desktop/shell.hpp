// The desktop shell: the application's windows with their web views, and
// the platform services the core calls (events, dialogs, opener) and the
// shell commands the pages call (dragging, exit, events between windows).
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/asset_scope.hpp"
#include "app/context.hpp"
#include "app/shell_commands.hpp"
#include "commands/dispatcher.hpp"
#include "desktop/dialogs.hpp"
#include "desktop/opener.hpp"
#include "platform/platform.hpp"
#include "platform/print.hpp"
#include "session/settings_window.hpp"

namespace vaskel::desktop {

class GtkShell;

// Events go to the web views on the main loop, each as one call of the
// page's event function with the name and the JSON text of the payload.
class GtkEvents final : public platform::Events {
 public:
  explicit GtkEvents(GtkShell& shell) : shell_(shell) {}
  void emit(std::string_view name, const nlohmann::ordered_json& payload,
            const std::optional<std::string>& window) override;

 private:
  GtkShell& shell_;
};

class GtkShell final : public platform::Shell,
                       public app::ShellHost,
                       public settings_window::Windows,
                       public platform::AssetAccess,
                       public platform::PrintBackend,
                       public platform::Clipboard {
 public:
  GtkShell(GtkApplication* application, const app::AppContext& context);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // platform::Shell
  platform::Events& events() override { return events_; }
  platform::Dialogs& dialogs() override { return dialogs_; }
  platform::Opener& opener() override { return opener_; }

  // app::ShellHost
  commands::Answer window_action(std::string_view window, std::string_view action, const nlohmann::json& args) override;
  commands::Answer exit(int code) override;
  commands::Answer restart() override;
  updater::Updater* updater() override { return &updater_; }

  // settings_window::Windows, from any thread
  bool exists(std::string_view label) override;
  Status unminimize(std::string_view label) override;
  Status show(std::string_view label) override;
  Status focus(std::string_view label) override;
  Status hide(std::string_view label) override;
  Status create(const platform::WindowSpec& spec) override;

  // platform::PrintBackend and platform::Clipboard, from any thread
  // (print.cpp)
  Status print_pdf(std::string_view label, const platform::PdfPrint& job, Done done) override;
  Status put_rich_text(std::string html, std::string plain) override;

  // platform::AssetAccess, from any thread
  void allow_assets(const std::filesystem::path& folder, const std::filesystem::path& within) override;

  // The command layer the bridge hands calls to.
  void set_commands(commands::Context* ctx) { commands_ = ctx; }
  commands::Context* commands() const { return commands_; }

  const app::AppContext& context() const { return context_; }
  app::AssetScope& asset_scope() { return asset_scope_; }
  WebKitWebContext* web_context() const { return web_context_; }
  GtkApplication* application() const { return application_; }

  // ---- main loop only ----
  // Creates the window (or shows the one that exists) and loads the page.
  GtkWindow* open_window(const platform::WindowSpec& spec);
  GtkWindow* window(std::string_view label) const;
  WebKitWebView* view(std::string_view label) const;
  std::optional<std::string> label_of(WebKitWebView* view) const;
  // Unminimize, show and focus; nothing when there is no such window.
  void raise(std::string_view label);
  void send_event(const std::string& name, const std::string& payload_json, const std::optional<std::string>& window);

  int exit_code() const { return exit_code_.load(); }
  bool restart_requested() const { return restart_.load(); }

 private:
  // The page's last press of a pointer button, while it is held: where a
  // move of the window starts from when the page asks for one.
  struct Press {
    guint button = 0;
    guint32 time = 0;
    double x = 0, y = 0;            // in the view
    double x_root = 0, y_root = 0;  // on the screen
    GdkDevice* device = nullptr;
  };
  struct Window {
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    std::optional<Press> press;
  };
  Window* entry_of(GtkWidget* view_or_window);
  void start_dragging(Window& w);
  void set_theme(const nlohmann::json& args);
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_view(WebKitAutomationSession* session, gpointer self);
  static gboolean on_press(GtkWidget* view, GdkEventButton* event, gpointer self);
  static gboolean on_release(GtkWidget* view, GdkEventButton* event, gpointer self);
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_page_saved(GObject* view, GAsyncResult* result, gpointer self);
  static gboolean on_close_timeout(gpointer self);
  void quit_once();
  static void on_destroy(GtkWidget* widget, gpointer self);
  void forget(GtkWidget* widget);

  GtkApplication* application_;
  const app::AppContext& context_;
  WebKitWebContext* web_context_ = nullptr;
  commands::Context* commands_ = nullptr;
  app::AssetScope asset_scope_;
  std::vector<Window> windows_;
  // The main window was asked to close: the page is saving, then we quit.
  bool closing_ = false;
  bool quitting_ = false;
  // The system's dark preference before a page chose a theme.
  std::optional<bool> system_dark_;

  // The platform services in their order of registration: deep links come
  // in as the application's open requests; then the opener, the dialogs and
  // process control (exit_code_, restart_), updates.
  GtkOpener opener_;
  GtkDialogs dialogs_;
  GtkEvents events_;
  std::atomic<int> exit_code_{0};
  std::atomic<bool> restart_{false};
  updater::Updater updater_;
};

// The three schemes of our web views: `app` (the embedded front end),
// `asset` (files in the asset scope) and `ipc` (the command bridge).
void register_schemes(GtkShell& shell);

}  // namespace vaskel::desktop
