// Printing a window's page into a PDF file and putting rich text on the
// clipboard: what the export jobs ask of the platform. The desktop prints
// its web views; a shell without a display prints the page's text instead
// (text_pdf.hpp).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/platform.hpp"

namespace vaskel::platform {

// The sheet: "system" keeps the platform's default paper.
enum class Paper { system, a4, letter, a5 };

// Width and height in points; none for "system".
struct PaperPoints {
  double width = 0;
  double height = 0;
};
std::optional<PaperPoints> paper_points(Paper paper);

struct PdfPrint {
  std::filesystem::path target;
  // The print job's title.
  std::string title;
  Paper paper = Paper::system;
  // On all four sides of every page: the page's own margins are not
  // honoured by the printing web view.
  double margin_mm = 0;
  // What the page shows, for a printer that has no page to print.
  std::string body_html;
};

class PrintBackend {
 public:
  virtual ~PrintBackend() = default;
  // Called once the operation has ended: true when the platform reported it
  // printed the page. Runs exactly once, on the thread that owns the views.
  using Done = std::function<void(bool printed)>;

  // Starts printing the page of the window `label` into the job's target,
  // with no dialog, and returns; `done` follows later. An error when the
  // window's page cannot be reached: `done` is then dropped unrun.
  virtual Status print_pdf(std::string_view label, const PdfPrint& job, Done done) = 0;
};

// The system clipboard, where the shell has one the back end can fill.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // One item with an HTML form and a plain-text form.
  virtual Status put_rich_text(std::string html, std::string plain) = 0;
};

inline PrintBackend* print_backend_of(Shell& shell) { return dynamic_cast<PrintBackend*>(&shell); }
inline Clipboard* clipboard_of(Shell& shell) { return dynamic_cast<Clipboard*>(&shell); }

}  // namespace vaskel::platform
