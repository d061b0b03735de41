/*
 * Turns HTML into a list of sized text lines and lays those out as a PDF assembled by hand, byte
 * offsets included. print_pdf chains the two steps: text_lines scans the markup once and feeds a
 * LineBuilder, then text_pdf wraps the lines, fills pages from the top margin down and writes
 * numbered objects with their cross-reference table. Nothing is kept between calls.
 */
#include "platform/text_pdf.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <fmt/format.h>

#include "base/fileio.hpp"
#include "base/utf8.hpp"
#include "base/util.hpp"

namespace vaskel::platform {

// Sizes are in points, 72 to the inch: A4 is 210 mm wide, and 210 / 25.4 * 72 is 595.28.
// Paper::system has no size here, so the caller has to bring a fallback.
std::optional<PaperPoints> paper_points(Paper paper) {
  switch (paper) {
    case Paper::a4: return PaperPoints{595.2755905511812, 841.8897637795276};
    case Paper::letter: return PaperPoints{612, 792};
    case Paper::a5: return PaperPoints{419.5275590551181, 595.2755905511812};
    case Paper::system: break;
  }
  return std::nullopt;
}

namespace {

// Opening or closing one of these ends the current line. td and th are absent, so the cells of a
// row share one line.
constexpr std::string_view kBlockTags[] = {"p",  "div", "li", "tr",    "br",         "pre",     "blockquote",
                                           "ul", "ol",  "hr", "table", "figcaption", "section", "h1",
                                           "h2", "h3",  "h4", "h5",    "h6"};

double heading_size(std::string_view tag) {
  if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') {
    constexpr double sizes[] = {20, 16, 14, 13, 12, 11};
    return sizes[tag[1] - '1'];
  }
  return 11;
}

// "&amp;", "&#39;", "&#x4E2D;"... as the character; an unknown one as written.
std::size_t decode_reference(std::string_view html, std::size_t at, std::string& out) {
  const auto semi = html.find(';', at);
  // A semicolon more than 10 bytes away does not belong to this ampersand, as in "Tom & Jerry went
  // home;". The ampersand is then plain text, and scanning resumes right after it.
  if (semi == std::string_view::npos || semi - at > 10) {
    out.push_back('&');
    return at + 1;
  }
  const std::string_view name = html.substr(at + 1, semi - at - 1);
  static constexpr std::pair<std::string_view, char32_t> named[] = {{"amp", '&'},  {"lt", '<'},    {"gt", '>'},
                                                                    {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '}};
  for (const auto& [n, cp] : named)
    if (name == n) {
      utf8::append(out, cp);
      return semi + 1;
    }
  if (name.size() > 1 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string digits(name.substr(hex ? 2 : 1));
    char* end = nullptr;
    const unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
    // All the digits must parse: "&#x4E2D;" is read as hex 4E2D, while "&#12ab;" stops at the 'a'
    // and stays as written.
    if (!digits.empty() && end && *end == '\0') {
      utf8::append(out, static_cast<char32_t>(cp));
      return semi + 1;
    }
  }
  out.push_back('&');
  return at + 1;
}

// Gathers text into lines. Collapsible white space is only noted in space_ and written as one
// space before the next visible character, so it never starts or ends a line, and a run split over
// two text() calls still gives a single space.
class LineBuilder {
 public:
  void text(std::string_view s, bool pre) {
    for (std::size_t i = 0; i < s.size();) {
      if (pre && s[i] == '\n') {
        flush(true);
        ++i;
        continue;
      }
      const std::size_t start = i;
      const char32_t cp = utf8::next(s, i);
      if (!pre && util::is_white_space(cp)) {
        space_ = !current_.empty();
        continue;
      }
      if (space_) current_.push_back(' ');
      space_ = false;
      current_.append(s.substr(start, i - start));
    }
  }
  // keep_empty is set for newlines in preformatted text, where blank lines must survive. Elsewhere
  // an empty line is dropped, so nested blocks such as a p inside an li add no blank lines.
  void flush(bool keep_empty = false) {
    if (!current_.empty() || keep_empty) lines_.push_back(TextLine{current_, size_});
    current_.clear();
    space_ = false;
  }
  // Cells of a row stand apart.
  void gap() { space_ = !current_.empty(); }
  void set_size(double size) { size_ = size; }
  std::vector<TextLine> take() {
    flush();
    return std::move(lines_);
  }

 private:
  std::vector<TextLine> lines_;
  std::string current_;
  bool space_ = false;
  double size_ = 11;
};

// Takes the letters and digits after an optional slash, in lower case: "/H2 class=x" gives "h2".
// The tag must not be empty, because front() is read first; text_lines skips empty tags before
// calling.
std::string tag_name(std::string_view tag) {
  std::size_t i = tag.front() == '/' ? 1 : 0;
  std::string name;
  while (i < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[i]))))
    name.push_back(util::ascii_lower(tag[i++]));
  return name;
}

