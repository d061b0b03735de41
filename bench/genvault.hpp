// A synthetic vault for benchmarks: realistic Markdown notes in nested
// folders, with a power law of incoming links, tags, tasks and projects.
// The output depends only on the note count and the seed.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace genvault {

// Bumped whenever the generated text changes, so cached vaults are rebuilt.
inline constexpr int kVersion = 1;

struct Summary {
  int notes = 0;            // .md files written
  int folders = 0;          // folders under notes/, not counting notes/ itself
  int projects = 0;         // folders holding a .vaskel-project marker
  int other_files = 0;      // non-note files (images, markers)
  std::uint64_t bytes = 0;  // bytes of note text
  std::uint64_t links = 0;  // wiki and Markdown links written
};

// Writes <out>/notes/... and creates <out>/.vaskel/. Refuses when
// <out>/notes already exists and is not empty, so nothing is ever mixed
// into or overwritten in an existing vault. notes >= 1.
std::expected<Summary, std::string> generate(const std::filesystem::path& out, int notes, std::uint64_t seed);

}  // namespace genvault
