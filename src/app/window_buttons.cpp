/*
 * Splits a decoration layout at its first colon, reads the known buttons of each half, and appends
 * the right half in reverse to the left, without repeats.
 */
#include "app/window_buttons.hpp"

#include <vector>

namespace vaskel::app {

namespace {

std::vector<std::string> buttons_of(std::string_view side) {
  std::vector<std::string> out;
  while (!side.empty()) {
    const auto comma = side.find(',');
    std::string_view word = side.substr(0, comma);
    while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    if (word == "close" || word == "minimize" || word == "maximize") {
      bool seen = false;
      for (const auto& b : out) seen = seen || b == word;
      if (!seen) out.emplace_back(word);
    }
    // The last word has no comma after it; without this stop, npos + 1 would wrap to 0 and the
    // loop would never end.
    if (comma == std::string_view::npos) break;
    side.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace

std::string left_button_layout(std::string_view system_layout) {
  const auto colon = system_layout.find(':');
  auto left = buttons_of(system_layout.substr(0, colon));
  if (colon != std::string_view::npos) {
    auto right = buttons_of(system_layout.substr(colon + 1));
    // Walked backwards, so ":minimize,maximize,close" becomes "close,maximize,minimize:".
    for (auto it = right.rbegin(); it != right.rend(); ++it) {
      bool seen = false;
      for (const auto& b : left) seen = seen || b == *it;
      if (!seen) left.push_back(*it);
    }
  }
  std::string out;
  for (const auto& b : left) {
    if (!out.empty()) out += ',';
    out += b;
  }
  // The colon marks everything before it as the left end.
  return out.empty() ? out : out + ":";
}

}  // namespace vaskel::app
