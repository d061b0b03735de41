// Three-way merge of two edits of a common base, line by line. It either
// applies both edits or reports that they touch each other; it never writes
// conflict markers, so the caller decides which side to keep.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vaskel::merge3 {

// One change of the base: base lines [start, end) replaced by `lines`
// (start == end for a pure insertion). Indices are absolute in the base.
struct Hunk {
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<std::string_view> lines;

  bool operator==(const Hunk&) const = default;
};

// The changes that turn `base` into `other`, in base order; two hunks are
// always separated by at least one unchanged base line. nullopt when the
// middles are too large to compare.
std::optional<std::vector<Hunk>> hunks(std::span<const std::string_view> base, std::span<const std::string_view> other);

// Both edits applied to the base; nullopt when they overlap or touch (also
// at a boundary, also two insertions at one place) or are too large.
std::optional<std::string> merge(std::string_view base, std::string_view mine, std::string_view theirs);

}  // namespace vaskel::merge3
