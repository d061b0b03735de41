// Byte scanning for the whole-vault readers, which run it over every byte
// of every note: substring search and newline counting sixteen bytes at a
// time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vaskel::bytes {

inline constexpr std::size_t npos = std::string_view::npos;

// The first occurrence of `needle` in hay[from, end), or npos; an empty
// needle is found at `from` (when from <= hay.size()). As memmem, but it
// tests a pair of the needle's bytes at a time over blocks, so a common
// first letter does not stop it at every occurrence.
std::size_t find(std::string_view hay, std::size_t from, std::string_view needle);

// As find, with ASCII letters of either case in hay matching the
// lower-case letters of `needle` (which must hold no upper-case letter);
// every other byte matches only itself.
std::size_t find_nocase(std::string_view hay, std::size_t from, std::string_view needle);

// The same needle made ready once, for a search run over many texts.
class NocaseNeedle {
 public:
  explicit NocaseNeedle(std::string needle);
  std::string_view text() const { return needle_; }
  std::size_t find_in(std::string_view hay, std::size_t from) const;

 private:
  std::string needle_;
  std::size_t i1_ = 0, i2_ = 0;  // its rarest bytes, looked at first
};

// The first position k >= from with hay[k] == x and hay[k + 1] == y, or
// npos: as a search for the two-byte needle "xy", in one pass however often
// x alone occurs.
std::size_t find_pair(std::string_view hay, std::size_t from, char x, char y);

// The first position k >= from where either "x1y1" or "x2y2" starts, or npos:
// both pairs looked for in the same pass.
std::size_t find_either_pair(std::string_view hay, std::size_t from, char x1, char y1, char x2, char y2);

// How many times byte `c` occurs in s[from, to).
std::size_t count(std::string_view s, std::size_t from, std::size_t to, char c);

}  // namespace vaskel::bytes
