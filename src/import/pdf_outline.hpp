// The bookmark outline of an exported PDF: each heading of the note found
// in the printed pages, in order, and the outline written into the file with
// qpdf, nested as the headings are and pointing just above each one.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "import/pdf_text.hpp"

namespace vaskel {

// One heading of the rendered note: its text and the index, in the same
// list, of the heading it belongs under (-1 for none).
struct OutlineEntry {
  std::string text;
  std::int64_t parent = -1;
};

}  // namespace vaskel

namespace vaskel::pdf_outline {

// Where a heading stands: its page (from 0) and the destination's top, in
// the page's own space (points, y growing upwards).
struct Place {
  std::size_t page = 0;
  double top = 0;
};

// Each heading looked for after the previous hit, its letter case and white
// space ignored, starting at a word; a heading longer than 32 characters
// that is not found is looked for by its first 32. Unfound ones stay empty.
std::vector<std::optional<Place>> find_headings(const std::vector<pdf_text::Page>& pages,
                                                const std::vector<OutlineEntry>& headings);

// The outline parent of each found heading: its nearest found ancestor
// that comes before it, else -1. Parent indexes that point forwards or
// outside the list end the climb.
std::vector<std::int64_t> item_parents(const std::vector<OutlineEntry>& headings,
                                       const std::vector<std::optional<Place>>& found);

// Adds the outline to the PDF, replacing it through a temporary file.
// Nothing happens with no headings, or when none of them is found: the file
// stays as it was, byte for byte. The error is a short message.
std::expected<void, std::string> add_outline(const std::filesystem::path& pdf,
                                             const std::vector<OutlineEntry>& headings);

}  // namespace vaskel::pdf_outline
