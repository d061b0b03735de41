/*
 * Runs pdftotext on a PDF and turns its XHTML into pages of words with their boxes. read_words
 * starts the child and hands its standard output to parse_bbox, which goes through it once from
 * tag to tag, adding words to the last page opened. No XML parser is involved, so the scan relies
 * on attributes in double quotes and on escaped word text.
 */
#include "import/pdf_text.hpp"

#include <chrono>
#include <cstdlib>

#include "base/process.hpp"
#include "base/utf8.hpp"

namespace vaskel::pdf_text {

namespace {

// The value of attribute `name` in the tag text, as a number; 0 when absent.
double attribute(std::string_view tag, std::string_view name) {
  // The leading space makes the whole name match: without it, xMin would also be found at the end
  // of a longer name.
  std::string key = " ";
  key.append(name);
  key += "=\"";
  const auto at = tag.find(key);
  if (at == std::string_view::npos) return 0;
  const std::string value(tag.substr(at + key.size(), tag.find('"', at + key.size()) - at - key.size()));
  return std::strtod(value.c_str(), nullptr);
}

// pdftotext escapes &, <, > and quotes; numeric references are decoded too.
std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out.push_back(s[i]);
      continue;
    }
    const auto semi = s.find(';', i);
    const std::string_view name = semi == std::string_view::npos ? std::string_view() : s.substr(i + 1, semi - i - 1);
    if (name == "amp") out.push_back('&');
    else if (name == "lt") out.push_back('<');
    else if (name == "gt") out.push_back('>');
    else if (name == "quot") out.push_back('"');
    else if (name == "apos") out.push_back('\'');
    else if (name.size() > 1 && name[0] == '#') {
      // Both "&#x41;" and "&#65;" give "A": the digits start after the "x" in the first and after
      // the "#" in the second.
      const bool hex = name[1] == 'x' || name[1] == 'X';
      utf8::append(out, static_cast<char32_t>(
                            std::strtoul(std::string(name.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10)));
    } else {
      // Only the "&" is consumed, so an unknown name or an "&" with no ";" after it stays as
      // written.
      out.push_back('&');
      continue;
    }
    i = semi;
  }
  return out;
}

}  // namespace

std::vector<Page> parse_bbox(std::string_view xhtml) {
  std::vector<Page> pages;
  std::size_t i = 0;
  while ((i = xhtml.find('<', i)) != std::string_view::npos) {
    const auto close = xhtml.find('>', i);
    if (close == std::string_view::npos) break;
    const std::string_view tag = xhtml.substr(i, close - i);
    if (tag.starts_with("<page ")) {
      // A page without words is kept too, so an index in the result is the page's number from 0.
      pages.push_back(Page{attribute(tag, "width"), attribute(tag, "height"), {}});
    } else if (tag.starts_with("<word ") && !pages.empty()) {
      const auto end = xhtml.find("</word>", close);
      if (end == std::string_view::npos) break;
      pages.back().words.push_back(Word{unescape(xhtml.substr(close + 1, end - close - 1)), attribute(tag, "xMin"),
                                        attribute(tag, "yMin"), attribute(tag, "xMax"), attribute(tag, "yMax")});
      i = end;
      continue;
    }
    i = close;
  }
  return pages;
}

Result<std::vector<Page>> read_words(const std::filesystem::path& pdf) {
  auto out = VTRY(process::run_captured({"pdftotext", "-bbox-layout", "-enc", "UTF-8", pdf.string(), "-"},
                                        std::chrono::minutes(2)));
  // A run that timed out fails even if it left some output, so a cut-off list of pages is not
  // taken for the whole PDF.
  if (out.status != 0 || out.timed_out) return fail(AppError::io_errno(EIO));
  return parse_bbox(out.out);
}

}  // namespace vaskel::pdf_text
