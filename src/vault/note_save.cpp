#include "vault/note_save.hpp"

#include <nlohmann/json.hpp>

#include "base/fileio.hpp"
#include "text/merge3.hpp"
#include "vault/agent_log.hpp"
#include "vault/notes.hpp"
#include "vault/vault.hpp"

namespace vaskel::note_save {

std::string_view SaveOutcome::kind() const {
  switch (value.index()) {
    case 0: return "saved";
    case 1: return "merged";
    default: return "kept";
  }
}

void to_json(nlohmann::ordered_json& j, const SaveOutcome& o) {
  j = nlohmann::ordered_json::object();
  j["kind"] = std::string(o.kind());
  auto by = [](const std::optional<std::string>& b) {
    return b ? nlohmann::ordered_json(*b) : nlohmann::ordered_json();
  };
  if (const auto* m = std::get_if<Merged>(&o.value)) {
    j["text"] = m->text;
    j["by"] = by(m->by);
  } else if (const auto* k = std::get_if<Kept>(&o.value)) {
    j["by"] = by(k->by);
  }
}

namespace {

Result<SaveOutcome> plain(const fs::path& vault, std::string_view rel, std::string_view content) {
  VCHECK(notes::write_note_with_history(vault, rel, content, false));
  return SaveOutcome{Saved{}};
}

// The note's bytes when it is a regular file inside the notes folder.
std::optional<std::string> disk_bytes(const fs::path& vault, std::string_view rel) {
  auto path = vault::resolve_rel(vault, rel);
  if (!path || !fileio::is_regular(*path)) return std::nullopt;
  auto bytes = fileio::read_file(*path);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

Result<SaveOutcome> save(const fs::path& vault, std::string_view rel, std::string_view content,
                         const std::optional<std::string>& base) {
  // The text merged with is the text replaced: an append or an issue edit of
  // another process waits rather than being written over.
  const auto held = VTRY(notes::lock(vault));
  const auto disk = disk_bytes(vault, rel);
  if (!disk || !base || *disk == *base || *disk == content) return plain(vault, rel, content);

  // The note changed under the editor. Both writes below are checkpoints, so
  // the text on disk becomes a kept snapshot before it is replaced.
  auto by = agent_log::last_writer(vault, rel, kLastWriterWindowMs);
  // Bytes that are not UTF-8 cannot be merged as text; they are outside
  // content all the same and must not be coalesced away, so they are kept.
  std::optional<std::string> merged;
  if (fileio::valid_utf8(*disk)) merged = merge3::merge(*base, content, *disk);
  if (merged) {
    VCHECK(notes::write_note_with_history(vault, rel, *merged, true));
    return SaveOutcome{Merged{std::move(*merged), std::move(by)}};
  }
  VCHECK(notes::write_note_with_history(vault, rel, content, true));
  return SaveOutcome{Kept{std::move(by)}};
}

}  // namespace vaskel::note_save
