// Rewrites the text of one imported note: wiki links and embeds become
// Markdown links and images, relative Markdown links and images are pointed
// at the notes' and images' new places. Everything else stays byte for byte.
// Where a target went is asked of a `Links` lookup that the import supplies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vaskel::import::convert {

// A note the import placed: its rel under the notes folder (".md" ending,
// "/" separators, not encoded) and the title to show for it.
struct NoteTarget {
  std::string path;
  std::string title;
  bool operator==(const NoteTarget&) const = default;
};

class Links {
 public:
  virtual ~Links() = default;
  // A wiki link's note name (trimmed, never empty).
  virtual std::optional<NoteTarget> wiki(std::string_view target) = 0;
  // A relative Markdown link's destination: decoded, cut before "#", ".md"
  // ending, relative to the converted note's folder.
  virtual std::optional<NoteTarget> note_at(std::string_view path) = 0;
  // An embed's image target or a Markdown image's decoded destination; the
  // image's file name in the image store.
  virtual std::optional<std::string> image(std::string_view path) = 0;
};

// Where images live, relative to the vault folder.
inline constexpr std::string_view kAssetPrefix = ".vaskel/assets";

// The converted text and the number of wiki links and embeds left unresolved.
std::pair<std::string, std::uint64_t> convert(std::string_view text, Links& links);

// Each "/"-separated component of a path passed through `encode`.
std::string href(std::string_view path);
// Percent-encodes every byte but ASCII letters, digits and "-_.!~*';,@&=+$".
std::string encode(std::string_view text);
// "%XX" (either case) becomes its byte; any other "%" stays. The input comes
// back unchanged when the result would not be valid UTF-8.
std::string decode(std::string_view text);
// The extension (after the last ".") is one of the image kinds, ASCII case
// ignored.
bool is_image(std::string_view name);

}  // namespace vaskel::import::convert
