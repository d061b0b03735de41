// The export commands' shared steps: the save dialog every export opens
// (only a proposed file name: no filter, no folder, no title), and writing a
// note's text to the file chosen there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "platform/platform.hpp"
#include "session/app_state.hpp"
#include "session/reveal.hpp"

namespace vaskel::commands {

// On a blocking worker; none when the user cancelled.
Result<std::optional<std::filesystem::path>> export_save_dialog(platform::Shell& shell, std::string proposed_name);

// export_note: the note must be readable; its text is not what is written.
Result<std::optional<std::string>> export_note(const AppState& state, platform::Shell& shell, ExportedFiles* exported,
                                               const std::string& rel, const std::string& content);
// export_external_note: the file must be on the allow-list.
Result<std::optional<std::string>> export_external_note(const AppState& state, platform::Shell& shell,
                                                        ExportedFiles* exported, const std::string& path,
                                                        const std::string& content);

}  // namespace vaskel::commands
