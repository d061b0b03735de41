// The native step of a PDF job: the print window's page printed into the
// chosen file by the platform, then checked and given its outline. The
// completion runs exactly once, whatever the platform reports.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "import/pdf_outline.hpp"
#include "platform/platform.hpp"
#include "platform/print.hpp"

namespace vaskel::pdf_export {

// None for success, else the failure message.
using Completion = std::function<void(std::optional<std::string> failure)>;
// Runs a piece of work on a thread where it may block.
using Offload = std::function<void(std::function<void()>)>;

// After the platform reported: "PDF export failed" when it did not print or
// left no file or an empty one; otherwise the outline is added (a failure
// there goes to standard error as "pdf outline: {}" and the export still
// counts as done).
std::optional<std::string> finish(bool printed, const std::filesystem::path& target,
                                  const std::vector<OutlineEntry>& headings);

// Starts printing the page of the window `window` and returns. The
// platform's report is finished on `offload`, then `done` runs, once. A
// target that is no file path ends at once with "bad PDF path: {}". When the
// page cannot be reached: other "pdf export: {}", and `done` never runs.
Status save_pdf(platform::Shell& shell, std::string_view window, const platform::PdfPrint& job,
                std::vector<OutlineEntry> headings, Completion done, Offload offload);

}  // namespace vaskel::pdf_export
