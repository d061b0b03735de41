// The front end's template and data-file commands on the open vault.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "platform/platform.hpp"
#include "session/app_state.hpp"

namespace vaskel::commands {

// Never fails: no vault open gives the empty list too.
std::vector<std::string> list_templates(const AppState& state);
Result<std::string> read_template(const AppState& state, const std::string& name);
Status write_template(const AppState& state, const std::string& name, const std::string& content);
// Reveals <vault>/.vaskel/templates; other "reveal: ..." when it cannot be
// (the folder is gone, the platform refused).
Status reveal_templates(const AppState& state, platform::Opener& opener);
Result<std::optional<std::string>> read_app_data(const AppState& state, const std::string& name);
Status write_app_data(const AppState& state, const std::string& name, const std::string& content);

}  // namespace vaskel::commands
