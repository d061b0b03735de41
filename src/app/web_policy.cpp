/*
 * Decides from strings and flags alone, keeping no state. The bridge check and the navigation
 * choice share one test for an app page, and the first check that fails picks the verdict.
 */
#include "app/web_policy.hpp"

#include <vector>

#include <glib.h>

#include "app/context.hpp"
#include "base/paths.hpp"

namespace vaskel::app {

bool is_app_page(std::string_view uri) { return uri.starts_with(std::string(kAppOrigin) + "/"); }

BridgeVerdict check_bridge_call(std::string_view method, bool view_is_ours, std::string_view view_uri,
                                std::optional<std::string_view> origin) {
  if (method != "POST") return BridgeVerdict::wrong_method;
  if (!view_is_ours) return BridgeVerdict::foreign_view;
  if (!is_app_page(view_uri)) return BridgeVerdict::foreign_page;
  // A request that carries no Origin is refused like one with a wrong Origin.
  if (!origin || *origin != kAppOrigin) return BridgeVerdict::foreign_origin;
  return BridgeVerdict::accept;
}

bool opener_scheme_allowed(std::string_view url) {
  const auto s = paths::url_scheme(url);
  return s == "http" || s == "https" || s == "mailto" || s == "tel";
}

Navigation decide_navigation(std::string_view uri, bool user_clicked_link) {
  if (is_app_page(uri)) return Navigation::allow;
  if (user_clicked_link && opener_scheme_allowed(uri)) return Navigation::open_outside;
  return Navigation::refuse;
}

}  // namespace vaskel::app
