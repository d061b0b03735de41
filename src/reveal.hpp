// Showing a note or folder of the vault in the file manager.
#pragma once

#include <string_view>

#include "app_state.hpp"
#include "error.hpp"
#include "platform/platform.hpp"

namespace vaskel::reveal {

// not_found (rel) when nothing exists there (links followed); a failure of
// the platform's request is other with its text.
Status reveal_entry(const AppState& state, platform::Opener& opener, std::string_view rel);

}  // namespace vaskel::reveal
