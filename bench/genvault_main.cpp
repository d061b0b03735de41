// vaskel-genvault --out DIR --notes N --seed S: writes a synthetic vault.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "genvault.hpp"

namespace {

int usage() {
  std::fputs("usage: vaskel-genvault --out DIR [--notes N] [--seed S]\n", stderr);
  return 2;
}

// from_chars stops at the first character it can't use, so comparing end with the end of text
// refuses "12x" instead of reading 12. Empty text and values too large for T also fail.
template <class T>
bool parse_number(std::string_view text, T& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = nullptr;
  int notes = 1000;
  std::uint64_t seed = 1;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Each option takes a value, so a last word with nothing after it ends in usage.
    if (i + 1 >= argc) return usage();
    std::string_view v = argv[++i];
    if (a == "--out") out = argv[i];
    else if (a == "--notes") {
      // generate requires at least one note.
      if (!parse_number(v, notes) || notes < 1) return usage();
    } else if (a == "--seed") {
      if (!parse_number(v, seed)) return usage();
    } else return usage();
  }
  if (!out) return usage();
  auto sum = genvault::generate(out, notes, seed);
  if (!sum) {
    std::fprintf(stderr, "vaskel-genvault: %s\n", sum.error().c_str());
    return 1;
  }
  // Sizes are in decimal megabytes: 2,500,000 bytes prints as 2.5 MB.
  std::printf("%d notes, %.1f MB, %d folders, %d projects, %llu links, %d other files in %s/notes\n", sum->notes,
              static_cast<double>(sum->bytes) / 1e6, sum->folders, sum->projects,
              static_cast<unsigned long long>(sum->links), sum->other_files, out);
  return 0;
}
