// The words of a PDF with where they stand, read by poppler's pdftotext as a
// child process (poppler is not linked, so its licence stays its own).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace vaskel::pdf_text {

struct Word {
  std::string text;
  // The box in points from the page's top-left corner, y growing downwards.
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

struct Page {
  double width = 0, height = 0;
  std::vector<Word> words;
};

// The pages of `pdftotext -bbox-layout` output, words in reading order.
std::vector<Page> parse_bbox(std::string_view xhtml);

// Runs pdftotext on the file. io when it cannot run or fails.
Result<std::vector<Page>> read_words(const std::filesystem::path& pdf);

}  // namespace vaskel::pdf_text