// A PDF string of Latin-1 bytes.
std::string pdf_string(std::string_view utf8_text) {
  std::string out = "(";
  for (std::size_t i = 0; i < utf8_text.size();) {
    const char32_t cp = utf8::next(utf8_text, i);
    const char c = cp < 0x100 ? static_cast<char>(cp) : '?';
    // Parentheses delimit a PDF string and the backslash escapes, so all three need a backslash in
    // front. Control characters become spaces.
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    if (static_cast<unsigned char>(c) < 0x20) out.push_back(' ');
    else out.push_back(c);
  }
  out.push_back(')');
  return out;
}

// The text cut into pieces that fit `chars` characters, at spaces where it can.
std::vector<std::string> wrap(const std::string& text, std::size_t chars) {
  std::vector<std::string> out;
  std::string_view rest = text;
  // Lengths are counted in characters, cuts in bytes. With chars at 8, "hello big world" becomes
  // "hello", "big" and "world", since "hello big" already has 9. chars must be above 0, or the
  // loop would not advance.
  while (utf8::count(rest) > chars) {
    std::size_t cut = 0, n = 0, last_space = 0;
    while (cut < rest.size() && n < chars) {
      if (rest[cut] == ' ') last_space = cut;
      utf8::next(rest, cut);
      ++n;
    }
    // A last_space of 0 means there is no usable space, as a cut there would give an empty piece.
    // The word is then split at the limit.
    const std::size_t at = last_space > 0 ? last_space : cut;
    out.emplace_back(rest.substr(0, at));
    rest.remove_prefix(at);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  out.emplace_back(rest);
  return out;
}

}  // namespace

std::vector<TextLine> text_lines(std::string_view html) {
  LineBuilder lines;
  int pre = 0;
  bool skipping = false;  // inside <style> or <script>
  std::string text;
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      const auto close = html.find('>', i);
      // A tag that never closes ends the scan; the text gathered before it is still emitted after
      // the loop.
      if (close == std::string_view::npos) break;
      const std::string_view tag = html.substr(i + 1, close - i - 1);
      i = close + 1;
      // Comments and doctypes are passed over before the pending text is handed on, so a comment
      // inside a word does not split it.
      if (tag.empty() || tag.front() == '!') continue;
      // The pending text precedes this tag, so it must be handed on before the tag changes pre.
      lines.text(text, pre > 0);
      text.clear();
      const bool closing = tag.front() == '/';
      const std::string name = tag_name(tag);
      if (name == "style" || name == "script") skipping = !closing;
      // Held at 0 or above, so that a stray closing tag cannot make a later pre block count as
      // ordinary text.
      if (name == "pre") pre = std::max(0, pre + (closing ? -1 : 1));
      if (name == "td" || name == "th") lines.gap();
      if (std::ranges::find(kBlockTags, name) != std::end(kBlockTags)) {
        // A line takes the size in force when it is flushed, so the flush comes before the change:
        // opening h1 sets 20, and closing it flushes the title at 20, then goes back to 11.
        lines.flush();
        lines.set_size(closing ? 11 : heading_size(name));
      }
      continue;
    }
    if (skipping) {
      ++i;
      continue;
    }
    if (html[i] == '&') {
      i = decode_reference(html, i, text);
      continue;
    }
    text.push_back(html[i++]);
  }
  lines.text(text, pre > 0);
  return lines.take();
}

