// Line lists, the longest-common-subsequence table they share with the
// three-way merge, and a unified diff with two lines of context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vaskel::line_diff {

// The table is the one large allocation; above this many cells (the product
// of the two middle lengths) none is built.
inline constexpr std::uint64_t kMaxCells = 4'000'000;

// Two line lists with their common prefix and suffix measured; the suffix is
// counted only over the lines after the prefix.
struct Trimmed {
  std::size_t prefix = 0;
  std::size_t suffix = 0;
  std::size_t a_mid = 0;  // lines of the first list between prefix and suffix
  std::size_t b_mid = 0;
};
Trimmed trim(std::span<const std::string_view> a, std::span<const std::string_view> b);

// L[x][y] = length of the longest common subsequence of the middles from
// line x of the first and line y of the second on.
class LcsTable {
 public:
  // nullopt when the middles are too large (more than kMaxCells cells).
  static std::optional<LcsTable> build(std::span<const std::string_view> a_mid,
                                       std::span<const std::string_view> b_mid);
  std::uint32_t at(std::size_t x, std::size_t y) const { return cells_[x * width_ + y]; }

 private:
  LcsTable(std::size_t width, std::vector<std::uint32_t> cells) : width_(width), cells_(std::move(cells)) {}
  std::size_t width_;
  std::vector<std::uint32_t> cells_;
};

// The unified diff of two texts ("@@ -a,b +c,d @@" hunks, two lines of
// context, no file header); the empty text when they are equal.
std::string diff(std::string_view old_text, std::string_view new_text);

}  // namespace vaskel::line_diff
