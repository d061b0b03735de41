// The overlay title bar of the main and settings windows: the window draws
// its own frame (shadow, resize edges) with no bar of its own, the page fills
// the whole window, and GTK's window buttons float over the page's top-left
// corner, where the page leaves room for them.
#pragma once

#include <string>

#include <gtk/gtk.h>

namespace vaskel::desktop {

struct TitleBar {
  // What goes into the window: the content under the buttons.
  GtkWidget* root = nullptr;
  // The buttons' box (none when the system's layout has no buttons); its
  // natural size is the room the page leaves.
  GtkWidget* buttons = nullptr;
};

// Puts `content` (the web view) under the window buttons and gives `window`
// an empty title bar of its own. Call before the window is shown.
TitleBar overlay_title_bar(GtkWindow* window, GtkWidget* content);

// The page's style sheet that tells it the room the buttons take, as the
// custom properties --window-buttons-width and --window-buttons-height; empty
// when there are no buttons. Call once the buttons are in their window.
std::string button_room_css(GtkWidget* buttons);

}  // namespace vaskel::desktop
