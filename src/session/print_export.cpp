/*
 * Carries one print or export job from the page's request to its result. store_job builds the job
 * from the page's text, the margin setting and the folders images may come from, and parks it in
 * PrintState. current gives the print view a copy of it, while take_if hands the job itself out
 * once, by id. finish_html and finish_clipboard turn the drawn body and CSS into one document,
 * deliver it, and on success hide the print window and tell the main window. A newer job replaces
 * a pending one, so the id tells a late report from a current one.
 */
#include "session/print_export.hpp"

#include <cstdio>
#include <system_error>

#include "base/fileio.hpp"
#include "base/paths.hpp"
#include "import/standalone_html.hpp"
#include "platform/print.hpp"
#include "session/settings_window.hpp"
#include "settings/config.hpp"

namespace vaskel::print_export {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The match is exact, case included: "pdf", "HTML" and an empty word all end up as pdf.
ExportKind export_kind(std::string_view word) {
  if (word == "html") return ExportKind::html;
  if (word == "clipboard") return ExportKind::clipboard;
  return ExportKind::pdf;
}

Json PrintSource::to_json() const {
  Json j;
  j["id"] = id;
  j["markdown"] = markdown;
  j["vaultRoot"] = vault_root;
  // Null is written instead of leaving the key out, so a reader finds pageMarginMm in jobs of
  // every kind.
  j["pageMarginMm"] = page_margin_mm ? Json(*page_margin_mm) : Json(nullptr);
  return j;
}

std::uint64_t PrintState::next_id() {
  std::lock_guard lock(counter_mu_);
  // Incremented before it is returned, so the first id is 1 and differs from the 0 of a default
  // PrintJob.
  return ++counter_;
}

void PrintState::put(PrintJob job) {
  // Declared outside the locked block so that the replaced job, with its whole Markdown text, is
  // destroyed after the mutex is released.
  std::optional<PrintJob> dropped;
  {
    std::lock_guard lock(job_mu_);
    dropped = std::exchange(job_, std::move(job));
  }
}

Result<PrintJob> PrintState::take_if(std::uint64_t id) {
  std::lock_guard lock(job_mu_);
  if (!job_) return fail(AppError::other("no print job"));
  // With job 5 pending, a late report for job 4 fails here and job 5 still waits for its own.
  if (job_->id != id) return fail(AppError::other("stale print job"));
  PrintJob out = std::move(*job_);
  // Moving from the value leaves the optional engaged around a hollow job; without the reset the
  // same id could be taken again.
  job_.reset();
  return out;
}

void PrintState::set_fonts(FontSource fonts) {
  std::lock_guard lock(fonts_mu_);
  fonts_ = std::move(fonts);
}

FontSource PrintState::fonts() const {
  std::lock_guard lock(fonts_mu_);
  return fonts_;
}

// Copies under the lock and leaves the job pending, so the view may ask more than once before
// take_if ends it.
std::optional<PrintSource> PrintState::current() const {
  std::lock_guard lock(job_mu_);
  if (!job_) return std::nullopt;
  return source_of(*job_);
}

PrintSource source_of(const PrintJob& job) {
  return PrintSource{job.id, job.markdown, job.vault_root, job.page_margin};
}

const platform::WindowSpec& print_window_spec() {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid. Its label has to stay kPrintWindow, under which the window is looked up and hidden.
  static const platform::WindowSpec spec{
      .label = std::string(kPrintWindow),
      .page = "index.html",
      .title = "Print",
      .width = 820,
      .height = 900,
      .visible = false,
  };
  return spec;
}

std::optional<double> page_margin(ExportKind kind) {
  if (kind != ExportKind::pdf) return std::nullopt;
  // The configuration is loaded on each call, so a changed setting counts from the next job on.
  // Normal leaves the switch and gets the 14 mm below it.
  switch (config::load().pdf.margins) {
    case config::PageMargins::narrow: return 10.0;
    case config::PageMargins::wide: return 20.0;
    case config::PageMargins::normal: break;
  }
  return 14.0;
}

namespace {

std::optional<fs::path> canonical_or_none(const fs::path& p) {
  std::error_code ec;
  // Resolves links and ".." and needs the path to exist; a missing or unreadable folder gives
  // none.
  auto c = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  return c;
}

}  // namespace

// The page says which folder its images come from, but a page is no
// authority on which of this machine's files may be read into a document
// that leaves it: only the open vault and the folders of the external
// notes the user opened are.
std::string embed_root(const AppState& state, std::string_view named_root) {
  if (named_root.empty()) return {};
  // Both sides of the comparison are canonical, so a link or a ".." in the named folder is judged
  // by where it really leads.
  const auto named = canonical_or_none(fs::path(named_root));
  if (!named) return {};
  std::vector<fs::path> scopes;
  if (auto root = state.root())
    if (auto c = canonical_or_none(*root)) scopes.push_back(*c);
  // An external note opens its own folder: /a/b/note.md allows /a/b and what lies below it, but
  // not /a.
  for (const auto& note : state.allowed_external())
    if (auto c = canonical_or_none(fs::path(note).parent_path())) scopes.push_back(*c);
  // The result keeps the page's spelling of the folder, not the canonical one. With no vault open
  // and no external notes there are no scopes, and the answer is empty.
  for (const auto& scope : scopes)
    if (paths::is_within(scope, *named)) return std::string(named_root);
  return {};
}

PrintSource store_job(PrintState& print, const AppState& state, ExportKind kind, std::string markdown,
                      std::string vault_root, std::string default_name, std::optional<fs::path> target) {
  PrintJob job;
  job.id = print.next_id();
  job.page_margin = page_margin(kind);
  // Must run before vault_root is moved into the job below, or it would judge an empty string.
  job.embed_root = embed_root(state, vault_root);
  job.markdown = std::move(markdown);
  job.vault_root = std::move(vault_root);
  job.default_name = std::move(default_name);
  job.target = std::move(target);
  job.kind = kind;
  // Copied out before the job is moved into the state; afterwards the job has nothing left to
  // describe.
  PrintSource source = source_of(job);
  print.put(std::move(job));
  return source;
}

Status ensure_window(platform::Shell& shell) {
  auto* windows = settings_window::windows_of(shell);
  if (!windows) return {};
  if (windows->exists(kPrintWindow)) {
    (void)windows->hide(kPrintWindow);
    return {};
  }
  if (auto made = windows->create(print_window_spec()); !made)
    return fail(AppError::other("print window: " + made.error().message()));
  return {};
}

void hide_print_window(platform::Shell& shell) {
  if (auto* windows = settings_window::windows_of(shell))
    if (windows->exists(kPrintWindow)) (void)windows->hide(kPrintWindow);
}

// Stops at the first bad entry and returns no partial list; an empty array is valid and gives an
// empty list.
std::expected<std::vector<OutlineEntry>, std::string> read_headings(const nlohmann::json& value) {
  if (!value.is_array()) return std::unexpected("invalid type: expected a sequence");
  std::vector<OutlineEntry> out;
  out.reserve(value.size());
  for (const auto& e : value) {
    if (!e.is_object()) return std::unexpected("invalid type: expected struct OutlineEntry");
    const auto text = e.find("text");
    const auto parent = e.find("parent");
    if (text == e.end()) return std::unexpected("missing field `text`");
    if (parent == e.end()) return std::unexpected("missing field `parent`");
    if (!text->is_string()) return std::unexpected("invalid type for `text`: expected a string");
    // The JSON library keeps non-negative numbers as unsigned, so the upper bound needs its own
    // test: 9223372036854775807 passes, one more is refused, -1 passes as signed, and 1.0 is no
    // integer.
    const bool fits =
        parent->is_number_integer() &&
        (!parent->is_number_unsigned() || parent->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX));
    if (!fits) return std::unexpected("invalid type for `parent`: expected i64");
    out.push_back(OutlineEntry{text->get<std::string>(), parent->get<std::int64_t>()});
  }
  return out;
}

