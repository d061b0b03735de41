#include "desktop/shell.hpp"

#include <cstdlib>
#include <string_view>

#include "app/web_policy.hpp"
#include "desktop/main_thread.hpp"
#include "desktop/title_bar.hpp"
#include "platform/http.hpp"

namespace vaskel::desktop {

namespace {

constexpr const char* kEventCall =
    "if (typeof window.__vaskel_event === 'function') window.__vaskel_event(name, payload);";
// The page's close hook saves its open notes; its promise is awaited.
constexpr const char* kBeforeClose =
    "if (typeof window.__vaskel_before_close === 'function') await window.__vaskel_before_close();";

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* shell = static_cast<GtkShell*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                       webkit_navigation_action_is_user_gesture(action);
  switch (app::decide_navigation(uri ? uri : "", clicked)) {
    case app::Navigation::allow:
      // Our pages open in their own window, never in a new one.
      if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) webkit_policy_decision_ignore(decision);
      else webkit_policy_decision_use(decision);
      return TRUE;
    case app::Navigation::open_outside:
      (void)shell->opener().open_url(uri);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case app::Navigation::refuse: webkit_policy_decision_ignore(decision); return TRUE;
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// A WebDriver client may drive the windows only when the program was started
// for it; WebKitWebDriver sets this for the program it launches.
bool automation_wanted() {
  const char* on = std::getenv("VASKEL_AUTOMATION");
  return on && std::string_view(on) == "1";
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  GtkWindow* parent = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  const char* text = webkit_script_dialog_get_message(dialog);
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: message_box(parent, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, text); return TRUE;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, message_box(parent, GTK_MESSAGE_QUESTION,
                                                                     GTK_BUTTONS_OK_CANCEL, text));
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

void GtkEvents::emit(std::string_view name, const nlohmann::ordered_json& payload,
                     const std::optional<std::string>& window) {
  std::string text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  on_main([&shell = shell_, name = std::string(name), text = std::move(text), window] {
    shell.send_event(name, text, window);
  });
}

GtkShell::GtkShell(GtkApplication* application, const app::AppContext& context)
    : application_(application),
      context_(context),
      dialogs_([this] { return window("main"); }),
      events_(*this),
      updater_(updater::build_settings(), platform::curl_client()) {
  web_context_ = webkit_web_context_new();
  register_schemes(*this);
  if (automation_wanted()) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

// The session's first browsing context is the main window, as it is: the
// driver never gets a view of its own, so every page it sees is one of ours
// and the bridge serves it as it serves the user.
void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "vaskel");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), self);
}

WebKitWebView* GtkShell::on_automation_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<GtkShell*>(self)->view("main");
}

GtkShell::~GtkShell() {
  if (web_context_) g_object_unref(web_context_);
}

void GtkShell::send_event(const std::string& name, const std::string& payload_json,
                          const std::optional<std::string>& window) {
  for (const auto& w : windows_) {
    if (window && w.label != *window) continue;
    const char* uri = webkit_web_view_get_uri(w.view);
    if (!uri || !app::is_app_page(uri)) continue;
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "name", "s", name.c_str());
    g_variant_dict_insert(&args, "payload", "s", payload_json.c_str());
    webkit_web_view_call_async_javascript_function(w.view, kEventCall, -1, g_variant_dict_end(&args), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
  }
}

GtkWindow* GtkShell::open_window(const platform::WindowSpec& spec) {
  if (GtkWindow* existing = window(spec.label)) {
    if (spec.visible) raise(spec.label);
    return existing;
  }
  GtkWidget* win = gtk_application_window_new(application_);
  gtk_window_set_title(GTK_WINDOW(win), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(win), spec.width, spec.height);
  if (spec.min_width > 0 || spec.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = spec.min_width;
    hints.min_height = spec.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(win), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(GTK_WINDOW(win), spec.resizable);
  if (spec.centered) gtk_window_set_position(GTK_WINDOW(win), GTK_WIN_POS_CENTER);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, std::getenv("VASKEL_WEB_INSPECTOR") != nullptr);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, std::getenv("VASKEL_WEB_CONSOLE") != nullptr);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "settings", settings,
                                            "user-content-manager", content, "is-controlled-by-automation",
                                            automation_wanted() ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), this);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_release), this);
  gtk_widget_show(GTK_WIDGET(view));

  // The print view is never shown and keeps a plain window.
  if (spec.overlay_title_bar && spec.visible) {
    const TitleBar bar = overlay_title_bar(GTK_WINDOW(win), GTK_WIDGET(view));
    gtk_container_add(GTK_CONTAINER(win), bar.root);
    // The page leaves the buttons' corner free once it knows how much room
    // they take; a style sheet of the view's own, so it holds before the
    // page's first paint and whatever the page's policy.
    const std::string room = button_room_css(bar.buttons);
    if (!room.empty()) {
      WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(room.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                WEBKIT_USER_STYLE_LEVEL_AUTHOR, nullptr, nullptr);
      webkit_user_content_manager_add_style_sheet(content, sheet);
      webkit_user_style_sheet_unref(sheet);
    }
  } else {
    gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  }
  g_object_unref(content);

  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(win, "destroy", G_CALLBACK(on_destroy), this);
  windows_.push_back(Window{spec.label, GTK_WINDOW(win), view, std::nullopt});

  webkit_web_view_load_uri(view, spec.url().c_str());
  if (spec.visible) gtk_window_present(GTK_WINDOW(win));
  else gtk_widget_realize(win);
  return GTK_WINDOW(win);
}

