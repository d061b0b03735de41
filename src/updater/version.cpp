/*
 * Writes a version as three dotted numbers and reads one from text, part by part.
 */
#include "updater/version.hpp"

#include <fmt/format.h>

namespace vaskel::updater {

std::string Version::text() const { return fmt::format("{}.{}.{}", parts[0], parts[1], parts[2]); }

std::optional<Version> parse_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  Version v;
  std::size_t index = 0;
  while (true) {
    if (index == v.parts.size()) return std::nullopt;
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    // Nine digits always fit; more would only serve a version made to overflow.
    if (part.empty() || part.size() > 9) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    v.parts[index++] = n;
    if (dot == std::string_view::npos) return v;
    // After a trailing dot, as in "1.2.", the text is now empty and the next turn refuses it.
    text.remove_prefix(dot + 1);
  }
}

}  // namespace vaskel::updater
