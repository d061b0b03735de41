/*
 * Starts a platform print job and turns its report into a completion call. save_pdf returns once
 * the job has started; the backend's callback later hands finish to `offload`, and its result goes
 * to `done`.
 */
#include "session/pdf_export.hpp"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include "base/fileio.hpp"

namespace vaskel::pdf_export {

std::optional<std::string> finish(bool printed, const std::filesystem::path& target,
                                  const std::vector<OutlineEntry>& headings) {
  struct stat st {};
  // `printed` is tested first and stat second, so `st` is read only once stat has filled it.
  if (!printed || ::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
    return "PDF export failed";
  if (auto outlined = pdf_outline::add_outline(target, headings); !outlined)
    std::fprintf(stderr, "pdf outline: %s\n", outlined.error().c_str());
  return std::nullopt;
}

Status save_pdf(platform::Shell& shell, std::string_view window, const platform::PdfPrint& job,
                std::vector<OutlineEntry> headings, Completion done, Offload offload) {
  const std::string& name = job.target.native();
  // Here `done` runs before save_pdf returns, and the status is still success. An embedded NUL
  // would cut short the path that finish gives to stat.
  if (name.empty() || name.find('\0') != std::string::npos) {
    done("bad PDF path: " + fileio::path_text(job.target));
    return {};
  }
  auto* backend = platform::print_backend_of(shell);
  if (!backend) return fail(AppError::other("pdf export: this shell cannot print"));
  // The platform may report a failure and then the end of the same
  // operation; only the first report counts.
  auto reported = std::make_shared<std::atomic<bool>>(false);
  // Copied because `job` is only a reference and the report may arrive after the caller's object
  // is gone.
  auto target = job.target;
  auto started = backend->print_pdf(window, job,
                                    [reported, target, headings = std::move(headings), done = std::move(done),
                                     offload = std::move(offload)](bool printed) mutable {
                                      // exchange returns the old value: the first report gets
                                      // false and goes on, a second gets true and stops before
                                      // touching the moved-out `headings` and `done`.
                                      if (reported->exchange(true)) return;
                                      offload([target, headings = std::move(headings), done = std::move(done),
                                               printed] { done(finish(printed, target, headings)); });
                                    });
  if (!started) return fail(AppError::other("pdf export: " + started.error().payload()));
  return {};
}

}  // namespace vaskel::pdf_export
