// The plain text at the start of a Markdown line.
#pragma once

#include <string>
#include <string_view>

namespace vaskel::plain_line {

// The text a reader sees at the start of a Markdown line: the line trimmed,
// then, until nothing more changes, without its task box, bullet, quote
// marker, ordered-list number and heading marks. A closing "#" run stays.
// Deep links reveal this text, and full search shows it, so both find the
// same place in the editor.
std::string plain_line(std::string_view line);

}  // namespace vaskel::plain_line