Status finish_clipboard(platform::Shell& shell, const PrintJob& job, std::string_view body, std::string_view css) {
  std::string html = assemble_html(body, css, job.embed_root);
  // Filled here, the clipboard needs no gesture of the user in the page,
  // which the event arrives long after; the page puts the same forms there
  // itself where the shell has no clipboard.
  if (auto* clipboard = platform::clipboard_of(shell))
    if (auto put = clipboard->put_rich_text(html, job.markdown); !put)
      return fail(AppError::other("clipboard: " + put.error().payload()));
  // Built only after the clipboard has used the text, since html is moved into it. A clipboard
  // failure has returned by now, with no event sent and the window not hidden.
  Json payload;
  payload["html"] = std::move(html);
  payload["plain"] = job.markdown;
  shell.events().emit("vaskel-rich-text", payload, std::string("main"));
  hide_print_window(shell);
  return {};
}

Status finish_html(platform::Shell& shell, ExportedFiles* exported, const PrintJob& job, std::string_view body,
                   std::string_view css, const FontSource& fonts) {
  if (!job.target) return fail(AppError::other("html export missing path"));
  // The CSS goes through embed_fonts first, and its result is the style sheet of the finished
  // document.
  const std::string doc = assemble_html(body, embed_fonts(css, body, fonts), job.embed_root);
  if (auto written = fileio::write_file(*job.target, doc); !written)
    return fail(AppError::other("html export: " + written.error().payload()));
  hide_print_window(shell);
  // Remembered before the event goes out, so a reveal request made in answer to it finds the file
  // in the list.
  reveal::remember_export(exported, *job.target);
  shell.events().emit("vaskel-export-done", Json(fileio::path_text(*job.target)), std::string("main"));
  return {};
}

}  // namespace vaskel::print_export
