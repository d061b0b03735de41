// One HTML file that opens anywhere: what the print view rendered, its style
// rules, and the note's images carried inside as data URLs. An image that
// lies outside the folder it may come from, or cannot be read, becomes a
// transparent pixel, so no address into this machine's files is left in it.
#pragma once

#include <string>
#include <string_view>

namespace vaskel::print_export {

// The transparent GIF of 1 x 1 pixel every image that is not embedded gets.
inline constexpr std::string_view kBlankPixel =
    "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";
// Larger images are not embedded (exactly this size still is).
inline constexpr std::size_t kMaxEmbeddedBytes = 20'971'520;

// The body's image sources that use the web views' asset addresses made
// data URLs when the file lies inside `vault_root`; the rest of the body
// and the CSS inserted as they are. Never fails; reads images,
// writes nothing.
std::string assemble_html(std::string_view body, std::string_view page_css, std::string_view vault_root);

}  // namespace vaskel::print_export
