/*
 * Turns note rels into short text heads: each rel is resolved against the vault, a prefix of its
 * file is read, and front matter and leading line breaks are dropped before the text is cut to a
 * character limit.
 */
#include "search/previews.hpp"

#include "base/fileio.hpp"
#include "base/utf8.hpp"
#include "base/util.hpp"
#include "vault/vault.hpp"

namespace vaskel::previews {

void to_json(nlohmann::ordered_json& j, const NoteHead& h) {
  j = nlohmann::ordered_json::object();
  j["rel"] = h.rel;
  j["text"] = h.text;
}

namespace {

// The text after a front matter block that opens on the first line and is
// closed by a line "---"; the whole text when there is none.
std::string_view after_front_matter(std::string_view text) {
  std::size_t at;
  if (text.starts_with("---\n")) at = 4;
  else if (text.starts_with("---\r\n")) at = 5;
  else return text;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    const std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
    // For "---\na: 1\n---\nHi", the second pass has at = 9 and next = 13, so "Hi" is returned.
    if (util::trim_end(text.substr(at, next - at)) == "---") return text.substr(next);
    at = next;
  }
  // An unclosed block, also one whose closing line lies beyond the prefix read, stays in the text.
  return text;
}

}  // namespace

std::string head_of(std::string_view text) {
  std::string_view t = after_front_matter(text);
  while (!t.empty() && (t.front() == '\r' || t.front() == '\n')) t.remove_prefix(1);
  std::string out;
  std::size_t i = 0;
  for (std::size_t n = 0; n < kPreviewChars && i < t.size(); ++n) {
    const std::size_t at = i;
    const char32_t c = utf8::next(t, i);
    // A skipped replacement character still counts towards kPreviewChars.
    if (c != utf8::kReplacement) out.append(t.substr(at, i - at));
  }
  return out;
}

std::vector<NoteHead> note_heads(const fs::path& vault, const std::vector<std::string>& rels) {
  std::vector<NoteHead> out;
  for (const auto& rel : rels) {
    const auto path = vault::resolve_rel(vault, rel);
    // Failed rels leave no entry, so match results by rel, not by index.
    if (!path) continue;
    const auto bytes = fileio::read_prefix(*path, kReadBytes);
    if (!bytes) continue;
    out.push_back(NoteHead{rel, head_of(fileio::lossy_utf8(*bytes))});
  }
  return out;
}

}  // namespace vaskel::previews
