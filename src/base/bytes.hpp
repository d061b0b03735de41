// Byte scanning for the whole-vault readers, which run it over every byte
// of every note: substring search and newline counting sixteen bytes at a
// time.
#pragma once

#include <cstddef>
#include <string_view>

namespace vaskel::bytes {

inline constexpr std::size_t npos = std::string_view::npos;

// The first occurrence of `needle` in hay[from, end), or npos; an empty
// needle is found at `from` (when from <= hay.size()). As memmem, but it
// tests a pair of the needle's bytes at a time over blocks, so a common
// first letter does not stop it at every occurrence.
std::size_t find(std::string_view hay, std::size_t from, std::string_view needle);

// How many times byte `c` occurs in s[from, to).
std::size_t count(std::string_view s, std::size_t from, std::size_t to, char c);

}  // namespace vaskel::bytes
