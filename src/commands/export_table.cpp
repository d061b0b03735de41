// The print and export commands in the table: the jobs the print window
// renders (PDF, HTML, rich text) and the Markdown exports.
#include <fmt/format.h>

#include "base/fileio.hpp"
#include "commands/areas.hpp"
#include "commands/export_commands.hpp"
#include "commands/runtime.hpp"
#include "session/pdf_export.hpp"
#include "session/print_export.hpp"
#include "settings/config.hpp"

namespace vaskel::commands {

namespace fs = std::filesystem;
namespace px = print_export;

namespace {

// Carries an export through two commands: start_print_export picks the target, stores the job and
// sends it to the print window, and print_view_ready later takes that job by its id and finishes
// it with the page's HTML and CSS. The job held in ctx.print_state is what links the two calls.
// Clipboard and HTML jobs finish inside the second call, while a PDF reports its outcome through a
// callback that sends an event to the main window. The Markdown exports go straight to
// export_commands without a stored job.
platform::Paper paper_now() {
  switch (config::load().pdf.paper) {
    case config::PaperSize::a4: return platform::Paper::a4;
    case config::PaperSize::letter: return platform::Paper::letter;
    case config::PaperSize::a5: return platform::Paper::a5;
    case config::PaperSize::system: break;
  }
  return platform::Paper::system;
}

// A null answer means either that the user cancelled or that the job was handed to the print
// window, so it says nothing about the outcome. The arguments are read first, so a malformed call
// fails before a dialog opens.
Answer start_print_export(Context& ctx, const Args& a) {
  auto markdown = VARG(a.str("markdown"));
  auto vault_root = VARG(a.str("vaultRoot"));
  auto default_name = VARG(a.str("defaultName"));
  const auto kind = px::export_kind(VARG(a.word("kind", px::kExportKinds)));
  std::optional<fs::path> target;
  // Clipboard jobs have no file, so they skip the dialog and keep an empty target. Otherwise the
  // extension follows the kind: default_name "Report" is proposed as Report.pdf or Report.html.
  if (kind != px::ExportKind::clipboard) {
    const char* ext = kind == px::ExportKind::pdf ? "pdf" : "html";
    target = VAPP(export_save_dialog(*ctx.shell, fmt::format("{}.{}", default_name, ext)));
    if (!target) return Json(nullptr);
  }
  // The strings are moved away here, so the proposed name has to be built earlier. Storing comes
  // before the window is opened and sent the event, so a page that asks for current_print_job at
  // once finds the job.
  const auto source = px::store_job(*ctx.print_state, *ctx.state, kind, std::move(markdown), std::move(vault_root),
                                    std::move(default_name), std::move(target));
  VAPP(px::ensure_window(*ctx.shell));
  ctx.shell->events().emit("vaskel-print", source.to_json(), std::string(px::kPrintWindow));
  return Json(nullptr);
}

// The arguments and the calling window are checked before take_if, so a malformed call or one from
// another window leaves the job in place for the real answer.
Answer print_view_ready(Context& ctx, const Args& a, const Call& call) {
  const auto id = VARG(a.u64("id"));
  const auto body = VARG(a.str("bodyHtml"));
  const auto css = VARG(a.str("pageCss"));
  auto headings = VARG(a.record<std::vector<OutlineEntry>>("headings", px::read_headings));
  // Only the page the job was sent to answers for it: another window
  // would have the print of its own page written into the user's file.
  if (call.window != px::kPrintWindow)
    return std::unexpected(AppError::other("print_view_ready is only accepted from the print window").to_json());
  auto job = VAPP(ctx.print_state->take_if(id));
  // The print view that called drops errors, so a job that fails once taken
  // is also told to the main window, where the user started it.
  auto told = [&ctx](Status s) -> Answer {
    // A failure goes out twice, as the event and as this call's error; success sends no event
    // here.
    if (!s) ctx.shell->events().emit("vaskel-export-failed", Json(s.error().message()), std::string("main"));
    return answer(s);
  };
  switch (job.kind) {
    case px::ExportKind::clipboard: return told(px::finish_clipboard(*ctx.shell, job, body, css));
    case px::ExportKind::html:
      return told(px::finish_html(*ctx.shell, ctx.exported_files, job, body, css, ctx.print_state->fonts()));
    case px::ExportKind::pdf: break;
  }
  if (!job.target) return told(fail(AppError::other("pdf export missing path")));
  // The paper is read from the settings now, not when the job was stored, and an unset margin is
  // passed as 0.
  platform::PdfPrint print{*job.target, job.default_name, paper_now(), job.page_margin.value_or(0), body};
  platform::Shell* shell = ctx.shell;
  ExportedFiles* exported = ctx.exported_files;
  const fs::path target = *job.target;
  // Captures pointers and a copy of the path, never the local job, so it does not depend on this
  // call still running. The export is remembered before the main window hears that it is done.
  auto done = [shell, exported, target](std::optional<std::string> failure) {
    if (failure) {
      shell->events().emit("vaskel-export-failed", Json(*failure), std::string("main"));
      return;
    }
    reveal::remember_export(exported, target);
    shell->events().emit("vaskel-export-done", Json(fileio::path_text(target)), std::string("main"));
  };
  // told covers a failure that save_pdf returns itself; one found later arrives through done.
  return told(pdf_export::save_pdf(*ctx.shell, call.window, print, std::move(headings), std::move(done),
                                   [](std::function<void()> work) { spawn_blocking(std::move(work)); }));
}

}  // namespace

// The exports that open a save dialog are tasks because they wait for the user.
void add_export_commands(Table& t) {
  t.add("start_print_export", Runs::task,
        [](Context& ctx, const Args& a, const Call&) -> Answer { return start_print_export(ctx, a); });
  t.add("print_view_ready", Runs::task, print_view_ready);
  t.add("current_print_job", Runs::sync, [](Context& ctx, const Args&, const Call&) -> Answer {
    const auto job = ctx.print_state->current();
    return job ? Json(job->to_json()) : Json(nullptr);
  });
  t.add("hide_print_window", Runs::sync, [](Context& ctx, const Args&, const Call&) -> Answer {
    px::hide_print_window(*ctx.shell);
    return Json(nullptr);
  });
  t.add("export_note", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    const auto rel = VARG(a.str("rel"));
    const auto content = VARG(a.str("content"));
    return answer(export_note(*ctx.state, *ctx.shell, ctx.exported_files, rel, content));
  });
  t.add("export_external_note", Runs::task, [](Context& ctx, const Args& a, const Call&) -> Answer {
    const auto path = VARG(a.str("path"));
    const auto content = VARG(a.str("content"));
    return answer(export_external_note(*ctx.state, *ctx.shell, ctx.exported_files, path, content));
  });
}

}  // namespace vaskel::commands
