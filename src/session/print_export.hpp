// Print and export jobs. The back end renders no Markdown: the hidden print
// window does, and hands back what it drew. A job is stored as the one
// pending job, sent to the print window, and finished when that window
// reports it ready: as a PDF file, a standalone HTML file, or rich text on
// the clipboard.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "import/pdf_outline.hpp"
#include "import/standalone_html.hpp"
#include "platform/platform.hpp"
#include "platform/window.hpp"
#include "session/app_state.hpp"
#include "session/reveal.hpp"

namespace vaskel::print_export {

enum class ExportKind { pdf, html, clipboard };
inline constexpr std::array<std::string_view, 3> kExportKinds = {"pdf", "html", "clipboard"};
ExportKind export_kind(std::string_view word);  // one of kExportKinds

inline constexpr std::string_view kPrintWindow = "print";

struct PrintJob {
  // Millimetres on every side; PDF jobs only.
  std::optional<double> page_margin;
  std::string markdown;
  // As the page sent it: what relative image paths are resolved against.
  std::string vault_root;
  // The file name without extension; a PDF's title too.
  std::string default_name;
  // Chosen in the save dialog; none for clipboard jobs.
  std::optional<std::filesystem::path> target;
  std::uint64_t id = 0;
  ExportKind kind = ExportKind::pdf;
  // The folder images may be embedded from: `vault_root` when it lies in
  // the open vault or in the folder of an allowed external note, else
  // empty, which embeds none.
  std::string embed_root;
};

// The job as the print view sees it.
struct PrintSource {
  std::uint64_t id = 0;
  std::string markdown;
  std::string vault_root;
  std::optional<double> page_margin_mm;
  nlohmann::ordered_json to_json() const;
};

// The job counter and the one pending job, each behind its own mutex,
// never both held.
class PrintState {
 public:
  std::uint64_t next_id();
  // Drops whatever job is pending.
  void put(PrintJob job);
  // other "no print job" / "stale print job" (the job then stays).
  Result<PrintJob> take_if(std::uint64_t id);
  std::optional<PrintSource> current() const;
  // Where an HTML export takes the front end's fonts from: the program's
  // own files, set once by the host that serves them.
  void set_fonts(FontSource fonts);
  FontSource fonts() const;

 private:
  mutable std::mutex fonts_mu_;
  FontSource fonts_;
  std::mutex counter_mu_;
  std::uint64_t counter_ = 0;
  mutable std::mutex job_mu_;
  std::optional<PrintJob> job_;
};

PrintSource source_of(const PrintJob& job);

// Label "print", the entry page, title "Print", 820 x 900, never shown.
const platform::WindowSpec& print_window_spec();

// The margin of the PDF margins setting now; none for other kinds.
std::optional<double> page_margin(ExportKind kind);

// Where images may be embedded from for a page that names `named_root`.
std::string embed_root(const AppState& state, std::string_view named_root);

// A new id, the margin from the settings, then the job put in place.
PrintSource store_job(PrintState& print, const AppState& state, ExportKind kind, std::string markdown,
                      std::string vault_root, std::string default_name, std::optional<std::filesystem::path> target);

// Builds the hidden print window when it is missing, else hides it. A shell
// without windows has nothing to build. other "print window: {}".
Status ensure_window(platform::Shell& shell);
// Hides the print window if there is one; never fails.
void hide_print_window(platform::Shell& shell);

// The headings argument of print_view_ready: objects with a string `text`
// and a signed 64-bit integer `parent`; the reader's complaint otherwise.
std::expected<std::vector<OutlineEntry>, std::string> read_headings(const nlohmann::json& value);

// A clipboard job: the document and the Markdown on the clipboard where the
// shell has one, then `vaskel-rich-text` to the main window; the print
// window is hidden.
Status finish_clipboard(platform::Shell& shell, const PrintJob& job, std::string_view body, std::string_view css);
// An HTML job: the document written to the target (other "html export: {}"),
// the print window hidden, the file remembered, `vaskel-export-done`.
// The fonts the note uses go inside it (`fonts`, none embeds none).
Status finish_html(platform::Shell& shell, ExportedFiles* exported, const PrintJob& job, std::string_view body,
                   std::string_view css, const FontSource& fonts = {});

}  // namespace vaskel::print_export
