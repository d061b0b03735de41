// The heading structure of one note's text, and edits of the text by
// section. A section is a heading line and everything below it up to the
// next heading of the same or a higher rank, so it holds its subsections.
// Pure text functions: reading, writing and history are left to the callers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace vaskel::sections {

struct Heading {
  std::uint8_t level = 1;  // number of "#", 1 to 6
  std::string title;
  std::size_t line = 0;   // 0-based
  std::size_t lines = 1;  // lines of the section, the heading line included

  bool operator==(const Heading&) const = default;
};

// {"level", "line", "lines", "title"} (generic JSON keeps keys sorted).
void to_json(nlohmann::json& j, const Heading& h);

// The words of Mode::parse, in the order of Kind.
inline constexpr std::array<std::string_view, 3> kModeWords{"replace", "append", "prepend"};

class Mode {
 public:
  enum Kind : std::uint8_t { Replace, Append, Prepend };
  constexpr Mode(Kind k = Replace) : kind_(k) {}
  constexpr operator Kind() const { return kind_; }

  // "", "replace", "append" or "prepend", exactly; anything else is
  // invalid_input "mode must be replace, append or prepend".
  static Result<Mode> parse(std::string_view word);

 private:
  Kind kind_;
};

// The lines every function here numbers: one final "\n" dropped, then split
// at every "\n" (a "\r" stays on its line). An empty text has one line.
std::vector<std::string_view> lines_of(std::string_view text);

// The fence character ('`' or '~') of a line that, after its leading white
// space, starts with three backticks or "~~~"; nothing otherwise. The loose
// fence test of the line scanners (tags, tasks, mentions), where any such
// line opens or closes a fence whatever its indent or character.
std::optional<char> fence_marker(std::string_view line);

// The headings in line order, front matter and fenced code skipped.
std::vector<Heading> outline(std::string_view text);

// Lookup by line (which wins when given) or by normalised name; errors are
// worded for agents and point them to the outline.
Result<Heading> find(const std::vector<Heading>& headings, std::optional<std::string_view> name,
                     std::optional<std::size_t> line);

// The section's lines joined with "\n", heading line included, no final
// line break. `h` must come from outline() of the same text.
std::string read(std::string_view text, const Heading& h);

// The whole text with the section's body replaced, appended to or
// prepended to. `h` must come from outline() of the same text.
std::string edit(std::string_view text, const Heading& h, Mode mode, std::string_view content);

// The form in which heading names are compared: trimmed, the leading "#"
// run removed, trimmed again, lower-cased.
std::string normal(std::string_view name);

// Whether two neighbouring lines go together without an empty line between
// them: both list items, or both table rows.
bool joins(std::string_view a, std::string_view b);

}  // namespace vaskel::sections
