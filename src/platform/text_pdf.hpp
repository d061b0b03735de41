// The printer of shells without a display (the dev host, tests): the page's
// text, not its look, as a plain PDF. Headings and paragraphs become lines
// of Helvetica on sheets of the job's paper inside its margins, so that the
// outline step and PDF readers find the note's words as they would in a
// print of the real page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/print.hpp"

namespace vaskel::platform {

struct TextLine {
  std::string text;  // UTF-8
  double size = 11;  // points
};

// The lines of rendered HTML: one per block element (paragraph, heading,
// list item, table row, line of preformatted text), tags dropped, the common
// character references decoded, white space collapsed outside <pre>.
std::vector<TextLine> text_lines(std::string_view html);

// The PDF bytes: the lines wrapped to the sheet's width, in order, on as
// many pages as they take. "system" paper is A4 here. Characters outside
// Latin-1 are written as "?".
std::string text_pdf(const std::vector<TextLine>& lines, const PdfPrint& job);

class TextPdfPrinter : public PrintBackend {
 public:
  // Writes the PDF of the job's page text to its target and calls `done` on
  // the calling thread before it returns: with false when the file could
  // not be written. Any window label is taken.
  Status print_pdf(std::string_view label, const PdfPrint& job, Done done) override;
};

}  // namespace vaskel::platform
