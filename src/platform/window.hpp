// How a window of ours is to look and which of our pages it shows; the shell
// realises it.
#pragma once

#include <string>
#include <string_view>

namespace vaskel::platform {

// Our own pages: the `app` scheme at this origin.
inline constexpr std::string_view kAppOrigin = "app://localhost";

struct WindowSpec {
  std::string label;
  std::string page = "index.html";
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool visible = true;
  bool centered = true;
  bool resizable = true;
  // Transparent title bar with the page under it, the window buttons over
  // the page's top-left corner, the title text hidden.
  bool overlay_title_bar = false;

  // The address the window loads: the one front end, told its label.
  std::string url() const;
};

}  // namespace vaskel::platform
