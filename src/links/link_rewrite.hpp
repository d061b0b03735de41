// After a note or folder moved inside the notes folder, links in every note
// that pointed at the old place are rewritten to the new one. Markdown hrefs
// and wiki targets are both rewritten; front matter is left alone. Notes are
// read one at a time per worker and only changed texts are held, within a
// budget, so the vault is never in memory at once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace vaskel::link_rewrite {

namespace fs = std::filesystem;

// One old-to-new pair of rels whose links were rewritten.
struct LinkRewrite {
  std::string from;
  std::string to;
  bool operator==(const LinkRewrite&) const = default;
};

// {"from", "to"} in this order.
void to_json(nlohmann::ordered_json& j, const LinkRewrite& r);
void to_json(nlohmann::json& j, const LinkRewrite& r);

struct RewriteOutcome {
  std::vector<LinkRewrite> rewrites;  // the pairs of the move
  std::vector<std::string> files;     // rels of the rewritten notes, in rel order
  bool operator==(const RewriteOutcome&) const = default;
};

// What one rewrite looks for.
struct MatchCtx {
  bool folder = false;
  // Note move: the new rel (with ".md"), the old link key, and the bare-name
  // pair (old base key, new base name in its own case) when bare wiki links
  // follow the rename.
  std::string new_rel;
  std::string old_key;
  std::optional<std::pair<std::string, std::string>> bare;
  // Folder move: the old folder key and the new folder rel.
  std::string old_folder_key;
  std::string new_folder;
};

// The context of a note move; `base_keys` are the base keys of every note of
// the vault (after the move): a bare "[[Name]]" follows the rename only when
// no note still answers to the old name.
MatchCtx note_move(std::string_view old_rel, std::string_view new_rel,
                   const std::unordered_set<std::string>& base_keys);
MatchCtx folder_move(std::string_view old_rel, std::string_view new_rel);

// The note's new text, or none when no link in it needs a change.
std::optional<std::string> rewrite_content(std::string_view text, const MatchCtx& ctx);

// Rewrites the links of every note after `old_rel` moved to `new_rel` (call
// it after the move). A failed write stops at once with io; notes written
// before it stay written. A folder that cannot be flushed after its notes
// were replaced fails the call with io too.
Result<RewriteOutcome> rewrite_after_move(const fs::path& vault, std::string_view old_rel, std::string_view new_rel);

// A rel as a Markdown href: each "/"-separated segment encode_component'd.
std::string rel_to_href(std::string_view rel);

// Every byte outside A-Z a-z 0-9 ! ' ( ) * - . _ ~ as "%XX" (upper-case hex).
std::string encode_component(std::string_view segment);

}  // namespace vaskel::link_rewrite
