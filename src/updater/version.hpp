// Release versions as the updater orders them: three numbers joined by
// dots, compared as numbers, so 0.10.0 comes after 0.9.0.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vaskel::updater {

struct Version {
  std::array<std::uint32_t, 3> parts{};
  auto operator<=>(const Version&) const = default;
  std::string text() const;
};

// "1", "1.2" and "1.2.3", with an optional leading "v"; a missing part is 0.
// None for anything else: an empty part, a sign, a suffix ("1.2.3-beta"),
// more than three parts, or a number too large to compare.
std::optional<Version> parse_version(std::string_view text);

}  // namespace vaskel::updater
