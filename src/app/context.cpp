/*
 * Builds the application's fixed description, with the policy derived from the script hashes of
 * the asset table. The context borrows that table, which must outlive it.
 */
#include "app/context.hpp"

namespace vaskel::app {

WindowSpec main_window_spec() {
  return WindowSpec{.label = "main",
                    .title = std::string(kProductName),
                    .width = 1656,
                    .height = 1180,
                    .min_width = 800,
                    .min_height = 600,
                    .overlay_title_bar = true};
}

// Not added to the context's window list, so build_context does not declare it.
WindowSpec print_window_spec() {
  return WindowSpec{.label = "print",
                    .title = std::string(kProductName),
                    .width = 900,
                    .height = 1200,
                    .visible = false,
                    .centered = false};
}

std::string page_policy(std::span<const std::string_view> script_hashes, std::string_view connect_extra) {
  std::string policy(kBasePolicy);
  if (!connect_extra.empty()) {
    const std::string_view directive = "connect-src ";
    // Inserts directly after the directive name: an extra of "ws:" gives "connect-src ws: ipc:
    // ...". This relies on kBasePolicy containing "connect-src ", as a failed find is not handled.
    policy.insert(policy.find(directive) + directive.size(), std::string(connect_extra) + " ");
  }
  // The base policy ends without a semicolon, so the separator comes first.
  policy += "; script-src 'self'";
  for (auto h : script_hashes) {
    policy += ' ';
    policy += h;
  }
  return policy;
}

AppContext build_context(const AssetTable& assets) {
  AppContext c;
  c.product_name = std::string(kProductName);
  c.version = std::string(kVersion);
  c.description = std::string(kDescription);
  c.identifier = std::string(kIdentifier);
  c.windows.push_back(main_window_spec());
  c.deep_link_schemes.push_back("vaskel");
  c.policy = page_policy(assets.script_hashes);
  c.assets = &assets;
  return c;
}

}  // namespace vaskel::app