GtkWindow* GtkShell::window(std::string_view label) const {
  for (const auto& w : windows_)
    if (w.label == label) return w.window;
  return nullptr;
}

WebKitWebView* GtkShell::view(std::string_view label) const {
  for (const auto& w : windows_)
    if (w.label == label) return w.view;
  return nullptr;
}

std::optional<std::string> GtkShell::label_of(WebKitWebView* view) const {
  for (const auto& w : windows_)
    if (w.view == view) return w.label;
  return std::nullopt;
}

void GtkShell::raise(std::string_view label) {
  GtkWindow* w = window(label);
  if (!w) return;
  gtk_window_deiconify(w);
  gtk_widget_show(GTK_WIDGET(w));
  gtk_window_present(w);
}

// Closing `main` ends the application, whatever else is open; the other
// windows just close. The page is asked first to save what was typed in
// its last half second, and given up to 10 s for it: the application ends
// when the page answers or when the time is up, whatever the answer.
gboolean GtkShell::on_delete(GtkWidget* widget, GdkEvent*, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  for (const auto& w : shell->windows_) {
    if (GTK_WIDGET(w.window) != widget || w.label != "main") continue;
    if (!shell->closing_) {
      shell->closing_ = true;
      shell->exit_code_.store(0);
      webkit_web_view_call_async_javascript_function(w.view, kBeforeClose, -1, nullptr, nullptr, nullptr, nullptr,
                                                     on_page_saved, shell);
      g_timeout_add_seconds(10, on_close_timeout, shell);
    }
    return TRUE;
  }
  return FALSE;
}

void GtkShell::on_page_saved(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
    g_object_unref(value);
  if (error) g_error_free(error);
  static_cast<GtkShell*>(self)->quit_once();
}

gboolean GtkShell::on_close_timeout(gpointer self) {
  static_cast<GtkShell*>(self)->quit_once();
  return G_SOURCE_REMOVE;
}

void GtkShell::quit_once() {
  if (quitting_) return;
  quitting_ = true;
  g_application_quit(G_APPLICATION(application_));
}

void GtkShell::on_destroy(GtkWidget* widget, gpointer self) { static_cast<GtkShell*>(self)->forget(widget); }

void GtkShell::forget(GtkWidget* widget) {
  std::erase_if(windows_, [widget](const Window& w) { return GTK_WIDGET(w.window) == widget; });
}

GtkShell::Window* GtkShell::entry_of(GtkWidget* widget) {
  for (auto& w : windows_)
    if (GTK_WIDGET(w.view) == widget || GTK_WIDGET(w.window) == widget) return &w;
  return nullptr;
}

// Our handlers run before the view's own, which still gets every press.
gboolean GtkShell::on_press(GtkWidget* view, GdkEventButton* event, gpointer self) {
  Window* w = static_cast<GtkShell*>(self)->entry_of(view);
  if (w && event->type == GDK_BUTTON_PRESS)
    w->press = Press{event->button,
                     event->time,
                     event->x,
                     event->y,
                     event->x_root,
                     event->y_root,
                     gdk_event_get_device(reinterpret_cast<GdkEvent*>(event))};
  return FALSE;
}

gboolean GtkShell::on_release(GtkWidget* view, GdkEventButton* event, gpointer self) {
  Window* w = static_cast<GtkShell*>(self)->entry_of(view);
  if (w && w->press && w->press->button == event->button) w->press.reset();
  return FALSE;
}

