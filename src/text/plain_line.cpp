#include "text/plain_line.hpp"

#include <array>

#include "base/util.hpp"

namespace vaskel::deep_link {

namespace {

constexpr std::array<std::string_view, 10> kPrefixes = {
    "- [ ] ", "- [x] ", "- [X] ", "- [/] ", "- [-] ", "* [ ] ", "- ", "* ", "+ ", "> ",
};

bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string plain_line(std::string_view line) {
  std::string_view t = util::trim(line);
  for (;;) {
    const std::string_view before = t;
    for (std::string_view p : kPrefixes) {
      if (t.starts_with(p)) t.remove_prefix(p.size());
      t = util::trim_start(t);
    }
    if (const auto dot = t.find(". "); dot != std::string_view::npos && dot > 0 && all_digits(t.substr(0, dot)))
      t.remove_prefix(dot + 2);
    while (t.starts_with('#')) t.remove_prefix(1);
    t = util::trim_start(t);
    // Every step only drops a prefix, so an unchanged length means an
    // unchanged text.
    if (t.size() == before.size()) break;
  }
  return std::string(t);
}

}  // namespace vaskel::deep_link