std::string text_pdf(const std::vector<TextLine>& lines, const PdfPrint& job) {
  const PaperPoints sheet = paper_points(job.paper).value_or(*paper_points(Paper::a4));
  const double margin = job.margin_mm * 72.0 / 25.4;
  // At least an inch of width remains, however large the margins.
  const double width = std::max(72.0, sheet.width - 2 * margin);

  // Each page's content stream.
  std::vector<std::string> pages;
  std::string content;
  double y = sheet.height - margin;
  for (const auto& line : lines) {
    // No font metrics are read; a character is taken to be 0.52 of the size wide. On A4 with 20 mm
    // margins the width is 481.89 points, so 11-point text gets 481.89 / 5.72, or 84 characters.
    // The floor of 8 also keeps wrap advancing.
    const auto chars = static_cast<std::size_t>(std::max(8.0, width / (line.size * 0.52)));
    for (const auto& piece : wrap(line.text, chars)) {
      const double lead = line.size * 1.4;
      // PDF's y grows upward, so lines move down by subtraction. The content test keeps a line
      // taller than the space between the margins from leaving a blank page before it.
      if (y - lead < margin && !content.empty()) {
        pages.push_back(std::move(content));
        content.clear();
        y = sheet.height - margin;
      }
      y -= lead;
      content +=
          fmt::format("BT /F1 {:.1f} Tf 1 0 0 1 {:.2f} {:.2f} Tm {} Tj ET\n", line.size, margin, y, pdf_string(piece));
    }
  }
  // Pushed even when empty, so a job without lines still gives one page.
  pages.push_back(std::move(content));

  // Objects: 1 catalog, 2 page tree, 3 font, 4 info, then a page and its
  // content for every page.
  std::vector<std::string> objects;
  std::string kids;
  // Page p is object 5 + 2p and its content 6 + 2p: the second page is 7, its content 8. An
  // object's number is its index plus 1, so the order of the pushes below must match.
  for (std::size_t p = 0; p < pages.size(); ++p) kids += fmt::format("{} 0 R ", 5 + 2 * p);
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size()));
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  objects.push_back(fmt::format("<< /Title {} /Producer (Vaskel) >>", pdf_string(job.title)));
  for (std::size_t p = 0; p < pages.size(); ++p) {
    objects.push_back(
        fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {:.4f} {:.4f}] /Resources << /Font << /F1 3 0 R >> >> "
                    "/Contents {} 0 R >>",
                    sheet.width, sheet.height, 6 + 2 * p));
    objects.push_back(fmt::format("<< /Length {} >>\nstream\n{}endstream", pages[p].size(), pages[p]));
  }

  std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const std::size_t xref = pdf.size();
  // Every entry has to be exactly 20 bytes, which the zero padding and the space before the
  // newline provide. Entry 0 heads the list of free objects, hence the count of one more than the
  // objects.
  pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (auto off : offsets) pdf += fmt::format("{:010d} 00000 n \n", off);
  pdf +=
      fmt::format("trailer\n<< /Size {} /Root 1 0 R /Info 4 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
  return pdf;
}

// A failed write reaches the caller only through done(false); the returned Status is a success
// either way.
Status TextPdfPrinter::print_pdf(std::string_view, const PdfPrint& job, Done done) {
  const bool written = fileio::write_file(job.target, text_pdf(text_lines(job.body_html), job)).has_value();
  done(written);
  return {};
}

}  // namespace vaskel::platform
