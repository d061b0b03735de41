#include "desktop/title_bar.hpp"

#include <fmt/core.h>

#include "app/window_buttons.hpp"

namespace vaskel::desktop {

namespace {

// A header bar that is only its buttons: no background, border or height
// of its own, so the page shows around them.
constexpr const char* kButtonsCss =
    "headerbar.vaskel-window-buttons {"
    " background: none; border: none; box-shadow: none; min-height: 0; margin: 0; padding: 8px 10px; }"
    "headerbar.vaskel-window-buttons button.titlebutton { margin: 0; }";

void install_css_once() {
  static bool done = false;
  if (done) return;
  done = true;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kButtonsCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

// Between and around the buttons the bar is still the title bar: a press
// moves the window, a double click toggles maximize.
gboolean on_bar_press(GtkWidget* widget, GdkEventButton* event, gpointer) {
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  auto* window = GTK_WINDOW(gtk_widget_get_toplevel(widget));
  if (event->type == GDK_2BUTTON_PRESS) {
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    else gtk_window_maximize(window);
    return TRUE;
  }
  if (event->type == GDK_BUTTON_PRESS) {
    gtk_window_begin_move_drag(window, static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                               static_cast<gint>(event->y_root), event->time);
    return TRUE;
  }
  return FALSE;
}

std::string layout_of(GtkWidget* widget) {
  gchar* system = nullptr;
  g_object_get(gtk_widget_get_settings(widget), "gtk-decoration-layout", &system, nullptr);
  std::string layout = app::left_button_layout(system ? system : "");
  g_free(system);
  return layout;
}

}  // namespace

TitleBar overlay_title_bar(GtkWindow* window, GtkWidget* content) {
  install_css_once();
  // A title bar that is never shown: the window stays client-side
  // decorated (its shadow and resize edges) but gives the bar no room.
  gtk_window_set_titlebar(window, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));

  // GTK's own buttons, as a header bar draws them: the theme's look and
  // symbolic icons, close as gtk_window_close, the maximise icon following
  // the window's state.
  const std::string layout = layout_of(GTK_WIDGET(window));
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), content);
  gtk_widget_show(overlay);
  if (layout.empty()) return TitleBar{overlay, nullptr};

  GtkWidget* bar = gtk_header_bar_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), "vaskel-window-buttons");
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar), layout.c_str());

  GtkWidget* area = gtk_event_box_new();
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(area), FALSE);
  gtk_container_add(GTK_CONTAINER(area), bar);
  gtk_widget_set_halign(area, GTK_ALIGN_START);
  gtk_widget_set_valign(area, GTK_ALIGN_START);
  g_signal_connect(area, "button-press-event", G_CALLBACK(on_bar_press), nullptr);

  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), area);
  gtk_widget_show_all(area);
  return TitleBar{overlay, area};
}

std::string button_room_css(GtkWidget* buttons) {
  if (!buttons) return {};
  GtkRequisition natural{};
  gtk_widget_get_preferred_size(buttons, nullptr, &natural);
  if (natural.width <= 0 || natural.height <= 0) return {};
  return fmt::format(":root {{ --window-buttons-width: {}px; --window-buttons-height: {}px; }}", natural.width,
                     natural.height);
}

}  // namespace vaskel::desktop
