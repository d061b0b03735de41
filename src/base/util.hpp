// Small text helpers shared by every module: name cleaning, Unicode
// lower-casing and white space, and the clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// Unicode White_Space property.
bool is_white_space(char32_t cp);

// The text without Unicode white space at both ends / at the start / at the end.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Milliseconds since the Unix epoch; 0 when the clock is before it.
std::int64_t now_ms();

}  // namespace vaskel::util
