#include "text/plain_line.hpp"

#include <array>

#include "base/util.hpp"

namespace vaskel::plain_line {

namespace {

constexpr std::array<std::string_view, 10> kPrefixes = {
    "- [ ] ", "- [x] ", "- [X] ", "- [/] ", "- [-] ", "* [ ] ", "- ", "* ", "+ ", "> ",
};

}  // namespace

std::string plain_line(std::string_view line) {
  std::string_view t = util::trim(line);
  for (;;) {
    const std::string_view before = t;
    for (std::string_view p : kPrefixes) {
      if (t.starts_with(p)) t.remove_prefix(p.size());
      t = util::trim_start(t);
    }
    // Only the leading digits are looked at: a search for ". " through the
    // rest of a long line on every round would make the loop quadratic.
    std::size_t digits = 0;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
    if (digits > 0 && t.substr(digits).starts_with(". ")) t.remove_prefix(digits + 2);
    while (t.starts_with('#')) t.remove_prefix(1);
    t = util::trim_start(t);
    // Every step only drops a prefix, so an unchanged length means an
    // unchanged text.
    if (t.size() == before.size()) break;
  }
  return std::string(t);
}

}  // namespace vaskel::plain_line
