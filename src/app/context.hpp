// The fixed description of the desktop application that the shell reads
// once at start-up: identity, the window it declares, the security policy of
// its web views, the deep-link scheme and the embedded front end.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/web_assets.hpp"
#include "base/version.hpp"
#include "platform/window.hpp"

namespace vaskel::app {

inline constexpr std::string_view kProductName = "Vaskel";
inline constexpr std::string_view kDescription = "Local-first markdown notes";
inline constexpr std::string_view kIdentifier = "app.vaskel";

using platform::kAppOrigin;
using platform::WindowSpec;

WindowSpec main_window_spec();
// The hidden window that renders notes for print and export.
WindowSpec print_window_spec();

// The configured policy of every web view, before the script hashes.
inline constexpr std::string_view kBasePolicy =
    "default-src 'self'; connect-src ipc: http://ipc.localhost; font-src 'self'; "
    "img-src 'self' asset: http://asset.localhost data: https:; style-src 'self' 'unsafe-inline'";

// The policy a page is served with: the configured one plus a script-src
// that admits the page's own origin and lists every script hash. The hashes
// alone would refuse the module files the page loads by address, since a
// script-src replaces default-src for scripts. `connect_extra` goes in front
// of the bridge's sources (the dev host's own origin).
std::string page_policy(std::span<const std::string_view> script_hashes, std::string_view connect_extra = {});

struct AppContext {
  std::string product_name;
  std::string version;
  std::string description;
  std::string identifier;
  std::vector<WindowSpec> windows;  // created at start; only `main`
  std::vector<std::string> deep_link_schemes;
  std::string policy;
  const AssetTable* assets = nullptr;
};

AppContext build_context(const AssetTable& assets);

}  // namespace vaskel::app
