// Small text helpers shared by every module: name cleaning, Unicode
// lower-casing and white space, splitting into lines, and the clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vaskel::util {

// Turns a name typed by the user into a safe file or folder name: characters
// that file systems or paths give a meaning to, and control characters,
// become spaces; white space runs collapse to one space; dots and white space
// are trimmed from both ends. Never empty ("Untitled"), never begins with
// ".", never holds a path separator.
std::string sanitize_name(std::string_view name);

// Full Unicode lower-casing (special casing and final sigma included) of
// UTF-8 text; invalid bytes become U+FFFD. The one lower-casing for every
// comparison that ignores case.
std::string lower(std::string_view text);

// ASCII-only case folding, whatever the locale, for protocol words: URL
// schemes and hosts, header names, file extensions.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Unicode White_Space property. ASCII is answered in line: the scanners ask
// for every character of the links and lines they trim.
bool is_white_space_slow(char32_t cp);
inline bool is_white_space(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return is_white_space_slow(cp);
}

// The text without Unicode white space at both ends / at the start / at the end.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Where split_lines cuts.
enum class LineEnds {
  // At every "\n": a final "\n" yields a last, empty line, the empty text is
  // one empty line, "\r" stays in its line. Joining the lines with "\n"
  // gives the text back exactly.
  exact,
  // As editors count lines: a "\r" before the "\n" dropped, no empty last
  // line after a final "\n" (the empty text has no line).
  editor,
};

// The lines of a text; the views borrow from `text`.
std::vector<std::string_view> split_lines(std::string_view text, LineEnds ends = LineEnds::exact);

// Milliseconds since the Unix epoch; 0 when the clock is before it.
std::int64_t now_ms();

}  // namespace vaskel::util
