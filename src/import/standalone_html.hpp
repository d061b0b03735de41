// One HTML file that opens anywhere: what the print view rendered, its style
// rules, and the note's images carried inside as data URLs. An image that
// lies outside the folder it may come from, or cannot be read, becomes a
// transparent pixel, so no address into this machine's files is left in it.
#pragma once

#include <functional>
#include <optional>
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

// The bytes of one of the front end's own files by its request path
// ("/assets/x.woff2"), or none.
using FontSource = std::function<std::optional<std::string>(std::string_view key)>;

// The page CSS with the fonts the body uses carried inside: each @font-face
// whose family the body can use (the formula fonts only with a formula) and
// whose character range meets the body's text gets its WOFF2 file as a data
// URL; every other @font-face, and one whose file cannot be had, is left
// out, so the document loads nothing of the program's own.
std::string embed_fonts(std::string_view page_css, std::string_view body, const FontSource& fonts);

}  // namespace vaskel::print_export
