// What the shell lets its web views do: which calls reach the command
// bridge, where a view may navigate, and how URLs the system hands us
// become paths. Kept apart from the GTK code so that the rules are tested
// without a display.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vaskel::app {

// A page of ours: the view's address starts with "app://localhost/".
bool is_app_page(std::string_view uri);

enum class BridgeVerdict {
  accept,
  wrong_method,    // anything but POST
  foreign_view,    // a web view that is not one of our windows
  foreign_page,    // one of our views showing something else
  foreign_origin,  // the request's Origin is not our pages' origin
};

// A foreign page's POST reaches the handler without any preflight, so the
// handler is the only gate.
BridgeVerdict check_bridge_call(std::string_view method, bool view_is_ours, std::string_view view_uri,
                                std::optional<std::string_view> origin);

enum class Navigation { allow, open_outside, refuse };

// Our views show our pages and nothing else. A link the user followed to a
// web, mail or phone address opens with the system instead; every other
// navigation away is refused.
Navigation decide_navigation(std::string_view uri, bool user_clicked_link);

// The schemes the shell's opener hands to the system: http, https, mailto,
// tel (any letter case).
bool opener_scheme_allowed(std::string_view url);

}  // namespace vaskel::app
