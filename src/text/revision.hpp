// The revision token of a note's text: writers that carry one refuse to
// overwrite text that changed since it was read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vaskel::revision {

// 64-bit FNV-1a of the bytes, shifted right by 16, as 12 lower-case hex digits.
std::string of(std::string_view text);

// Accepts when no token is given, when it is blank, or when its trimmed form
// equals of(current); otherwise a conflict naming both tokens.
Status check(std::string_view rel, std::string_view current, std::optional<std::string_view> expected);

}  // namespace vaskel::revision
