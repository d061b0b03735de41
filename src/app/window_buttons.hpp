// Where the window buttons of our shown windows go: the page runs under the
// whole window and leaves its top-left corner free, so the buttons the
// system's layout asks for all sit there.
#pragma once

#include <string>
#include <string_view>

namespace vaskel::app {

// A GTK decoration layout ("menu:minimize,maximize,close": left of the colon
// for the left end of a title bar, right of it for the right end) turned into
// one with only the close, minimise and maximise buttons, all on the left.
// Buttons the system puts on the right are mirrored, so the one it puts in
// the corner (usually close) stays nearest the corner. Unknown words, the
// menu and the icon are dropped; an empty result means no buttons.
std::string left_button_layout(std::string_view system_layout);

}  // namespace vaskel::app