// The move starts from the press that asked for it, with its button and
// time, so the window manager (or GTK, without one) follows that button and
// ends the move when it is let go. A press already let go moves nothing.
void GtkShell::start_dragging(Window& w) {
  if (!w.press) return;
  const Press press = *w.press;
  w.press.reset();
  gtk_window_begin_move_drag(w.window, static_cast<gint>(press.button), static_cast<gint>(press.x_root),
                             static_cast<gint>(press.y_root), press.time);
  // The pointer now belongs to the move, so the view never sees this button
  // let go: tell it, or the page would take the next motion for a drag of its
  // own (a text selection).
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(w.view));
  if (!target) return;
  GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
  release->button.window = GDK_WINDOW(g_object_ref(target));
  release->button.send_event = TRUE;
  release->button.time = press.time;
  release->button.x = press.x;
  release->button.y = press.y;
  release->button.x_root = press.x_root;
  release->button.y_root = press.y_root;
  release->button.button = press.button;
  release->button.state = press.button == 1   ? GDK_BUTTON1_MASK
                          : press.button == 2 ? GDK_BUTTON2_MASK
                                              : GDK_BUTTON3_MASK;
  if (press.device) gdk_event_set_device(release, press.device);
  gtk_widget_event(GTK_WIDGET(w.view), release);
  gdk_event_free(release);
}

// GTK's theme is one for the whole application, as the pages' theme is one
// for all windows: the window buttons follow the page's light or dark look.
void GtkShell::set_theme(const nlohmann::json& args) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  if (!system_dark_) {
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    system_dark_ = dark != FALSE;
  }
  bool dark = *system_dark_;
  if (args.is_object() && args.contains("theme") && args["theme"].is_string()) {
    const auto theme = args["theme"].get<std::string>();
    if (theme == "dark") dark = true;
    else if (theme == "light") dark = false;
  }
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

commands::Answer GtkShell::window_action(std::string_view window_label, std::string_view action,
                                         const nlohmann::json& args) {
  const std::string label(window_label);
  const std::string what(action);
  later_on_main([this, label, what, args] {
    if (what == "set_theme") return set_theme(args);
    Window* w = nullptr;
    for (auto& entry : windows_)
      if (entry.label == label) w = &entry;
    if (!w) return;
    if (what == "start_dragging") {
      start_dragging(*w);
    } else if (what == "internal_toggle_maximize") {
      if (gtk_window_is_maximized(w->window)) gtk_window_unmaximize(w->window);
      else gtk_window_maximize(w->window);
    }
  });
  return commands::Json(nullptr);
}

void GtkShell::allow_assets(const std::filesystem::path& folder, const std::filesystem::path& within) {
  // The folder as given and as it resolves, so either spelling of a path
  // into it is served.
  asset_scope_.allow(folder, within);
  std::error_code ec;
  const auto real = std::filesystem::canonical(folder, ec);
  if (!ec) asset_scope_.allow(real, within);
}

bool GtkShell::exists(std::string_view label) {
  return on_main_and_wait([this, l = std::string(label)] { return window(l) != nullptr; });
}

Status GtkShell::unminimize(std::string_view label) {
  on_main_and_wait([this, l = std::string(label)] {
    if (GtkWindow* w = window(l)) gtk_window_deiconify(w);
  });
  return {};
}

Status GtkShell::show(std::string_view label) {
  on_main_and_wait([this, l = std::string(label)] {
    if (GtkWindow* w = window(l)) gtk_widget_show(GTK_WIDGET(w));
  });
  return {};
}

Status GtkShell::focus(std::string_view label) {
  on_main_and_wait([this, l = std::string(label)] {
    if (GtkWindow* w = window(l)) gtk_window_present(w);
  });
  return {};
}

Status GtkShell::hide(std::string_view label) {
  on_main_and_wait([this, l = std::string(label)] {
    if (GtkWindow* w = window(l)) gtk_widget_hide(GTK_WIDGET(w));
  });
  return {};
}

Status GtkShell::create(const platform::WindowSpec& spec) {
  on_main_and_wait([this, spec] { open_window(spec); });
  return {};
}

commands::Answer GtkShell::exit(int code) {
  exit_code_.store(code);
  later_on_main([this] { g_application_quit(G_APPLICATION(application_)); });
  return commands::Json(nullptr);
}

commands::Answer GtkShell::restart() {
  restart_.store(true);
  return exit(0);
}

}  // namespace vaskel::desktop
