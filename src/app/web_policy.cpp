#include "app/web_policy.hpp"

#include <vector>

#include <glib.h>

#include "app/context.hpp"

namespace vaskel::app {

bool is_app_page(std::string_view uri) { return uri.starts_with(std::string(kAppOrigin) + "/"); }

BridgeVerdict check_bridge_call(std::string_view method, bool view_is_ours, std::string_view view_uri,
                                std::optional<std::string_view> origin) {
  if (method != "POST") return BridgeVerdict::wrong_method;
  if (!view_is_ours) return BridgeVerdict::foreign_view;
  if (!is_app_page(view_uri)) return BridgeVerdict::foreign_page;
  if (!origin || *origin != kAppOrigin) return BridgeVerdict::foreign_origin;
  return BridgeVerdict::accept;
}

std::string url_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool ok = g_ascii_isalpha(c) || (i > 0 && (g_ascii_isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
    scheme += g_ascii_tolower(c);
  }
  return scheme;
}

bool opener_scheme_allowed(std::string_view url) {
  const auto s = url_scheme(url);
  return s == "http" || s == "https" || s == "mailto" || s == "tel";
}

Navigation decide_navigation(std::string_view uri, bool user_clicked_link) {
  if (is_app_page(uri)) return Navigation::allow;
  if (user_clicked_link && opener_scheme_allowed(uri)) return Navigation::open_outside;
  return Navigation::refuse;
}

std::optional<std::string> percent_decode_strict(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = g_ascii_xdigit_value(text[i + 1]);
    const int lo = g_ascii_xdigit_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    const char c = static_cast<char>(hi * 16 + lo);
    if (c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

std::optional<std::string> file_url_to_path(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || url_scheme(url).empty()) return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && g_ascii_strcasecmp(std::string(host).c_str(), "localhost") != 0) return std::nullopt;
    if (slash == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest.front() != '/') return std::nullopt;

  // Dot segments go as a URL parser removes them, encoded forms included,
  // so that no ".." survives into the path.
  auto lower = [](std::string_view seg) {
    std::string out(seg);
    for (auto& c : out) c = g_ascii_tolower(c);
    return out;
  };
  auto is_dot = [&](std::string_view seg) { return seg == "." || lower(seg) == "%2e"; };
  auto is_dot_dot = [&](std::string_view seg) {
    const auto l = lower(seg);
    return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
  };
  std::vector<std::string> segments;
  std::size_t start = 1;
  while (true) {
    const auto end = rest.find('/', start);
    const std::string_view seg = rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (is_dot_dot(seg)) {
      if (!segments.empty()) segments.pop_back();
      if (end == std::string_view::npos) segments.emplace_back();
    } else if (is_dot(seg)) {
      if (end == std::string_view::npos) segments.emplace_back();
    } else {
      auto decoded = percent_decode_strict(seg);
      if (!decoded) return std::nullopt;
      segments.push_back(std::move(*decoded));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string path;
  for (const auto& s : segments) {
    path += '/';
    path += s;
  }
  if (path.empty()) return std::string(1, '/');
  return path;
}

}  // namespace vaskel::app
